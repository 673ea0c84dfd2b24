#include "survey/capture/survey_document.h"

#include <utility>

#include "common/survey_file.h"

namespace corvanta {

SurveyDocument::SurveyDocument(LengthUnit displayUnit, const std::tm& localTime)
    : survey_(Survey::createNew(displayUnit, localTime)) {}

Result<SurveyDocument::Opened, std::string> SurveyDocument::open(const std::string& path) {
  SurveyReadResult read = readSurveyFile(path, SurveyFlavour::SurveyProgram);
  if (!read) {
    const SurveyReadError& error = read.error();
    if (error.kind == SurveyReadError::Kind::Open) {
      return std::string("The survey file could not be opened: ") + error.message;
    }
    return error.message;
  }
  LoadedSurvey& loaded = read.value();
  Opened opened{SurveyDocument(std::move(loaded.survey), path), std::nullopt};
  if (loaded.truncation) {
    // What the file holds is kept; the survey program keeps the last segment
    // closed whenever no collection runs, and the next save writes it whole.
    opened.document.survey_.closeLastSegment();
    opened.document.modified_ = true;
    opened.warning = loaded.truncation->message;
  }
  return opened;
}

std::optional<std::string> SurveyDocument::save() {
  if (path_.empty()) return std::string("The survey has no file name yet.");
  return saveAs(path_);
}

std::optional<std::string> SurveyDocument::saveAs(const std::string& path) {
  survey_.closeLastSegment();
  if (std::optional<std::string> error = saveSurveyFile(survey_, path, SurveyFlavour::SurveyProgram)) {
    return "The survey could not be saved to " + path + ": " + *error;
  }
  path_ = path;
  modified_ = false;
  return std::nullopt;
}

std::int32_t SurveyDocument::accessPointNumber(const ApInfo& info) {
  // The table as it was, to tell whether the answer changed it: a request
  // comes only for an access point the worker has not cached yet.
  const std::size_t entries = survey_.accessPoints.size();
  const std::string key = accessPointKey(info.bssid, info.channel);
  std::optional<std::string> previousSsid;
  for (std::size_t index = entries; index-- > 0;) {
    if (accessPointKeysMatch(survey_.accessPoints[index].key, key)) {
      previousSsid = survey_.accessPoints[index].ssid;
      break;
    }
  }
  const std::int32_t number = survey_.lookupOrAddAccessPoint(info.bssid, info.channel, info.ssid,
                                                             static_cast<std::int32_t>(info.security), info.mode);
  if (!previousSsid || *previousSsid != info.ssid) modified_ = true;
  return number;
}

void SurveyDocument::setGeoReference(const GeoReference& reference) {
  storeGeoReference(survey_.calibration, reference);
  modified_ = true;
}

void SurveyDocument::clearAccessPointLocations() {
  survey_.deleteAllApLocations();
  modified_ = true;
}

void SurveyDocument::clearSurveyData() {
  survey_.deleteAllDataPoints();
  modified_ = true;
}

void SurveyDocument::clearAll() {
  survey_.deleteEverything();
  modified_ = true;
}

void SurveyDocument::clearLastDataSegment() {
  auto& points = survey_.points;
  if (!points.empty()) points.pop_back();   // normally the segment's own SegmentEnd
  while (points.size() > 1 && points.back().isData()) points.pop_back();
  // A list whose first segment was never closed loses that segment whole.
  if (points.size() == 1 && points.back().isData()) points.pop_back();
  modified_ = true;
}

}  // namespace corvanta
