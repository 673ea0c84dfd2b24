// Reader of survey files, versions 1 to 12.
//
// A version 12 file:
//
//   FileType:SSSURVEY
//   Product:Corvanta Site Survey, 2.1.2
//   Version:12
//
//   Name:Warehouse            (then Company ... Area, Image, Scale, ScaleDist,
//   ...                        ScalePixels, Width, Height, xUpperLeft,
//   Notes:first\nsecond        yUpperLeft, the geo-reference, the tree pane
//                              settings and the escaped Notes)
//   R1:1200,-300,Door          R<number>:x,y,name
//
//   A1:500,700,00:11:22:33:44:55/Ch6,Lobby\;2,0,3,1,Lobby AP
//   A:,,00:11:22:33:44:66/Ch11,Guest,1,0,1,
//                              A<number>:x,y,key,SSID,AP number,security,
//                              infrastructure,name; "A:" lines carry table
//                              entries that have no place on the map
//
//   D:100,200,-61,-95,6,54,0,0,0,0,0,2,0
//                              kind,x,y,signal,noise,channel,rate,associated
//                              AP,rx errors,tx errors,collisions,multiple
//                              collisions,rtt,count ("D:x,y" without Wi-Fi)
//   +:-70,11,54,1,-95          signal,channel,rate,AP number,noise
//   2:*H54                     2.4 GHz sweep text
//   S:0,0                      segment end
//   (blank line)
//
// Older versions leave out fields and lines as the per-version checks below
// say; files before the format line start with the Product line.
//
// Every writer ends the file with the data points' blank line (and the
// survey program's data points with a segment end). A file that ends where a
// section's blank line should be, or inside a line, was cut short: it loads
// as far as it goes, without the cut line, and LoadedSurvey::truncation says
// what was seen. A file cut inside its header or properties lacks a line
// that must be there and is refused.

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <string_view>

#include "common/number_text.h"
#include "common/survey_file.h"
#include "common/survey_line_reader.h"
#include "common/survey_text_codec.h"
#include "common/text_helpers.h"

namespace corvanta {
namespace {

constexpr std::string_view kFormatLine = "FileType:SSSURVEY";
constexpr std::string_view kProductPrefix = "Product:";

struct Messages {
  const char* notValid;
  const char* newerVersion;
};

constexpr Messages kSurveyProgramMessages{
    "This is not a valid survey data file.",
    "This survey file was generated with a more recent version of the software.\n"
    "You must upgrade this application in order to support this survey file."};
constexpr Messages kReportProgramMessages{
    "This is not a valid data file.",
    "This survey file was generated with a more recent version of the software.  "
    "You must upgrade this application in order to support this survey file."};

// Thrown inside this file only: the reader's entry point turns it into the
// returned error, so nothing crosses the library boundary.
struct ReadFailure {
  SurveyReadError error;
};

// Parses an optional '-' and the decimal digits that follow, stopping at the
// first other character; no digits give 0. Returns nothing when the number
// does not fit 32 bits.
std::optional<std::int32_t> parseLeadingInt(std::string_view text) {
  std::size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) i = 1;
  std::int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > std::int64_t{1} << 31) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > INT32_MAX || value < INT32_MIN) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

// A floating value as written with "%f" at the start of the text; text that
// starts with no number gives 0.
double leadingDouble(std::string_view text) {
  const auto number = parseDoublePrefix(text);
  return number ? number->value : 0.0;
}

class Reader {
 public:
  Reader(ByteSource& source, SurveyFlavour flavour)
      : lines_(source),
        flavour_(flavour),
        messages_(flavour == SurveyFlavour::SurveyProgram ? kSurveyProgramMessages : kReportProgramMessages) {}

  LoadedSurvey read() {
    LoadedSurvey loaded;
    Survey& survey = loaded.survey;
    readHeader(loaded.formatVersion);
    version_ = loaded.formatVersion;
    readProperties(survey);
    readMarkers(survey, 'R');
    readMarkers(survey, 'A');
    if (version_ <= 2) {
      expectTag("O");
      expectBlank("follows the O line");
    }
    readDataPoints(survey);
    if (lines_.sourceFailed()) failRead();
    if (cut_) loaded.truncation = describeCut(survey);
    return loaded;
  }

 private:
  // --- failures ---------------------------------------------------------

  [[noreturn]] void failRead() {
    throw ReadFailure{{SurveyReadError::Kind::Read, "The survey file could not be read.", lines_.lineNumber()}};
  }

