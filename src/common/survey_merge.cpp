/*
 * Merges survey files into one, reading each with the report program's reader. The data point
 * lines of the main survey, and then of each merge survey, go to a temporary file as soon as that
 * survey is read. mergeSurveyInto folds each merge survey's access points and markers into the
 * main survey held in memory. When every input is in, the merged header and markers go to an
 * atomic output, the temporary lines are copied after them, and the output is committed.
 * FileRemover ties the temporary file's life to the merge call.
 */
#include "common/survey_merge.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>

#include "common/atomic_file.h"
#include "common/byte_stream.h"
#include "common/numbered_file.h"
#include "common/survey_file.h"
#include "common/text_helpers.h"

namespace corvanta {
namespace {

// Size of the stack buffer that copies the temporary file into the output.
constexpr std::size_t kCopyBlockSize = 16384;

// A first snprintf on a null buffer measures the text, and a second one fills a string of that
// length; the extra byte given to the second call holds its terminator.
template <typename... Args>
std::string format(const char* pattern, Args... args) {
  const int length = std::snprintf(nullptr, 0, pattern, args...);
  std::string text(static_cast<std::size_t>(length), '\0');
  std::snprintf(text.data(), text.size() + 1, pattern, args...);
  return text;
}

// Where the image's upper-left corner lies. A survey whose image was never
// placed shows it centred on the origin once it is loaded.
WorldPoint imagePlacement(const MapCalibration& calibration) {
  if (calibration.xUpperLeft != kUnsetCoordinate && calibration.yUpperLeft != kUnsetCoordinate) {
    return {calibration.xUpperLeft, calibration.yUpperLeft};
  }
  // An unplaced image goes half its width left and half its height up; a 20000 by 10000 mm image
  // gives (-10000, 5000).
  return {-calibration.widthMm / 2, calibration.heightMm / 2};
}

// Adds in 64 bits and clamps to the int32 range, so a shift never wraps: 2147483000 moved by 1000
// gives 2147483647.
std::int32_t shifted(std::int32_t value, std::int64_t offset) {
  const std::int64_t moved = static_cast<std::int64_t>(value) + offset;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(moved, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

WorldPoint shifted(WorldPoint point, std::int64_t dx, std::int64_t dy) { return {shifted(point.x, dx), shifted(point.y, dy)}; }

// A linear search, run once for each candidate key that makeKeyUnique tries.
bool keyTaken(const std::string& key, const std::vector<AccessPoint>& table) {
  return std::any_of(table.begin(), table.end(), [&](const AccessPoint& entry) { return entry.key == key; });
}

// Removes a file when it goes out of scope.
class FileRemover {
 public:
  explicit FileRemover(std::string path) : path_(std::move(path)) {}
  FileRemover(const FileRemover&) = delete;
  FileRemover& operator=(const FileRemover&) = delete;
  // The result of std::remove is ignored, so a file that is already gone raises no error.
  ~FileRemover() { std::remove(path_.c_str()); }

 private:
  std::string path_;
};

// Reads a survey with the report program's reader; on failure the status
// says why in the user's words. A file cut short is noted in `truncated`.
Status loadSurvey(const std::string& path, Survey& survey, std::vector<TruncatedMergeInput>& truncated, Job& job) {
  SurveyReadResult result = readSurveyFile(path, SurveyFlavour::ReportProgram, job);
  if (const SurveyReadError* error = result.errorIf()) {
    switch (error->kind) {
      case SurveyReadError::Kind::Cancelled:
        return Status::cancel();
      // A file that cannot be opened gets a fixed message naming its path; read and format errors
      // pass on the reader's own message.
      case SurveyReadError::Kind::Open:
        return Status::inputRefused(format("The survey file '%s' could not be loaded.", path.c_str()), path);
      case SurveyReadError::Kind::Read:
      case SurveyReadError::Kind::Format:
        break;
    }
    return Status::inputRefused(error->message, path);
  }
  LoadedSurvey& loaded = result.value();
  // A cut-short file is still merged, and its truncation is kept for the caller's warnings.
  if (loaded.truncation) truncated.push_back({path, std::move(*loaded.truncation)});
  survey = std::move(loaded.survey);
  return Status::success();
}

}  // namespace

std::string makeKeyUnique(const std::string& key, const std::vector<AccessPoint>& table) {
  // Capital letters G to Z, then small letters g to z: never a hex digit.
  static constexpr char kAlphabet[] = "GHIJKLMNOPQRSTUVWXYZghijklmnopqrstuvwxyz";
  constexpr int kLetters = 40;
  std::string candidate = key;
  // The first letter is attempt / 40 and the second attempt % 40. With 001122334455 taken, attempt
  // 0 tries GG1122334455, attempt 1 GH1122334455 and attempt 40 HG1122334455. A key shorter than
  // two characters is replaced whole by the pair.
  for (int attempt = 0; attempt < kLetters * kLetters && keyTaken(candidate, table); ++attempt) {
    candidate = std::string{kAlphabet[attempt / kLetters], kAlphabet[attempt % kLetters]} +
                key.substr(std::min<std::size_t>(2, key.size()));
  }
  return candidate;
}

// The comparison ignores case: floor.CVS is kept, and floor2 becomes floor2.cvs.
std::string withSurveyExtension(const std::string& path) {
  const std::string extension = ".cvs";
  if (path.size() >= extension.size() &&
      equalsIgnoreCase(std::string_view(path).substr(path.size() - extension.size()), extension)) {
    return path;
  }
  return path + extension;
}

void mergeSurveyInto(Survey& main, Survey& other, bool forceUnique) {
  const WorldPoint mainPlacement = imagePlacement(main.calibration);
  const WorldPoint otherPlacement = imagePlacement(other.calibration);
  // dx and dy move the merge survey onto the main survey's placement. A main corner at (-10000,
  // 5000) and another at (-9000, 5000) give dx = -1000 and dy = 0. Working in 64 bits keeps the
  // difference from overflowing.
  const std::int64_t dx = static_cast<std::int64_t>(mainPlacement.x) - otherPlacement.x;
  const std::int64_t dy = static_cast<std::int64_t>(mainPlacement.y) - otherPlacement.y;

  // The access-point table: each entry maps to an equal key of the main
  // table, or becomes a new entry with a location that has no place yet.
  std::vector<std::int32_t> translation(other.accessPoints.size());
  for (std::size_t index = 0; index < other.accessPoints.size(); ++index) {
    AccessPoint entry = other.accessPoints[index];
    if (!forceUnique) {
      const auto match = std::find_if(main.accessPoints.begin(), main.accessPoints.end(),
                                      [&](const AccessPoint& candidate) { return candidate.key == entry.key; });
      if (match != main.accessPoints.end()) {
        // The first main entry with an equal key takes over this entry's number; nothing is added
        // to the table.
        translation[index] = static_cast<std::int32_t>(match - main.accessPoints.begin());
        continue;
      }
    } else {
      // makeKeyUnique returns a key unchanged when the main table does not hold it yet, so only a
      // clashing key is renamed.
      entry.key = makeKeyUnique(entry.key, main.accessPoints);
    }
    main.accessPoints.push_back(std::move(entry));
    const auto newNumber = static_cast<std::int32_t>(main.accessPoints.size() - 1);
    translation[index] = newNumber;
    // The new entry gets a numberless location. The location loop below finds it by AP number and
    // fills it in when the merge survey places that access point.
    main.apLocations.append(MapMarker{kUnsetMarkerNumber, {0, 0}, "", newNumber});
  }
  // AP numbers outside the merge survey's table stay as they are.
  auto translate = [&](std::int32_t apNumber) {
    return apNumber >= 0 && static_cast<std::size_t>(apNumber) < translation.size()
               ? translation[static_cast<std::size_t>(apNumber)]
               : apNumber;
  };

  // Reference points are appended, shifted, without being compared to the main survey's own.
  for (MapMarker marker : other.referencePoints.markers()) {
    marker.position = shifted(marker.position, dx, dy);
    main.referencePoints.append(std::move(marker));
  }

  for (MapMarker marker : other.apLocations.markers()) {
    // A numberless location holds no position, and its access point already has its main-table
    // entry from the table loop.
    if (marker.number == kUnsetMarkerNumber) continue;
    marker.position = shifted(marker.position, dx, dy);
    // A location tied to no access point is appended as it stands.
    if (marker.apNumber == -1) {
      main.apLocations.append(std::move(marker));
      continue;
    }
    marker.apNumber = translate(marker.apNumber);
    auto& locations = main.apLocations.markers();
    const auto place = std::find_if(locations.begin(), locations.end(),
                                    [&](const MapMarker& location) { return location.apNumber == marker.apNumber; });
    // The first main location of that access point takes this name, number and position, so a
    // placement from a later file replaces an earlier one.
    if (place != locations.end()) {
      place->name = std::move(marker.name);
      place->number = marker.number;
      place->position = marker.position;
    } else {
      // The main survey has no location for that access point: keep this one.
      main.apLocations.append(std::move(marker));
    }
  }

  for (DataPoint& point : other.points) {
    // Only data points are shifted and translated; segment-end points keep their values as read.
    if (!point.isData()) continue;
    point.position = shifted(point.position, dx, dy);
    point.associatedAp = translate(point.associatedAp);
    for (ApReading& reading : point.readings) reading.apNumber = translate(reading.apNumber);
  }
}

SurveyMergeOutcome mergeSurveyFiles(const SurveyMergeRequest& request, Job& job) {
  std::vector<TruncatedMergeInput> truncated;
  // stopped moves the truncation list into the outcome, so every early return still reports the
  // inputs read so far.
  const auto stopped = [&truncated](Status status) {
    return SurveyMergeOutcome{std::move(status), {}, std::move(truncated)};
  };
  const auto refused = [&stopped](std::string message, std::string subject) {
    return stopped(Status::inputRefused(std::move(message), std::move(subject)));
  };
  const auto outputFailed = [&stopped](std::string message, std::string subject) {
    return stopped(Status::outputFailed(std::move(message), std::move(subject)));
  };
  // An empty merge list is refused before any file is made; its subject is empty.
  if (request.mergePaths.empty()) return refused("A main file and at least one merge file must be supplied.", {});
  job.setText("Merging Survey Files...");
  // The steps are the temporary file, the main survey's reading and its written lines, one reading
  // and one step for each merge file, and the commit. Two merge files give 8.
  job.setSteps(2 * static_cast<int>(request.mergePaths.size()) + 4);

  const auto temporaryPath = makeNumberedFile(request.temporaryDirectory, "CVSS", ".tmp");
  const std::string cannotCreateTemporary =
      format("A temporary file could not be created in \"%s\".  Make sure the directory exists and that there "
             "aren't too many temporary files in it already.",
             request.temporaryDirectory.c_str());
  if (!temporaryPath) return outputFailed(cannotCreateTemporary, request.temporaryDirectory);
  // It is declared before pointLines, so on every return the sink is destroyed first and the file
  // removed after it.
  const FileRemover removeTemporary(*temporaryPath);
  std::string reason;
  const auto pointLines = FileByteSink::open(*temporaryPath, reason);
  if (!pointLines) return outputFailed(cannotCreateTemporary, request.temporaryDirectory);
  const std::string cannotWriteTemporary =
      format("The temporary file \"%s\" could not be written.", temporaryPath->c_str());
  job.step();

  Survey main;
  {
    Job reading = job.part();
    if (Status status = loadSurvey(request.mainPath, main, truncated, reading); !status.ok()) {
      return stopped(std::move(status));
    }
  }
  if (job.cancelled()) return stopped(Status::cancel());
  // Each survey's points form segments of their own in the merged file.
  main.closeLastSegment();
  writeSurveyPointLines(main, *pointLines);
  // Dropping the main survey's points keeps only one survey's points in memory at a time, besides
  // the main header, table and markers.
  main.points = {};  // written; only the header and markers are still needed
  job.step();

  for (const std::string& path : request.mergePaths) {
    if (job.cancelled()) return stopped(Status::cancel());
    Survey other;
    {
      Job reading = job.part();
      if (Status status = loadSurvey(path, other, truncated, reading); !status.ok()) return stopped(std::move(status));
    }
    // The image names are compared ignoring case, and the sizes in millimetres must match exactly.
    // A mismatch stops the merge before any of this file's lines are written.
    if (!equalsIgnoreCase(other.calibration.image, main.calibration.image)) {
      return refused(format("Cannot merge survey file \"%s\".  This survey file uses a different survey map image "
                            "than the Main Survey File.",
                            path.c_str()),
                     path);
    }
    if (other.calibration.widthMm != main.calibration.widthMm ||
        other.calibration.heightMm != main.calibration.heightMm) {
      return refused(format("Cannot merge survey file \"%s\".  This survey file uses a survey map image that has a "
                            "different size than the Main Survey File.",
                            path.c_str()),
                     path);
    }
    mergeSurveyInto(main, other, request.forceUnique);
    other.closeLastSegment();
    writeSurveyPointLines(other, *pointLines);
    // The temporary sink is checked for a write failure after each survey's lines.
    if (pointLines->failed()) return outputFailed(cannotWriteTemporary, *temporaryPath);
    job.step();
  }
  // writeSurveyPointLines adds no closing blank line, so the section's end is written here once,
  // after the last survey.
  pointLines->write("\n");  // the end of the data point section
  if (!pointLines->close()) return outputFailed(cannotWriteTemporary, *temporaryPath);

  if (job.cancelled()) return stopped(Status::cancel());
  const std::string cannotCreate = format("The output file \"%s\" could not be created.", request.outputPath.c_str());
  auto output = AtomicFileWriter::create(request.outputPath);
  if (!output) return outputFailed(cannotCreate, request.outputPath);
  // The report program's flavour writes the tree pane settings as their defaults.
  writeSurveyHeaderAndMarkers(main, *output.value(), SurveyFlavour::ReportProgram);
  {
    const auto lines = FileByteSource::open(*temporaryPath, reason);
    if (!lines) return outputFailed(cannotWriteTemporary, *temporaryPath);
    char block[kCopyBlockSize];
    // Copies until read returns 0; failed() then tells a read error apart from the end of the
    // file.
    while (const std::size_t count = lines->read(std::span<char>(block, sizeof block))) {
      output.value()->write(std::string_view(block, count));
    }
    if (lines->failed()) return outputFailed(cannotWriteTemporary, *temporaryPath);
  }
  // A cancel while the output was written still leaves it as it was.
  if (job.cancelled()) return stopped(Status::cancel());
  // commit returns an error text on failure, so any value means the output was not made.
  if (output.value()->commit()) return outputFailed(cannotCreate, request.outputPath);
  job.step();

  return {Status::success(),
          format("Successfully merged %d Survey Files into \"%s\".", static_cast<int>(request.mergePaths.size()) + 1,
                 request.outputPath.c_str()),
          std::move(truncated)};
}

}  // namespace corvanta
