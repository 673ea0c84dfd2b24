#include "export/googleearth/google_earth_export.h"

#include <ctime>
#include <filesystem>
#include <optional>
#include <utility>

#include "imaging/png_codec.h"
#include "graphs/contour_picture.h"
#include "export/googleearth/kmz_package.h"
#include "export/googleearth/tents.h"

namespace corvanta {
namespace {

constexpr const char* kCannotWriteOutput = "Error writing to output file.";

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
  Job building = job.part(steps - 2);
  auto built = builder(request.survey, request.options, context, building);
  if (!built) return stopped(built.error());
  KmlDocument& document = built.value();
  const std::size_t kmlBytes = document.text.size();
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
  for (const KmlPicture& picture : document.pictures) {
    if (job.cancelled()) return stopped(Status::cancel(), {}, kmlBytes);
    auto png = encodePng(picture.image, kContourPicturePngCompression);
    if (!png) {
      return stopped(Status::outputFailed(kCannotWriteOutput, outputPath), picture.name + ": " + png.error(),
                     kmlBytes);
    }
    pictures.push_back(kmzMemoryEntry(picture.name, std::move(png.value().bytes)));
  }
  std::optional<KmzEntry> mapImage;
  // The map image is packed exactly when the document lays it on the globe.
  const std::string& surveyImage = survey.calibration.image;
  if (request.options.includeImageMap && canOverlayMap(survey.calibration)) {
    const std::string& file = request.mapImageFile.empty() ? surveyImage : request.mapImageFile;
    mapImage = kmzFileEntry(file, kmzEntryName(surveyImage));
  }
  const auto cancelledNow = [&job] { return job.cancelled(); };
  if (auto failure = writeKmzPackage(outputPath, kmzEntries(std::move(document.text), pictures, mapImage, icons), cancelledNow,
                                     std::time(nullptr))) {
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
