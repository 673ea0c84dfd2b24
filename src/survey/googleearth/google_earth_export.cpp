/*
 * Exports a survey as a KMZ file. The supplied builder produces the KML text, which is written to
 * a numbered temporary file. Every icon the document names is then checked for in the data folder.
 * The KML, its pictures, the optional map image and the icons are packed into the output by
 * writeKmzPackage. Every temporary path, including the pictures the builder made, goes into
 * TemporaryFiles, so each return removes them. A cancellation, whether seen after the KML is
 * written or during packing, returns a Cancelled status with no message.
 */
#include "survey/googleearth/google_earth_export.h"

#include <unistd.h>

#include <filesystem>
#include <optional>

#include "common/byte_stream.h"
#include "common/numbered_file.h"
#include "survey/googleearth/kmz_package.h"
#include "survey/googleearth/tents.h"

namespace corvanta {
namespace {

constexpr const char* kNoTemporaryFile = "Couldn't create a temporary file.";
constexpr const char* kCannotWriteOutput = "Error writing to output file.";

// The export's temporary files, removed when the export ends however it
// ends. Errors are ignored: a file that is already gone is no loss.
class TemporaryFiles {
 public:
  TemporaryFiles() = default;
  TemporaryFiles(const TemporaryFiles&) = delete;
  TemporaryFiles& operator=(const TemporaryFiles&) = delete;
  ~TemporaryFiles() {
    for (const std::string& path : paths_) ::unlink(path.c_str());
  }
  void add(const std::string& path) { paths_.push_back(path); }

 private:
  std::vector<std::string> paths_;
};

// The message is the text for the user and the reason is the detail. Once the document is built,
// failures pass its size so kmlBytes is still reported.
GoogleEarthExportOutcome failed(std::string message, std::string reason, std::size_t kmlBytes = 0) {
  GoogleEarthExportOutcome outcome;
  outcome.message = std::move(message);
  outcome.reason = std::move(reason);
  outcome.kmlBytes = kmlBytes;
  return outcome;
}

}  // namespace

std::string missingIconMessage(const std::string& path) {
  return "The Google Earth icon \"" + path +
         "\" is missing, so the file cannot be made. Reinstall the program, or set GEIconHost to a web address "
         "that serves the icons.";
}

GoogleEarthExportOutcome exportGoogleEarth(const std::string& outputPath, const GoogleEarthDocumentBuilder& builder,
                                           const GoogleEarthExportRequest& request) {
  Progress silent;
  // Without a caller's progress, a local one stands in, so later calls need no null checks. It
  // lives until the function returns.
  Progress& progress = request.progress != nullptr ? *request.progress : silent;
  const std::string temporaryFolder =
      request.temporaryDirectory.empty() ? temporaryDirectory() : request.temporaryDirectory;

  TemporaryFiles temporaryFiles;
  // The file is registered before the builder runs, so a failed build still removes it.
  const auto kmlPath = makeNumberedFile(temporaryFolder, "CVtmp", ".kml");
  if (!kmlPath) return failed(kNoTemporaryFile, "no new file can be made in \"" + temporaryFolder + "\"");
  temporaryFiles.add(*kmlPath);

  progress.setText("Exporting Google Earth File...");
  KmlExportContext context;
  context.unit = request.unit;
  context.temporaryDirectory = temporaryFolder;
  context.outputPath = outputPath;
  context.iconHost = request.options.iconHost;
  context.progress = &progress;
  auto built = builder(*request.survey, request.options, context);
  if (!built) return failed(built.error(), {});
  const KmlDocument& document = built.value();
  // The builder's pictures are packed from these paths and removed afterwards with the KML.
  for (const std::string& picture : document.pictures) temporaryFiles.add(picture);

  std::string reason;
  const auto kmlFile = FileByteSink::open(*kmlPath, reason);
  if (!kmlFile) return failed(kNoTemporaryFile, "\"" + *kmlPath + "\": " + reason, document.text.size());
  kmlFile->write(document.text);
  if (!kmlFile->close()) return failed(kNoTemporaryFile, "cannot write \"" + *kmlPath + "\"", document.text.size());

  GoogleEarthExportOutcome outcome;
  outcome.kmlBytes = document.text.size();
  // Cancellation is checked only after the KML is written. It can come from the builder's own flag
  // or from the progress object, and the outcome keeps kmlBytes.
  if (document.cancelled || progress.cancelled()) {
    outcome.status = GoogleEarthExportStatus::Cancelled;
    return outcome;
  }

  // The product's icons, from the data folder, under the names the document
  // refers to them by. A missing one would leave the viewer without it: the
  // export stops and names it instead.
  std::vector<KmzEntry> icons;
  // An empty data directory means the current directory.
  const std::filesystem::path dataFolder = request.dataDirectory.empty() ? "." : request.dataDirectory;
  for (const std::string& icon : document.icons) {
    const std::string path = (dataFolder / icon).string();
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
      return failed(missingIconMessage(path), {}, document.text.size());
    }
    icons.push_back({path, icon});
  }

  progress.setText("Creating KMZ file");
  progress.step();
  std::optional<KmzEntry> mapImage;
  // The map image is packed exactly when the document lays it on the globe.
  const std::string& surveyImage = request.survey->calibration.image;
  if (request.options.includeImageMap && canOverlayMap(request.survey->calibration)) {
    // The entry name always comes from the survey's image name, while its content may come from
    // request.mapImageFile.
    mapImage = KmzEntry{request.mapImageFile.empty() ? surveyImage : request.mapImageFile, kmzEntryName(surveyImage)};
  }
  const auto cancelledNow = [&progress] { return progress.cancelled(); };
  // writeKmzPackage returns nothing on success, or a message otherwise. It polls cancelledNow
  // while packing and reports a cancel as kKmzPackageCancelled, which becomes a status rather than
  // an error.
  if (auto failure = writeKmzPackage(outputPath, kmzEntries(*kmlPath, document.pictures, mapImage, icons), cancelledNow)) {
    if (*failure == kKmzPackageCancelled) {
      outcome.status = GoogleEarthExportStatus::Cancelled;
      return outcome;
    }
    return failed(kCannotWriteOutput, *failure, document.text.size());
  }
  progress.setText("Done");
  progress.step();

  outcome.status = GoogleEarthExportStatus::Exported;
  // Only the request to view is passed back; this function opens no viewer.
  outcome.viewRequested = request.options.viewFile;
  return outcome;
}

}  // namespace corvanta