  [[noreturn]] void fail(std::string message) {
    // A content error after a read error is a consequence of the latter.
    if (lines_.sourceFailed()) failRead();
    throw ReadFailure{{SurveyReadError::Kind::Format, std::move(message), lines_.lineNumber()}};
  }

  [[noreturn]] void failExpected(std::string_view expected) {
    char message[160];
    std::snprintf(message, sizeof message, "Expected \"%.*s\" on line %d while loading %s file.",
                  static_cast<int>(expected.size()), expected.data(), lines_.lineNumber(), "survey");
    fail(message);
  }

  [[noreturn]] void failMalformedTag() {
    char message[100];
    std::snprintf(message, sizeof message, "Malformed tag name found on line %d while loading survey file.",
                  lines_.lineNumber());
    fail(message);
  }

  [[noreturn]] void failMalformedValue() {
    char message[100];
    std::snprintf(message, sizeof message, "Malformed value found on line %d while loading survey file.",
                  lines_.lineNumber());
    fail(message);
  }

  // --- line readers -----------------------------------------------------

  std::string_view nextLine() {
    std::string_view line;
    if (!lines_.readLine(line)) failMalformedValue();
    // A line that the file ends inside is cut short: its text or numbers may
    // be partial ("D:1200,-35" for "D:1200,-3500,..."), so it is not used,
    // and the file ends before it.
    if (lines_.endedInsideLine()) return {};
    return line;
  }

  // --- a file cut short --------------------------------------------------

  // Called where an empty line ends a section. When that empty line is the
  // end of the file, the blank line that the writer puts there is missing.
  void endSection(const char* blankLine) {
    if (lines_.atEnd() && !cut_) cut_ = Cut{blankLine, lines_.lineNumber(), lines_.endedInsideLine()};
  }

  SurveyTruncation describeCut(const Survey& survey) const {
    std::string message = "the file ends ";
    message += cut_->insideLine ? "inside line " : "after line ";
    message += std::to_string(cut_->lineNumber);
    if (cut_->insideLine) message += " (left out)";
    message += ", before the blank line that ";
    message += cut_->blankLine;
    const bool inDataPoints = std::string_view(cut_->blankLine) == kClosesDataPoints;
    if (inDataPoints && !survey.points.empty() && survey.points.back().isData()) {
      message += ", and the last data point (line " + std::to_string(lastPointLine_) +
                 ") is not closed by a segment end";
    }
    message += "; it looks cut short";
    return {std::move(message), cut_->lineNumber};
  }

  // Splits a non-empty line at its first colon; an empty line gives an empty
  // tag and value.
  void readTagged(std::string_view& tag, std::string_view& value) {
    const std::string_view line = nextLine();
    if (line.empty()) {
      tag = value = {};
      return;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) failExpected(":");
    tag = line.substr(0, colon);
    value = line.substr(colon + 1);
  }

