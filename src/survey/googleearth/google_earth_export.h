#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "common/progress.h"
#include "common/result.h"
#include "common/survey.h"
#include "survey/googleearth/export_options.h"
#include "survey/googleearth/kml_document.h"

namespace corvanta {

// Builds the KML document of a survey; buildGoogleEarthDocument in the
// program, anything with its signature in tests.
using GoogleEarthDocumentBuilder = std::function<Result<KmlDocument, std::string>(
    const Survey&, const GoogleEarthExportOptions&, const KmlExportContext&)>;

struct GoogleEarthExportRequest {
  const Survey* survey = nullptr;  // must be set; borrowed for the call
  GoogleEarthExportOptions options;
  DisplayUnit unit = DisplayUnit::Feet;
  std::string temporaryDirectory;  // the temporary KML and the pictures; empty: temporaryDirectory()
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
  Progress* progress = nullptr;  // may be null
};

enum class GoogleEarthExportStatus { Exported, Cancelled, Failed };

struct GoogleEarthExportOutcome {
  GoogleEarthExportStatus status = GoogleEarthExportStatus::Failed;
  // For a failure, the user's message ("Error writing to output file.").
  std::string message;
  // For a failure, what went wrong underneath (a system reason), or empty.
  std::string reason;
  // Exported and the user asked to see the result ("GEViewFile"): the
  // windows program opens the file with the system's viewer.
  bool viewRequested = false;
  std::size_t kmlBytes = 0;  // length of the document text, 0 when none was built
};

// Exports a survey as a Google Earth file at `outputPath`:
//   1. a new temporary file "CVtmp<n>.kml" in the temporary directory
//      (failure: "Couldn't create a temporary file.");
//   2. progress text "Exporting Google Earth File..."; the builder, given
//      the request's unit, temporary directory and progress and the
//      options' icon host, sets the range and writes its contour pictures
//      into the temporary directory;
//   3. the document text is saved to the temporary file;
//   4. unless the user cancelled: every icon the document refers to must be
//      a file in the data folder (failure: missingIconMessage() of the first
//      that is not); "Creating KMZ file" and a step, the archive of
//      kmzEntries() written to the output (failure: "Error writing to
//      output file."; a cancel while it is packed is looked for before each
//      entry and before the archive replaces the output), then "Done" and a
//      step.
// The output is replaced atomically: a cancel or a failure never leaves a
// partial archive under the output's name and never removes an existing
// file there. The temporary KML and every picture the builder lists are
// removed in every case; a builder that fails removes its own pictures, as
// buildGoogleEarthDocument does.
// The failure when a product icon is not at `path` in the data folder.
std::string missingIconMessage(const std::string& path);

GoogleEarthExportOutcome exportGoogleEarth(const std::string& outputPath, const GoogleEarthDocumentBuilder& builder,
                                           const GoogleEarthExportRequest& request);

}  // namespace corvanta
