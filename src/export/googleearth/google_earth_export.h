#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/job.h"
#include "common/result.h"
#include "common/survey.h"
#include "export/googleearth/export_options.h"
#include "export/googleearth/kml_document.h"

namespace corvanta {

// Builds the KML document of a survey, writing its text into the sink;
// buildGoogleEarthDocument in the program, anything with its signature in
// tests.
using GoogleEarthDocumentBuilder = std::function<Result<KmlDocument, Status>(
    std::shared_ptr<const Survey>, const GoogleEarthExportOptions&, const KmlExportContext&, ByteSink&, Job&)>;

struct GoogleEarthExportRequest {
  // The snapshot of the survey to export; must be set. Nothing the export
  // reads can change under it, so it may run on any thread.
  std::shared_ptr<const Survey> survey;
  GoogleEarthExportOptions options;
  DisplayUnit unit = DisplayUnit::Feet;
  // The map image file to pack when options.includeImageMap is on and the
  // document lays the map on the globe (canOverlayMap); empty: the survey's
  // map image path as it stands. The front end resolves a path relative to
  // the survey file. It is packed under kmzEntryName() of the survey's map
  // image path, the name the document refers to.
  std::string mapImageFile;
  // The program's data folder, where the product's icons lie under the
  // names the document refers to them by (kProductIcons: "ge/dpicon.png"
  // ...). They are packed unless options.iconHost serves them. Empty: the
  // current folder.
  std::string dataDirectory;
};

struct GoogleEarthExportOutcome {
  // How the export ended. A failure's message is the user's: the builder's
  // (InputRefused for a survey that cannot be placed on the globe or
  // graphed, with no subject: the survey), missingIconMessage() or "Error
  // writing to output file." (OutputFailed, the output as subject).
  Status status;
  // For a failure, what went wrong underneath (a system reason), or empty.
  std::string reason;
  // Exported and the user asked to see the result ("GEViewFile"): the
  // windows program opens the file with the system's viewer.
  bool viewRequested = false;
  std::size_t kmlBytes = 0;  // length of the document text, 0 when none was built
};

// The failure when a product icon is not at `path` in the data folder.
std::string missingIconMessage(const std::string& path);

// Exports a survey as a Google Earth file at `outputPath`:
//   1. the text "Exporting Google Earth File..."; the archive is begun in a
//      temporary file beside the output (failure: "Error writing to output
//      file."), and its first entry, "CorvantaReport.kml", opened;
//   2. the builder, given the request's unit and the options' icon host,
//      writes the document into that entry as it builds it, and draws its
//      contour pictures as PNG in memory, as its part of the job (all of the
//      job's googleEarthProgressSteps() but the last two); a failure to
//      write the entry is "Error writing to output file.";
//   3. unless it failed or was cancelled: every icon the document refers to
//      must be a file in the data folder (failure: missingIconMessage() of
//      the first that is not); "Creating KMZ file" and a step; the pictures
//      (compression level kContourPicturePngCompression) are packed under
//      their names, then the map image and the icons from their files
//      (failure: "Error writing to output file."; a cancel while they are
//      packed is looked for before each entry, between blocks and before the
//      archive replaces the output); the archive replaces the output, then
//      "Done" and a step.
// The output is replaced atomically and only at the very end, so a cancel
// or a failure at any point never leaves a partial archive under the
// output's name, never removes an existing file there and leaves no
// temporary file.
GoogleEarthExportOutcome exportGoogleEarth(const std::string& outputPath, const GoogleEarthDocumentBuilder& builder,
                                           const GoogleEarthExportRequest& request, Job& job);

}  // namespace corvanta