  std::string_view expectTag(std::string_view expected) {
    const std::string_view line = nextLine();
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) failExpected(":");
    if (line.substr(0, colon) != expected) failExpected(expected);
    return line.substr(colon + 1);
  }

  // `blankLine` says what the blank line does, for a file that ends there.
  void expectBlank(const char* blankLine) {
    if (!nextLine().empty()) failExpected(":");
    endSection(blankLine);
  }

  std::int32_t expectInt(std::string_view tag) {
    const auto value = parseLeadingInt(expectTag(tag));
    if (!value) failMalformedValue();
    return *value;
  }

  double expectDouble(std::string_view tag) { return leadingDouble(expectTag(tag)); }

  // --- sections -----------------------------------------------------------

  void readHeader(int& version) {
    std::string_view first = nextLine();
    if (first.empty()) fail(messages_.notValid);
    if (first.substr(0, kProductPrefix.size()) != kProductPrefix) {
      if (first != kFormatLine) fail(messages_.notValid);
      expectTag("Product");
    }
    const auto parsed = parseLeadingInt(expectTag("Version"));
    if (!parsed) failMalformedValue();
    if (*parsed > kSurveyFormatVersion) fail(messages_.newerVersion);
    version = *parsed;
    expectBlank("closes the header");
  }

  void readProperties(Survey& survey) {
    SurveyProperties& properties = survey.properties;
    properties.name = expectTag("Name");
    properties.company = expectTag("Company");
    properties.contact = expectTag("Contact");
    properties.surveyor = expectTag("Surveyor");
    properties.date = expectTag("Date");
    properties.time = expectTag("Time");
    properties.address = expectTag("Address");
    properties.building = expectTag("Building");
    properties.floor = expectTag("Floor");
    properties.area = expectTag("Area");

    MapCalibration& calibration = survey.calibration;
    calibration.scaleMmPerPixel = 469.9f;
    if (version_ >= 3) {
      calibration.image = expectTag("Image");
      if (version_ >= 5) calibration.scaleMmPerPixel = static_cast<float>(expectDouble("Scale"));
      if (version_ >= 10) {
        calibration.scaleDistanceMm = static_cast<float>(expectDouble("ScaleDist"));
        calibration.scalePixels = expectInt("ScalePixels");
      }
      // Kept as read: they are recomputed only once the image is decoded, so
      // that a survey whose image is missing keeps its calibration.
      calibration.widthMm = expectInt("Width");
      calibration.heightMm = expectInt("Height");
      calibration.xUpperLeft = expectInt("xUpperLeft");
      calibration.yUpperLeft = expectInt("yUpperLeft");
    }
    if (version_ >= 8) {
      calibration.gpsLongitude = expectDouble("xGPSLong");
      calibration.gpsLatitude = expectDouble("yGPSLat");
      calibration.gpsWorldX = expectInt("xGPSWorldPos");
      calibration.gpsWorldY = expectInt("yGPSWorldPos");
    }
    if (version_ >= 12) {
      ApTreeSettings settings;
      settings.apsChecked = expectTag("APsChecked");
      settings.apLocations = expectInt("APLocations");
      settings.select = expectInt("Select");
      settings.threshold1Dbm = expectInt("Threshold1");
      settings.threshold2Dbm = expectInt("Threshold2");
      settings.transparency = expectInt("Transparency");
      if (flavour_ == SurveyFlavour::SurveyProgram) survey.treeSettings = std::move(settings);
    }
    properties.notes = SurveyTextCodec::unescapeNotes(expectTag("Notes"));
    expectBlank("closes the properties");
  }

  // Cuts the next comma-terminated field off `rest`. A line that has ended
  // where a field is required is a malformed value; a field without its
  // comma is the expected-text error for ",".
  std::string_view takeField(std::string_view& rest) {
    if (rest.empty()) failMalformedValue();
    const std::size_t comma = rest.find(',');
    if (comma == std::string_view::npos) failExpected(",");
    const std::string_view field = rest.substr(0, comma);
    rest.remove_prefix(comma + 1);
    return field;
  }

  std::int32_t takeNumberField(std::string_view& rest, bool mayBeEmpty) {
    const std::string_view field = takeField(rest);
    if (field.empty() && !mayBeEmpty) failMalformedValue();
    const auto value = parseLeadingInt(field);
    if (!value) failMalformedValue();
    return *value;
  }

  void readMarkers(Survey& survey, char letter) {
    const bool accessPoints = letter == 'A';
    for (;;) {
      std::string_view tag, value;
      readTagged(tag, value);
      if (tag.empty()) {
        endSection(accessPoints ? "closes the access points" : "closes the reference points");
        return;
      }
      if (tag[0] != letter || (!accessPoints && tag.size() < 2)) {
        const char expected[] = {letter, '#', ':', '\0'};
        failExpected(expected);
      }
      const std::string_view digits = tag.substr(1);
      if (digits.find_first_not_of("0123456789") != std::string_view::npos) failMalformedTag();
      const bool numbered = !digits.empty();
      std::int32_t number = kUnsetMarkerNumber;
      if (numbered) {
        const auto parsed = parseLeadingInt(digits);
        if (!parsed) failMalformedTag();
        number = *parsed;
      }
      if (value.empty()) failMalformedValue();

      MapMarker marker;
      marker.number = number;
      marker.position.x = takeNumberField(value, true);
      marker.position.y = takeNumberField(value, true);
      if (accessPoints) {
        AccessPoint entry;
        entry.security = -1;
        entry.infrastructure = -1;
        entry.key = takeField(value);
        if (version_ >= 4) entry.ssid = SurveyTextCodec::unescapeSsid(takeField(value));
        marker.apNumber = takeNumberField(value, false);
        if (version_ >= 6) {
          entry.security = takeNumberField(value, false);
          entry.infrastructure = takeNumberField(value, false);
        }
        if (marker.apNumber >= kMaxAccessPointNumber) failMalformedValue();
        if (marker.apNumber >= 0) {
          const auto index = static_cast<std::size_t>(marker.apNumber);
          if (survey.accessPoints.size() <= index) survey.accessPoints.resize(index + 1);
          survey.accessPoints[index] = std::move(entry);
        }
      }
      marker.name = value;
      if (numbered) {
        (accessPoints ? survey.apLocations : survey.referencePoints).append(std::move(marker));
      } else if (flavour_ == SurveyFlavour::ReportProgram) {
        marker.position = WorldPoint{0, 0};
        survey.apLocations.append(std::move(marker));
      }
    }
  }

  // Number parsing of data point lines: an optional '-' and digits at the
  // cursor, then the cursor moves past the next comma (or to the end). An
  // empty or absent field gives 0. This runs a dozen times per line, so it
  // parses and finds the comma in one pass.
  std::int32_t nextNumber(std::string_view& rest) {
    const char* cursor = rest.data();
    const char* const end = cursor + rest.size();
    const bool negative = cursor != end && *cursor == '-';
    if (negative) ++cursor;
    std::uint64_t magnitude = 0;
    for (; cursor != end && static_cast<unsigned char>(*cursor - '0') < 10; ++cursor) {
      magnitude = magnitude * 10 + static_cast<unsigned>(*cursor - '0');
      if (magnitude > std::uint64_t{1} << 31) failMalformedValue();
    }
    if (magnitude > (negative ? std::uint64_t{1} << 31 : std::uint64_t{INT32_MAX})) failMalformedValue();
    if (cursor != end && *cursor != ',') {
      cursor = static_cast<const char*>(std::memchr(cursor, ',', static_cast<std::size_t>(end - cursor)));
      if (cursor == nullptr) cursor = end;
    }
    if (cursor != end) ++cursor;  // past the comma
    rest = std::string_view(cursor, static_cast<std::size_t>(end - cursor));
    const auto value = static_cast<std::int64_t>(magnitude);
    return static_cast<std::int32_t>(negative ? -value : value);
  }

  // Readings are collected here and moved to their point once it is
  // complete, so that each point's array has exactly the room it needs.
  void attachPendingReadings(Survey& survey) {
    if (pendingReadings_.empty()) return;
    survey.points.back().readings.assign(pendingReadings_.begin(), pendingReadings_.end());
    pendingReadings_.clear();
  }

  static DataPoint* lastDataPoint(Survey& survey) {
    if (survey.points.empty() || !survey.points.back().isData()) return nullptr;
    return &survey.points.back();
  }

  void readDataPoints(Survey& survey) {
    survey.nextPointId = 0;
    for (;;) {
      std::string_view tag, value;
      readTagged(tag, value);
      if (tag.empty()) {
        attachPendingReadings(survey);
        endSection(kClosesDataPoints);
        return;
      }
      const char kind = tag.size() == 1 ? tag[0] : '\0';
      if (kind != 'D' && kind != 'S' && kind != '+' && kind != '2' && kind != '5') failExpected("D: or S:");
      if (value.empty()) failMalformedValue();

      if (kind == 'D' || kind == 'S') {
        readPointLine(survey, kind, value);
      } else if (kind == '+') {
        ApReading reading;
        reading.signalDbm = nextNumber(value);
        reading.channel = static_cast<std::int16_t>(nextNumber(value));
        reading.rateMbps = static_cast<std::int16_t>(nextNumber(value));
        reading.apNumber = nextNumber(value);
        reading.noiseDbm = version_ >= 11 ? nextNumber(value) : -100;
        if (lastDataPoint(survey)) pendingReadings_.push_back(reading);
      } else if (DataPoint* point = lastDataPoint(survey)) {
        const std::size_t bins = kind == '2' ? kSweepBins24 : kSweepBins5;
        SpectrumSweep sweep = version_ >= 9 ? SurveyTextCodec::decodeSweep(value, bins)
                                            : SurveyTextCodec::decodeOldSweep(value, bins);
        (kind == '2' ? point->sweep24 : point->sweep5).emplace(std::move(sweep));
        point->flags |= kFlagSpectrum;
        // The file has no measurement fields for a spectrum-only point; its
        // signal is the largest amplitude of its sweeps, its noise unknown.
        if (!point->hasWifi()) {
          point->signalDbm = point->largestSweepAmplitude();
          point->noiseDbm = -100;
        }
      }
    }
  }

  void readPointLine(Survey& survey, char kind, std::string_view value) {
    attachPendingReadings(survey);
    lastPointLine_ = lines_.lineNumber();
    DataPoint point;
    point.kind = kind == 'S' ? PointKind::SegmentEnd : PointKind::Data;
    point.position.x = nextNumber(value);
    point.position.y = nextNumber(value);
    if (!value.empty()) {
      point.flags |= kFlagWifi;
      point.signalDbm = static_cast<std::int16_t>(nextNumber(value));
      point.noiseDbm = static_cast<std::int16_t>(nextNumber(value));
      point.channel = static_cast<std::int16_t>(nextNumber(value));
      point.rateMbps = static_cast<std::int16_t>(nextNumber(value));
      point.associatedAp = version_ >= 2 ? nextNumber(value) : -1;
      point.rxErrors = static_cast<std::uint16_t>(nextNumber(value));
      point.txErrors = static_cast<std::uint16_t>(nextNumber(value));
      point.collisions = static_cast<std::uint16_t>(nextNumber(value));
      point.multiCollisions = static_cast<std::uint16_t>(nextNumber(value));
      point.rttMs = static_cast<std::int16_t>(nextNumber(value));
      point.count = nextNumber(value);
    }
    if (point.isData()) {
      if (flavour_ == SurveyFlavour::SurveyProgram) point.id = survey.nextPointId;
      ++survey.nextPointId;
    }
    survey.points.push_back(std::move(point));
  }

  // Where the file ended in place of a section's blank line.
  struct Cut {
    const char* blankLine;  // what the missing blank line does
    int lineNumber;         // the file's last line
    bool insideLine;        // that line has no line feed and is left out
  };
  static constexpr const char* kClosesDataPoints = "closes the data points";

  SurveyLineReader lines_;
  SurveyFlavour flavour_;
  Messages messages_;
  int version_ = 0;
  std::vector<ApReading> pendingReadings_;
  std::optional<Cut> cut_;
  int lastPointLine_ = 0;  // line of the last D or S line read
};

}  // namespace

