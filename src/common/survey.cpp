#include "common/survey.h"

#include <algorithm>
#include <cstdio>

#include "common/number_text.h"
#include "common/text_helpers.h"

namespace corvanta {

void MapCalibration::applyImageSize(std::int32_t widthPixels, std::int32_t heightPixels) {
  if (scaleMmPerPixel == 0.0f) return;
  widthMm = static_cast<std::int32_t>(static_cast<float>(widthPixels) * scaleMmPerPixel);
  heightMm = static_cast<std::int32_t>(static_cast<float>(heightPixels) * scaleMmPerPixel);
  if (xUpperLeft == kUnsetCoordinate) {
    xUpperLeft = -widthMm / 2;
    yUpperLeft = heightMm / 2;
  }
}

std::int32_t MarkerList::nextNumber() const {
  std::int32_t largest = 0;
  for (const MapMarker& marker : markers_) largest = std::max(largest, marker.number);
  return largest + 1;
}

MapMarker& MarkerList::add(WorldPoint position, std::string name, std::int32_t apNumber) {
  markers_.push_back(MapMarker{nextNumber(), position, std::move(name), apNumber});
  return markers_.back();
}

void MarkerList::remove(std::size_t index) {
  if (index < markers_.size()) markers_.erase(markers_.begin() + static_cast<std::ptrdiff_t>(index));
}

DataPoint DataPoint::segmentEnd() {
  DataPoint point;
  point.kind = PointKind::SegmentEnd;
  return point;
}

std::int8_t DataPoint::largestSweepAmplitude() const {
  std::int8_t largest = kSweepFloorDbm;
  for (const SpectrumSweep* sweep : {sweep24.get(), sweep5.get()}) {
    if (!sweep) continue;
    for (const std::int8_t amplitude : sweep->amplitudesDbm) largest = std::max(largest, amplitude);
  }
  return largest;
}

Survey Survey::createNew(LengthUnit displayUnit, const std::tm& localTime) {
  Survey survey;
  survey.properties.date = formatZeroPadded(localTime.tm_year + 1900, 4) + "/" +
                           formatZeroPadded(localTime.tm_mon + 1, 2) + "/" + formatZeroPadded(localTime.tm_mday, 2);
  survey.properties.time = formatZeroPadded(localTime.tm_hour, 2) + ":" + formatZeroPadded(localTime.tm_min, 2);
  survey.calibration.scaleMmPerPixel = displayUnit == LengthUnit::Feet ? 304.8f : 500.0f;
  return survey;
}

std::string bssidText(const std::array<std::uint8_t, 6>& bssid) {
  std::string text;
  for (const std::uint8_t byte : bssid) {
    if (!text.empty()) text += ':';
    text += formatHex(byte, 2, HexLetters::Lower);
  }
  return text;
}

std::string accessPointKey(const std::array<std::uint8_t, 6>& bssid, int channel) {
  return bssidText(bssid) + (channel < 0 ? "/Ch?" : "/Ch" + formatInteger(channel));
}

bool accessPointKeysMatch(std::string_view a, std::string_view b) {
  constexpr std::size_t kBssidLength = 17;
  if (a.size() == kBssidLength && b.size() > kBssidLength) return b.substr(0, kBssidLength) == a;
  if (b.size() == kBssidLength && a.size() > kBssidLength) return a.substr(0, kBssidLength) == b;
  return a == b;
}

std::int32_t Survey::lookupOrAddAccessPoint(const std::array<std::uint8_t, 6>& bssid, int channel,
                                            std::string_view ssid, std::int32_t security,
                                            std::int32_t infrastructure) {
  const std::string key = accessPointKey(bssid, channel);
  for (std::size_t index = accessPoints.size(); index-- > 0;) {
    AccessPoint& entry = accessPoints[index];
    if (!accessPointKeysMatch(entry.key, key)) continue;
    if (entry.ssid != ssid) {
      entry.ssid = ssid;
      entry.security = security;
      entry.infrastructure = infrastructure;
    }
    return static_cast<std::int32_t>(index);
  }
  accessPoints.push_back(AccessPoint{key, std::string(ssid), security, infrastructure});
  return static_cast<std::int32_t>(accessPoints.size() - 1);
}

void Survey::removeLastPoint() {
  if (!points.empty()) points.pop_back();
}

bool Survey::closeLastSegment() {
  if (points.empty() || points.back().kind == PointKind::SegmentEnd) return false;
  points.push_back(DataPoint::segmentEnd());
  return true;
}

void Survey::deleteAllDataPoints() {
  points.clear();
  strideRecords.clear();
}

void Survey::deleteAllApLocations() { apLocations.removeAll(); }

void Survey::deleteEverything() {
  deleteAllDataPoints();
  referencePoints.removeAll();
  apLocations.removeAll();
  accessPoints.clear();
}

void Survey::applyUntitledName(std::string_view filePath) {
  if (properties.name == "Untitled") properties.name = fileNamePart(filePath);
}

}  // namespace corvanta
