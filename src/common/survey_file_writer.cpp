// Writer of survey files, always format version 12. The layout is described
// at the top of survey_file_reader.cpp.
//
// Every file written here reads back. Notes and SSIDs are escaped; every
// other text is written as it stands and kept on its line (and the
// access-point key in its field) by SurveyTextCodec's single-line rule; texts
// too long for a line are cut. The survey in memory is not changed for it:
// the replacements exist only in the file.

#include <string>

#include "common/atomic_file.h"
#include "common/number_text.h"
#include "common/survey_file.h"
#include "common/survey_text_codec.h"
#include "common/text_helpers.h"

namespace corvanta {
namespace {

// Collects lines and hands them to the sink in large pieces.
class LineWriter {
 public:
  explicit LineWriter(ByteSink& sink) : sink_(sink) { buffer_.reserve(kFlushSize + 4096); }
  LineWriter(const LineWriter&) = delete;
  LineWriter& operator=(const LineWriter&) = delete;
  ~LineWriter() { flush(); }

  LineWriter& text(std::string_view text) {
    buffer_.append(text);
    return *this;
  }
  LineWriter& ch(char c) {
    buffer_.push_back(c);
    return *this;
  }
  LineWriter& number(std::int64_t value) {
    buffer_.append(formatInteger(value));
    return *this;
  }
  LineWriter& fixed6(double value) { return text(formatFixed(value, 6)); }
  // A text that the line holds as it stands: it stays on its line.
  LineWriter& singleLine(std::string_view text, std::size_t maxLength = SurveyTextCodec::kMaxTextLength) {
    SurveyTextCodec::appendSingleLine(text, buffer_, maxLength);
    return *this;
  }
  // A text between other comma-separated fields: it stays in its field.
  LineWriter& singleField(std::string_view text) {
    SurveyTextCodec::appendSingleField(text, buffer_);
    return *this;
  }
  // Ends the line; a tagged line is "tag:value".
  void end() {
    buffer_.push_back('\n');
    if (buffer_.size() >= kFlushSize) flush();
  }
  void tagged(std::string_view tag, std::string_view value) {
    text(tag).ch(':').text(value).end();
  }
  void taggedSingleLine(std::string_view tag, std::string_view value) { text(tag).ch(':').singleLine(value).end(); }
  void tagged(std::string_view tag, std::int64_t value) { text(tag).ch(':').number(value).end(); }
  void taggedFixed6(std::string_view tag, double value) { text(tag).ch(':').fixed6(value).end(); }
  void blank() { end(); }
  std::string& buffer() { return buffer_; }

  void flush() {
    if (buffer_.empty()) return;
    sink_.write(buffer_);
    buffer_.clear();
  }