namespace {

// Hands the reader the bytes of another source, moving a job along as they
// are read and stopping, as a source that failed, when the job is
// cancelled.
class JobByteSource : public ByteSource {
 public:
  static constexpr std::uint64_t kBytesPerStep = SurveyLineReader::kBlockSize;

  JobByteSource(ByteSource& source, Job& job, std::uint64_t sourceBytes) : source_(source), job_(job) {
    const std::uint64_t steps = (sourceBytes + kBytesPerStep - 1) / kBytesPerStep;
    job_.setSteps(static_cast<int>(std::clamp<std::uint64_t>(steps, 1, std::numeric_limits<int>::max())));
  }

  std::size_t read(std::span<char> buffer) override {
    if (cancelled_ || job_.cancelled()) {
      cancelled_ = true;
      return 0;
    }
    const std::size_t count = source_.read(buffer);
    bytesRead_ += count;
    const std::uint64_t steps = bytesRead_ / kBytesPerStep;
    if (steps > stepsShown_) {
      job_.step(static_cast<int>(std::min<std::uint64_t>(steps - stepsShown_, std::numeric_limits<int>::max())));
      stepsShown_ = steps;
    }
    return count;
  }
  bool failed() const override { return cancelled_ || source_.failed(); }
  bool cancelled() const { return cancelled_; }

