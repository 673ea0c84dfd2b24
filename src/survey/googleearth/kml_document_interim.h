#pragma once

// Stand-in for kml_document.h and export_options.h while the KML document
// builder is written: the types the KMZ export exchanges with it, as agreed.
// Removed when the builder arrives.

#include <string>
#include <vector>

#include "analysis/graph_options.h"
#include "common/progress.h"
#include "common/result.h"
#include "common/survey.h"

namespace corvanta {

struct GoogleEarthExportOptions {
  bool includeImageMap = false;  // "GEIncludeImageMap"
  bool viewFile = true;          // "GEViewFile"
};

struct KmlExportContext {
  DisplayUnit unit = DisplayUnit::Feet;   // the user's unit for texts ("ft" / "m")
  std::string temporaryDirectory;         // contour pictures are written here ("CVtmp" numbered ".png")
  std::string outputPath;                 // the Document name when the survey has no map image
  std::string iconHost;                   // put before the product's icon paths; empty = paths as they are
  Progress* progress = nullptr;           // common/progress.h: texts, steps, cancellation; may be null
};

struct KmlDocument {
  std::string text;                       // the whole KML as saved, UTF-8, with its XML declaration
  std::vector<std::string> pictures;      // contour pictures written, in creation order
  bool cancelled = false;                 // the user cancelled; text may be partial
};

}  // namespace corvanta