 private:
  static constexpr std::size_t kFlushSize = 64 * 1024;
  ByteSink& sink_;
  std::string buffer_;
};

// The checked list as its line holds it: a list too long for the line is
// cut after its last whole item, so that no AP number is cut short.
std::string_view checkedListForLine(std::string_view list) {
  if (list.size() <= SurveyTextCodec::kMaxLineValueLength) return list;
  const std::size_t comma = list.rfind(',', SurveyTextCodec::kMaxLineValueLength - 1);
  return comma == std::string_view::npos ? list : list.substr(0, comma);
}

void writeAccessPointFields(LineWriter& out, const Survey& survey, std::int32_t apNumber) {
  const bool known = apNumber >= 0 && static_cast<std::size_t>(apNumber) < survey.accessPoints.size();
  const AccessPoint* entry = known ? &survey.accessPoints[static_cast<std::size_t>(apNumber)] : nullptr;
  out.singleField(entry ? std::string_view(entry->key) : std::string_view()).ch(',');
  const std::string_view ssid = entry ? SurveyTextCodec::cutToLength(entry->ssid, SurveyTextCodec::kMaxTextLength)
                                      : std::string_view();
  out.text(SurveyTextCodec::escapeSsid(ssid)).ch(',');
  out.number(apNumber).ch(',');
  out.number(entry ? entry->security : -1).ch(',');
  out.number(entry ? entry->infrastructure : -1).ch(',');
}

void writeMarkers(LineWriter& out, const Survey& survey) {
  // Markers are written from the last to the first; a read therefore gives
  // them back in reverse order, and a second save and load restores it.
  const auto& references = survey.referencePoints.markers();
  for (auto marker = references.rbegin(); marker != references.rend(); ++marker) {
    out.ch('R').number(marker->number).ch(':').number(marker->position.x).ch(',').number(marker->position.y);
    out.ch(',').singleLine(marker->name).end();
  }
  out.blank();

  const auto& locations = survey.apLocations.markers();
  std::vector<bool> placed(survey.accessPoints.size(), false);
  for (auto marker = locations.rbegin(); marker != locations.rend(); ++marker) {
    if (marker->apNumber >= 0 && static_cast<std::size_t>(marker->apNumber) < placed.size()) {
      placed[static_cast<std::size_t>(marker->apNumber)] = true;
    }
    if (marker->number == kUnsetMarkerNumber) {
      // An access point without a place on the map.
      out.text("A:,,");
      writeAccessPointFields(out, survey, marker->apNumber);
      out.end();
      continue;
    }
    out.ch('A').number(marker->number).ch(':').number(marker->position.x).ch(',').number(marker->position.y).ch(',');
    writeAccessPointFields(out, survey, marker->apNumber);
    out.singleLine(marker->name).end();
  }
  for (std::size_t index = 0; index < survey.accessPoints.size(); ++index) {
    if (placed[index]) continue;
    out.text("A:,,");
    writeAccessPointFields(out, survey, static_cast<std::int32_t>(index));
    out.end();
  }
  out.blank();
}

void writePoint(LineWriter& out, const DataPoint& point) {
  out.ch(point.isData() ? 'D' : 'S').ch(':').number(point.position.x).ch(',').number(point.position.y);
  if (point.hasWifi()) {
    out.ch(',').number(point.signalDbm).ch(',').number(point.noiseDbm).ch(',').number(point.channel);
    out.ch(',').number(point.rateMbps).ch(',').number(point.associatedAp).ch(',').number(point.rxErrors);
    out.ch(',').number(point.txErrors).ch(',').number(point.collisions).ch(',').number(point.multiCollisions);
    out.ch(',').number(point.rttMs).ch(',').number(point.count);
  }
  out.end();
  for (const ApReading& reading : point.readings) {
    out.text("+:").number(reading.signalDbm).ch(',').number(reading.channel).ch(',').number(reading.rateMbps);
    out.ch(',').number(reading.apNumber).ch(',').number(reading.noiseDbm).end();
  }
  if (point.hasSpectrum()) {
    if (point.sweep24) {
      out.text("2:");
      SurveyTextCodec::encodeSweep(point.sweep24->amplitudesDbm, out.buffer());
      out.end();
    }
    if (point.sweep5) {
      out.text("5:");
      SurveyTextCodec::encodeSweep(point.sweep5->amplitudesDbm, out.buffer());
      out.end();
    }
  }
}

}  // namespace

void writeSurveyHeaderAndMarkers(const Survey& survey, ByteSink& sink, SurveyFlavour flavour) {
  LineWriter out(sink);
  out.tagged("FileType", "SSSURVEY");
  out.text("Product:").text(kSurveyProductName).text(", ").text(kSurveyProductVersion).end();
  out.tagged("Version", kSurveyFormatVersion);
  out.blank();

  const SurveyProperties& properties = survey.properties;
  out.taggedSingleLine("Name", properties.name);
  out.taggedSingleLine("Company", properties.company);
  out.taggedSingleLine("Contact", properties.contact);
  out.taggedSingleLine("Surveyor", properties.surveyor);
  out.taggedSingleLine("Date", properties.date);
  out.taggedSingleLine("Time", properties.time);
  out.taggedSingleLine("Address", properties.address);
  out.taggedSingleLine("Building", properties.building);
  out.taggedSingleLine("Floor", properties.floor);
  out.taggedSingleLine("Area", properties.area);

  const MapCalibration& calibration = survey.calibration;
  out.taggedSingleLine("Image", calibration.image);
  out.taggedFixed6("Scale", calibration.scaleMmPerPixel);
  out.taggedFixed6("ScaleDist", calibration.scaleDistanceMm);
  out.tagged("ScalePixels", calibration.scalePixels);
  out.tagged("Width", calibration.widthMm);
  out.tagged("Height", calibration.heightMm);
  out.tagged("xUpperLeft", calibration.xUpperLeft);
  out.tagged("yUpperLeft", calibration.yUpperLeft);
  out.taggedFixed6("xGPSLong", calibration.gpsLongitude);
  out.taggedFixed6("yGPSLat", calibration.gpsLatitude);
  out.tagged("xGPSWorldPos", calibration.gpsWorldX);
  out.tagged("yGPSWorldPos", calibration.gpsWorldY);

  // The report program does not keep the tree pane's settings and writes
  // their defaults.
  const ApTreeSettings settings = flavour == SurveyFlavour::SurveyProgram ? survey.treeSettings : ApTreeSettings{};
  out.text("APsChecked:").singleLine(settings.select == 1 ? std::string_view() : checkedListForLine(settings.apsChecked),
                                     SurveyTextCodec::kMaxLineValueLength);
  out.end();
  out.tagged("APLocations", settings.apLocations);
  out.tagged("Select", settings.select);
  out.tagged("Threshold1", settings.threshold1Dbm);
  out.tagged("Threshold2", settings.threshold2Dbm);
  out.tagged("Transparency", settings.transparency);
  out.tagged("Notes", SurveyTextCodec::escapeNotesForLine(properties.notes));
  out.blank();

  writeMarkers(out, survey);
}

void writeSurveyPointLines(const Survey& survey, ByteSink& sink) {
  LineWriter out(sink);
  for (const DataPoint& point : survey.points) writePoint(out, point);
}

void writeSurveyDataPoints(const Survey& survey, ByteSink& sink) {
  writeSurveyPointLines(survey, sink);
  sink.write("\n");
}

void writeSurvey(const Survey& survey, ByteSink& sink, SurveyFlavour flavour) {
  writeSurveyHeaderAndMarkers(survey, sink, flavour);
  writeSurveyDataPoints(survey, sink);
}

std::optional<std::string> saveSurveyFile(const Survey& survey, const std::string& path, SurveyFlavour flavour) {
  auto writer = AtomicFileWriter::create(path);
  if (!writer) return writer.error();
  writeSurvey(survey, *writer.value(), flavour);
  return writer.value()->commit();
}

}  // namespace corvanta
