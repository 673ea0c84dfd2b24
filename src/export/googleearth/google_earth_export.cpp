#include "export/googleearth/google_earth_export.h"

#include <ctime>
#include <filesystem>
#include <optional>
#include <utility>

#include "graphs/contour_picture.h"
#include "export/googleearth/kmz_package.h"
#include "export/googleearth/tents.h"

namespace corvanta {
namespace {

const std::string kCannotWriteOutput(kKmlCannotWriteOutput);

GoogleEarthExportOutcome stopped(Status status, std::string reason = {}, std::size_t kmlBytes = 0) {
  GoogleEarthExportOutcome outcome;
  outcome.status = std::move(status);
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
                                           const GoogleEarthExportRequest& request, Job& job) {
  const Survey& survey = *request.survey;
  const int steps = googleEarthProgressSteps(survey, request.options);
  job.setSteps(steps);
  job.setText("Exporting Google Earth File...");
  KmlExportContext context;
  context.unit = request.unit;
  context.outputPath = outputPath;
  context.iconHost = request.options.iconHost;

  // The archive is made in a temporary file beside the output and replaces
  // it only when complete; whatever ends the export early (a return below)
  // removes that file and leaves the output as it was.
  auto made = KmzPackageWriter::create(outputPath);
  if (!made) return stopped(Status::outputFailed(kCannotWriteOutput, outputPath), made.error());
  KmzPackageWriter& package = *made.value();
  // Entries made here are dated when the archive is begun.
  const std::time_t created = std::time(nullptr);

  // The document streams into its entry, which comes first, as it is built.
  auto opened = package.archive().openEntry(kKmzDocumentEntry, created);
  if (!opened) return stopped(Status::outputFailed(kCannotWriteOutput, outputPath), opened.error());
  ZipEntryWriter& kml = *opened.value();
  Job building = job.part(steps - 2);
  auto built = builder(request.survey, request.options, context, kml, building);
  // A document cut short counts as none.
  if (kml.failed()) return stopped(Status::outputFailed(kCannotWriteOutput, outputPath), kml.error());
  if (!built) return stopped(built.error());
  const std::size_t kmlBytes = static_cast<std::size_t>(kml.size());
  if (auto failure = kml.close()) {
    return stopped(Status::outputFailed(kCannotWriteOutput, outputPath), *failure, kmlBytes);
  }
  KmlDocument& document = built.value();
  if (job.cancelled()) return stopped(Status::cancel(), {}, kmlBytes);

  // The product's icons, from the data folder, under the names the document
  // refers to them by. A missing one would leave the viewer without it: the
  // export stops and names it instead.
  std::vector<KmzEntry> icons;
  const std::filesystem::path dataFolder = request.dataDirectory.empty() ? "." : request.dataDirectory;
  for (const std::string& icon : document.icons) {
    const std::string path = (dataFolder / icon).string();
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
      return stopped(Status::outputFailed(missingIconMessage(path), outputPath), {}, kmlBytes);
    }
    icons.push_back(kmzFileEntry(path, icon));
  }

  job.setText("Creating KMZ file");
  job.step();
  std::vector<KmzEntry> pictures;
  for (KmlPicture& picture : document.pictures) {
    pictures.push_back(kmzMemoryEntry(std::move(picture.name), std::move(picture.png)));
  }
  document.pictures.clear();
  std::optional<KmzEntry> mapImage;
  // The map image is packed exactly when the document lays it on the globe.
  const std::string& surveyImage = survey.calibration.image;
  if (request.options.includeImageMap && canOverlayMap(survey.calibration)) {
    const std::string& file = request.mapImageFile.empty() ? surveyImage : request.mapImageFile;
    mapImage = kmzFileEntry(file, kmzEntryName(surveyImage));
  }
  // Everything after the document, in the order of kmzEntries().
  std::vector<KmzEntry> rest = kmzEntries({}, pictures, mapImage, icons);
  rest.erase(rest.begin());
  pictures.clear();
  const auto cancelledNow = [&job] { return job.cancelled(); };
  std::optional<std::string> failure = package.add(rest, created, cancelledNow);
  if (!failure) failure = package.commit(cancelledNow);
  if (failure) {
    if (*failure == kKmzPackageCancelled) return stopped(Status::cancel(), {}, kmlBytes);
    return stopped(Status::outputFailed(kCannotWriteOutput, outputPath), *failure, kmlBytes);
  }
  job.setText("Done");
  job.step();

  GoogleEarthExportOutcome outcome;
  outcome.kmlBytes = kmlBytes;
  outcome.viewRequested = request.options.viewFile;
  return outcome;
}

}  // namespace corvanta