 private:
  ByteSource& source_;
  Job& job_;
  std::uint64_t bytesRead_ = 0;
  std::uint64_t stepsShown_ = 0;
  bool cancelled_ = false;
};

}  // namespace

SurveyReadResult readSurvey(ByteSource& source, SurveyFlavour flavour) {
  try {
    return Reader(source, flavour).read();
  } catch (ReadFailure& failure) {
    return std::move(failure.error);
  }
}

SurveyReadResult readSurvey(ByteSource& source, SurveyFlavour flavour, Job& job, std::uint64_t sourceBytes) {
  JobByteSource counted(source, job, sourceBytes);
  SurveyReadResult result = readSurvey(counted, flavour);
  if (counted.cancelled()) return SurveyReadError{SurveyReadError::Kind::Cancelled, "Operation canceled.", 0};
  job.step(std::numeric_limits<int>::max());
  return result;
}

SurveyReadResult readSurveyFile(const std::string& path, SurveyFlavour flavour) {
  Job silent;
  return readSurveyFile(path, flavour, silent);
}

SurveyReadResult readSurveyFile(const std::string& path, SurveyFlavour flavour, Job& job) {
  std::string reason;
  const auto source = FileByteSource::open(path, reason);
  if (!source) return SurveyReadError{SurveyReadError::Kind::Open, reason, 0};
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  SurveyReadResult result = readSurvey(*source, flavour, job, error ? 0 : static_cast<std::uint64_t>(size));
  if (result.ok() && flavour == SurveyFlavour::SurveyProgram) result.value().survey.applyUntitledName(path);
  return result;
}

}  // namespace corvanta
