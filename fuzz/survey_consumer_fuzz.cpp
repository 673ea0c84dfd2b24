// Feeds a survey that loads to the code that consumes surveys: the merge
// (with itself and with a small fixed survey), the spectrum export files,
// the summary that `corvanta-cli info` prints, and two report graphs drawn
// small. Beyond "no crash, no hang, bounded memory" it checks what each of
// them promises:
// - a merge keeps every point of every input where it belongs (a merge with
//   itself every point where it was), its file loads again, whole, and
//   mergeSurveyFiles() writes the bytes of the merge made in memory;
// - the summary's counts are those of the survey, whichever program's
//   reader read it;
// - a .wsr file holds one record per data point with a sweep of its band,
//   each one second after the one before; the CSV text holds its header
//   lines and one line of 84 amplitudes per 2.4 GHz sweep;
// - a graph that is drawn has the size asked for.
// The graphs and the merge through files run for one input in kSlowShare.
// Their files go to a folder of this process under $TMPDIR (or /tmp),
// removed when the process exits.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/georeference.h"
#include "common/survey_file.h"
#include "common/survey_merge.h"
#include "common/survey_summary.h"
#include "export/spectrum_export.h"
#include "graphs/graph_keys.h"
#include "graphs/graph_production.h"

namespace {

using namespace corvanta;

// Surveys larger than this are read only: their merge and graphs take
// longer than the fuzzer's time limit for one input, and the read is what
// such inputs test.
constexpr std::size_t kLargestConsumed = 20000;
// Forcing unique keys searches the table for each key tried: quadratic in
// its size, and only small tables are merged that way here.
constexpr std::size_t kLargestUniqueMerge = 300;
constexpr int kGraphSidePx = 120;
// One input in this many is also drawn and merged through files.
constexpr std::size_t kSlowShare = 8;
// A fixed "now", so that the exports of one input are always the same.
constexpr std::time_t kNow = 1765800000;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "survey consumer: %s\n", what.c_str());
  std::abort();
}

void require(bool condition, const char* what) {
  if (!condition) fail(what);
}

// The folder of this process's files, made at the first use and removed
// with what it holds when the process exits.
class ScratchFolder {
 public:
  ScratchFolder() {
    const char* base = std::getenv("TMPDIR");
    const std::string folder = base != nullptr && *base != '\0' ? base : "/tmp";
    std::string pattern = folder + "/survey-consumer-fuzz.XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) fail("cannot make a scratch folder under " + pattern);
    path_ = pattern;
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  ~ScratchFolder() {
    for (const char* name : kFiles) std::remove(file(name).c_str());
    ::rmdir(path_.c_str());
  }

  static constexpr const char* kFiles[] = {"input.cvs", "fixed.cvs", "merged.cvs"};
  std::string file(const char* name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

ScratchFolder& scratch() {
  static ScratchFolder folder;
  return folder;
}

void writeFile(const std::string& path, std::string_view bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) fail("cannot write " + path);
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  if (std::fclose(file) != 0 || !written) fail("cannot write " + path);
}

std::optional<LoadedSurvey> load(std::string_view bytes, SurveyFlavour flavour) {
  MemoryByteSource source(bytes);
  SurveyReadResult result = readSurvey(source, flavour);
  if (!result) return std::nullopt;
  return std::move(result).value();
}

std::size_t dataPointCount(const Survey& survey) {
  std::size_t count = 0;
  for (const DataPoint& point : survey.points) count += point.isData() ? 1 : 0;
  return count;
}

// A survey of one floor with three access points (the first also in the
// test fixtures), a reference point, a placed access point, and two
// segments: Wi-Fi points with readings, both sweeps, and a spectrum-only
// point. It takes `like`'s map image and size, so that a merge accepts it,
// and lies 1.5 m east and 2.5 m south of it on the map.
Survey fixedSurvey(const Survey& like) {
  Survey survey;
  survey.properties.name = "Fixed";
  survey.properties.date = "2026/12/13";
  survey.properties.time = "09:05";
  survey.calibration.image = like.calibration.image;
  survey.calibration.widthMm = like.calibration.widthMm;
  survey.calibration.heightMm = like.calibration.heightMm;
  survey.calibration.xUpperLeft = -1500;
  survey.calibration.yUpperLeft = 2500;
  survey.accessPoints = {{"00:11:22:33:44:55/Ch6", "Lobby", 0, 1}, {"02:00:00:00:00:01/Ch36", "Upstairs", 1, 1},
                         {"02:00:00:00:00:02/Ch?", "", 0, 0}};
  survey.referencePoints.append({1, {0, 0}, "Door", -1});
  survey.apLocations.append({1, {2000, 1000}, "Lobby AP", 0});

  SpectrumSweep sweep24{std::vector<std::int8_t>(kSweepBins24, -90)};
  sweep24.amplitudesDbm[11] = -40;
  SpectrumSweep sweep5{std::vector<std::int8_t>(kSweepBins5, kSweepFloorDbm)};
  sweep5.amplitudesDbm[100] = -55;
  const auto wifiPoint = [](WorldPoint position, std::int16_t signalDbm, std::int32_t associatedAp) {
    DataPoint point;
    point.position = position;
    point.flags = kFlagWifi;
    point.signalDbm = signalDbm;
    point.noiseDbm = -95;
    point.channel = 6;
    point.rateMbps = 54;
    point.associatedAp = associatedAp;
    point.readings = {{0, signalDbm, -95, 6, 0, 0, 54}, {1, -80, -97, 36, 0, 0, 6}, {2, -88, -100, 1, 0, 0, 11}};
    return point;
  };
  DataPoint first = wifiPoint({1000, 1000}, -50, 0);
  first.flags |= kFlagSpectrum;
  first.sweep24.emplace(sweep24);
  first.sweep5.emplace(sweep5);
  survey.appendPoint(std::move(first));
  survey.appendPoint(wifiPoint({5000, 1000}, -60, 1));
  DataPoint spectrumOnly;
  spectrumOnly.position = {5000, 4000};
  spectrumOnly.flags = kFlagSpectrum;
  spectrumOnly.sweep24.emplace(sweep24);
  spectrumOnly.signalDbm = spectrumOnly.largestSweepAmplitude();
  spectrumOnly.noiseDbm = -100;
  survey.appendPoint(std::move(spectrumOnly));
  survey.closeLastSegment();
  survey.appendPoint(wifiPoint({9000, 6000}, -70, -1));
  survey.closeLastSegment();
  return survey;
}

// A merge of `main` with a copy of itself keeps the access-point table, maps
// every reading to an entry of the same key and leaves every point where it
// was.
void checkMergeWithItself(const Survey& survey) {
  Survey main = survey;
  Survey other = survey;
  mergeSurveyInto(main, other, false);
  require(main.accessPoints == survey.accessPoints, "a merge with itself changed the access-point table");
  require(main.referencePoints.size() == 2 * survey.referencePoints.size(),
          "a merge with itself did not keep both copies of the reference points");
  require(other.points.size() == survey.points.size(), "a merge with itself changed the number of points");
  const auto sameKey = [&](std::int32_t before, std::int32_t after) {
    if (before < 0 || static_cast<std::size_t>(before) >= survey.accessPoints.size()) return before == after;
    return after >= 0 && static_cast<std::size_t>(after) < main.accessPoints.size() &&
           main.accessPoints[static_cast<std::size_t>(after)].key ==
               survey.accessPoints[static_cast<std::size_t>(before)].key;
  };
  for (std::size_t index = 0; index < survey.points.size(); ++index) {
    const DataPoint& before = survey.points[index];
    const DataPoint& after = other.points[index];
    if (after.position != before.position) fail("a merge with itself moved point " + std::to_string(index));
    require(after.readings.size() == before.readings.size(), "a merge with itself changed the readings of a point");
    if (!before.isData()) continue;
    require(sameKey(before.associatedAp, after.associatedAp), "a merge with itself changed an associated access point");
    for (std::size_t reading = 0; reading < before.readings.size(); ++reading) {
      require(sameKey(before.readings[reading].apNumber, after.readings[reading].apNumber),
              "a merge with itself changed the access point of a reading");
    }
  }
}

// A merge of `inputs` (the first the main survey) as mergeSurveyFiles()
// writes it, made in memory: the file's bytes, and the points that it holds
// in their order.
struct MergedInMemory {
  std::string bytes;
  std::vector<DataPoint> points;
  std::size_t accessPoints = 0;
  std::size_t referencePoints = 0;
};

MergedInMemory mergeInMemory(const std::vector<const Survey*>& inputs, bool forceUnique) {
  MergedInMemory merged;
  Survey main = *inputs.front();
  main.closeLastSegment();
  StringByteSink pointLines;
  writeSurveyPointLines(main, pointLines);
  merged.points = std::move(main.points);
  main.points = {};
  for (std::size_t index = 1; index < inputs.size(); ++index) {
    Survey other = *inputs[index];
    const std::size_t tableBefore = main.accessPoints.size();
    const std::size_t locationsBefore = main.apLocations.size();
    mergeSurveyInto(main, other, forceUnique);
    const std::size_t added = main.accessPoints.size() - tableBefore;
    if (forceUnique) require(added == other.accessPoints.size(), "a merge forcing unique keys did not add every entry");
    require(main.apLocations.size() >= locationsBefore + added, "a new access point got no location");
    other.closeLastSegment();
    writeSurveyPointLines(other, pointLines);
    merged.points.insert(merged.points.end(), other.points.begin(), other.points.end());
  }
  pointLines.write("\n");
  StringByteSink file;
  writeSurveyHeaderAndMarkers(main, file, SurveyFlavour::ReportProgram);
  file.write(pointLines.text());
  merged.bytes = file.take();
  merged.accessPoints = main.accessPoints.size();
  merged.referencePoints = main.referencePoints.size();
  return merged;
}

// The merged file loads again, whole, and holds every point of every input
// where the merge put it.
void checkMergedFile(const MergedInMemory& merged, std::size_t inputDataPoints) {
  const std::optional<LoadedSurvey> loaded = load(merged.bytes, SurveyFlavour::ReportProgram);
  if (!loaded) {
    MemoryByteSource source(merged.bytes);
    fail("the merged survey was refused: " + readSurvey(source, SurveyFlavour::ReportProgram).error().message);
  }
  require(!loaded->truncation, "the merged survey looks cut short");
  const Survey& survey = loaded->survey;
  if (survey.points.size() != merged.points.size()) {
    fail("the merged survey holds " + std::to_string(survey.points.size()) + " points, not " +
         std::to_string(merged.points.size()));
  }
  require(dataPointCount(survey) == inputDataPoints, "the merge lost data points");
  for (std::size_t index = 0; index < survey.points.size(); ++index) {
    const DataPoint& want = merged.points[index];
    const DataPoint& got = survey.points[index];
    if (got.kind != want.kind || got.position != want.position || got.readings.size() != want.readings.size() ||
        got.associatedAp != want.associatedAp || bool(got.sweep24) != bool(want.sweep24) ||
        bool(got.sweep5) != bool(want.sweep5)) {
      fail("merged point " + std::to_string(index) + " differs from the merge");
    }
  }
  require(survey.accessPoints.size() == merged.accessPoints, "the merged file lost access points");
  require(survey.referencePoints.size() == merged.referencePoints, "the merged file lost reference points");
}

// The survey merged with itself and with the fixed survey, in memory; for
// `throughFiles`, also by mergeSurveyFiles() on files, which must write the
// same bytes.
void checkMerge(std::string_view bytes, const Survey& survey, bool truncated, bool forceUnique, bool throughFiles) {
  StringByteSink fixedFile;
  writeSurvey(fixedSurvey(survey), fixedFile, SurveyFlavour::ReportProgram);
  // The merge reads the fixed survey back from its file: so does this.
  const std::optional<LoadedSurvey> fixed = load(fixedFile.text(), SurveyFlavour::ReportProgram);
  require(fixed.has_value(), "a survey written with the input's map was refused");
  const MergedInMemory merged = mergeInMemory({&survey, &survey, &fixed->survey}, forceUnique);
  checkMergedFile(merged, 2 * dataPointCount(survey) + dataPointCount(fixed->survey));
  if (!throughFiles) return;

  ScratchFolder& folder = scratch();
  writeFile(folder.file("input.cvs"), bytes);
  writeFile(folder.file("fixed.cvs"), fixedFile.text());
  SurveyMergeRequest request;
  request.mainPath = folder.file("input.cvs");
  request.mergePaths = {folder.file("input.cvs"), folder.file("fixed.cvs")};
  request.outputPath = folder.file("merged.cvs");
  request.forceUnique = forceUnique;
  request.temporaryDirectory = folder.path();
  Job job;
  const SurveyMergeOutcome outcome = mergeSurveyFiles(request, job);
  if (!outcome.succeeded()) {
    fail("the merge of a survey with itself and a survey of its map failed: " + outcome.status.message);
  }
  require(outcome.truncatedInputs.size() == (truncated ? 2u : 0u), "the merge did not warn once per cut input");
  std::string written;
  {
    std::FILE* file = std::fopen(request.outputPath.c_str(), "rb");
    if (file == nullptr) fail("the merge wrote no output");
    char block[16384];
    while (const std::size_t count = std::fread(block, 1, sizeof block, file)) written.append(block, count);
    std::fclose(file);
  }
  std::remove(request.outputPath.c_str());
  require(written == merged.bytes, "the merge of the files differs from the merge in memory");
}

// The records of a CSV text: lines, except where a line break lies inside
// double quotes. Each record is split into its fields.
std::vector<std::vector<std::string>> csvRecords(std::string_view text) {
  std::vector<std::vector<std::string>> records(1, std::vector<std::string>(1));
  bool quoted = false;
  for (std::size_t index = 0; index < text.size(); ++index) {
    const char c = text[index];
    if (quoted) {
      if (c != '"') {
        records.back().back() += c;
      } else if (index + 1 < text.size() && text[index + 1] == '"') {
        records.back().back() += '"';
        ++index;
      } else {
        quoted = false;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      records.back().emplace_back();
    } else if (c == '\n') {
      records.emplace_back(1);
    } else {
      records.back().back() += c;
    }
  }
  require(!quoted, "the CSV text ends inside a quoted field");
  require(records.back().size() == 1 && records.back().front().empty(), "the CSV text does not end with a line break");
  records.pop_back();
  return records;
}

std::uint32_t bigEndian32(std::string_view bytes, std::size_t offset) {
  std::uint32_t value = 0;
  for (std::size_t index = 0; index < 4; ++index) {
    value = (value << 8) | static_cast<std::uint8_t>(bytes[offset + index]);
  }
  return value;
}

void checkSpectrumExport(const Survey& survey) {
  std::size_t with24 = 0;
  std::size_t with5 = 0;
  for (const DataPoint& point : survey.points) {
    if (!point.hasSpectrum()) continue;
    with24 += point.sweep24 ? 1 : 0;
    with5 += point.sweep5 ? 1 : 0;
  }
  const std::time_t start = surveyStartTime(survey.properties, kNow);
  for (const bool band5 : {false, true}) {
    const std::size_t records = band5 ? with5 : with24;
    const std::size_t bins = band5 ? kSweepBins5 : kSweepBins24;
    const auto file = spectrumExportBytes(survey, band5 ? SpectrumExportFormat::Wsr5 : SpectrumExportFormat::Wsr24,
                                          "export.wsr", kNow);
    if (records == 0) {
      require(!file && file.error() == kNoSpectrumDataMessage, "a .wsr file without sweeps was not refused");
      continue;
    }
    if (!file) fail("a .wsr file with sweeps was refused: " + file.error());
    const std::string& bytes = file.value().bytes;
    constexpr std::size_t kHeader = 34;
    require(bytes.size() == kHeader + records * (8 + bins), "the .wsr file does not hold one record per sweep");
    for (std::size_t record = 0; record < records; ++record) {
      const std::size_t offset = kHeader + record * (8 + bins);
      require(bigEndian32(bytes, offset) == static_cast<std::uint32_t>(static_cast<std::uint32_t>(start) + record),
              "the .wsr records are not one second apart from the survey's start");
    }
  }

  const auto csv = spectrumExportBytes(survey, SpectrumExportFormat::Csv, "export.csv", kNow);
  if (!csv) fail("the CSV export failed: " + csv.error());
  const auto records = csvRecords(csv.value().bytes);
  require(records.size() == 4 + with24, "the CSV text does not hold one line per 2.4 GHz sweep");
  require(records[0].size() == 2 && records[0][0] == "TimeStamp", "the CSV time stamp line lost its fields");
  const std::string description =
      "Corvanta:" + (survey.properties.name.empty() ? std::string("export") : survey.properties.name);
  require(records[1].size() == 2 && records[1][0] == "Description" && records[1][1] == description,
          "the CSV description line lost its fields");
  require(records[3].size() == kSweepBins24, "the CSV frequency line is not one field per bin");
  for (std::size_t line = 4; line < records.size(); ++line) {
    require(records[line].size() == kSweepBins24, "a CSV sweep line is not one field per bin");
  }
}

// The counts `info` prints are those of the survey, whichever program's
// reader read it.
void checkSummary(const Survey& survey, const Survey& asReportProgram) {
  const SurveySummary summary = summarize(survey);
  require(summary.dataPoints + summary.segmentEnds == survey.points.size(), "the summary does not count every point");
  require(summary.dataPoints == dataPointCount(survey), "the summary miscounts the data points");
  require(summary.wifiPoints <= summary.dataPoints, "the summary counts more Wi-Fi points than data points");
  std::size_t readings = 0;
  for (const DataPoint& point : survey.points) {
    readings += point.readings.size();
    if (!point.isData()) continue;
    const auto& extent = summary.extentMm;
    require(extent && extent->xMin <= point.position.x && point.position.x <= extent->xMax &&
                extent->yMin <= point.position.y && point.position.y <= extent->yMax,
            "a data point lies outside the summary's extent");
  }
  require(readings == summary.readings, "the summary miscounts the readings");
  require(summary.extentMm.has_value() == (summary.dataPoints > 0), "the summary has an extent without data points");

  const SurveySummary other = summarize(asReportProgram);
  require(other.dataPoints == summary.dataPoints && other.segmentEnds == summary.segmentEnds &&
              other.readings == summary.readings && other.sweeps24 == summary.sweeps24 &&
              other.sweeps5 == summary.sweeps5,
          "the two programs' readers read different points");
  // The JSON of `info` also shows the geo-reference, when there is one.
  const GeoReference reference = geoReferenceOf(survey.calibration);
  require(reference.exists() == (survey.calibration.gpsLongitude != kUnsetDegrees &&
                                 survey.calibration.gpsLatitude != kUnsetDegrees),
          "the geo-reference shown differs from the survey's");
}

void checkGraph(const GraphKeys& keys, const Survey& survey) {
  const ProducedGraph produced =
      produceGraph(keys, "Fuzz", survey, GraphSettings{}, kGraphSidePx, kGraphSidePx, GraphTarget::Report);
  if (!produced.picture) return;
  require(produced.picture->width() == kGraphSidePx && produced.picture->height() == kGraphSidePx,
          "a graph was not drawn at the size asked for");
}

void checkGraphs(const Survey& survey) {
  GraphKeys contour(GraphSubType::Contour2D, DisplayUnit::Metres);
  contour.apsToInclude = "All";
  contour.detailLevel = 1;
  contour.contourRegions = 4;
  contour.labelDataPointsChoice = 1;
  contour.graphSizeChoice = 1;  // the collection area: the survey's map may be any size
  checkGraph(contour, survey);

  GraphKeys area(GraphSubType::AreaPlot, DisplayUnit::Metres);
  area.apsToInclude = "All";
  area.coverageAreaChoice = 0;
  area.spectrumCoverageChoice = 0;
  area.graphSizeChoice = 1;
  checkGraph(area, survey);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // The merge and the graphs of the report program read with its reader;
  // `info` and the spectrum export with the survey program's.
  const std::optional<LoadedSurvey> report = load(bytes, SurveyFlavour::ReportProgram);
  const std::optional<LoadedSurvey> surveyProgram = load(bytes, SurveyFlavour::SurveyProgram);
  require(report.has_value() == surveyProgram.has_value(), "one program's reader refused what the other read");
  if (!report) return 0;
  const Survey& survey = surveyProgram->survey;
  if (survey.accessPoints.size() > kLargestConsumed || survey.points.size() > kLargestConsumed) return 0;

  checkSummary(survey, report->survey);
  checkSpectrumExport(survey);
  checkMergeWithItself(report->survey);
  // Drawing a graph and merging through files (which syncs its output to
  // disk) each take longer than everything else together, whatever the
  // picture's size; they run for one input in kSlowShare, chosen by its
  // bytes so that a saved input replays the same way.
  const std::size_t hash = std::hash<std::string_view>{}(bytes);
  const bool slow = hash % kSlowShare == 0;
  const bool forceUnique = report->survey.accessPoints.size() <= kLargestUniqueMerge && (hash / kSlowShare) % 2 == 1;
  checkMerge(bytes, report->survey, report->truncation.has_value(), forceUnique, slow);
  if (slow) checkGraphs(report->survey);
  return 0;
}
