#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/graph_options.h"
#include "common/byte_stream.h"
#include "common/job.h"
#include "common/result.h"
#include "common/survey.h"
#include "export/googleearth/export_options.h"

namespace corvanta {

// The KML document of the Google Earth export: the collected data points as
// icons with balloon tables, the coverage of each access point or group as
// 3D tents, contour-map overlays and grid-point labels, estimated
// access-point locations, the spectrum analyzer's interference in the same
// forms, and optionally the survey map as a ground overlay. The document's
// text is written into a byte sink as it is built (the open entry of the
// KMZ archive, or a text in memory); its contour pictures are encoded as PNG
// in memory as they are drawn. Packing them into the archive is the
// caller's.

// What the export needs besides the survey and the options.
struct KmlExportContext {
  DisplayUnit unit = DisplayUnit::Feet;   // the user's unit for texts ("ft" / "m")
  std::string outputPath;                 // the Document name when the survey has no map image
  // The web address that serves the product's icons: the document refers to
  // iconHost + "/" + kDataPointIcon and so on ("https://www.example.com/ge/dpicon.png").
  // Empty (the default): it refers to the icons by their relative names
  // (kDataPointIcon, "ge/dpicon.png"), which Google Earth resolves inside the
  // KMZ archive beside the document, and lists them in KmlDocument::icons
  // for packing.
  std::string iconHost;
};

// A contour picture of the document: the name the document refers to it by
// ("CVtmp0.png", "CVtmp1.png", ... in the order drawn) and its PNG bytes
// (compression level kContourPicturePngCompression), to be packed as they are.
struct KmlPicture {
  std::string name;
  std::string png;
};

// What was built besides the text, which went to the sink.
struct KmlDocument {
  std::size_t textLength = 0;             // bytes of KML written (UTF-8, with its XML declaration)
  std::vector<KmlPicture> pictures;       // contour pictures, in the order drawn
  std::vector<std::string> icons;         // the product's icons it refers to by relative name, to be packed
                                          // under that name (each once, in order of first use); none when an
                                          // icon host serves them
};

// The product's icons: their names inside the KMZ archive, which are also
// their paths below the program's data folder and below an icon host. They
// are drawn by scripts/make-ge-icons. The grid points' icon comes from
// Google Earth's own public icon set instead.
inline constexpr std::string_view kDataPointIcon = "ge/dpicon.png";               // 32 x 32
inline constexpr std::string_view kAccessPointIcon = "ge/GE-AP.png";              // 64 x 64
inline constexpr std::string_view kAccessPointHighlightIcon = "ge/GE-AP-HiLite.png";  // 64 x 64
inline constexpr std::string_view kLogoIcon = "ge/corvanta.png";                  // 200 x 44, the screen overlay
inline constexpr std::array<std::string_view, 4> kProductIcons = {kDataPointIcon, kAccessPointIcon,
                                                                  kAccessPointHighlightIcon, kLogoIcon};

// The XML namespace of the document (KML 2.1).
inline constexpr std::string_view kKmlNamespace = "http://earth.google.com/kml/2.1";

// The refusal of a survey whose map is not tied to the globe.
inline constexpr std::string_view kNoGeoReferenceMessage =
    "The survey has no geo-reference, so it cannot be placed on the globe. Set the latitude and longitude of a "
    "point of the map first (or collect with a GPS receiver), then export again.";

// The refusal of a geo-reference whose latitude or longitude is not a
// position on the globe (for example a damaged survey file).
inline constexpr std::string_view kBadGeoReferenceMessage =
    "The survey's geo-reference is not valid: its latitude must lie between -90 and 90 degrees, its longitude "
    "between -180 and 180 degrees, and its map point must be set.";

// The number of progress steps of a whole export of `survey` with
// `options`, the two steps of packaging included: 2, plus (when the Wi-Fi
// coverage folder is written) one per access-point line with "Each AP", one
// per SSID group with "APs Grouped by SSID" and one with "All Combined",
// plus (when the spectrum folder is written) one per channel set and, with
// spectrum data points, one per 5000 of them and one more.
int googleEarthProgressSteps(const Survey& survey, const GoogleEarthExportOptions& options);

// The failure when the sink of the document fails (OutputFailed, the output
// path of the context as subject).
inline constexpr std::string_view kKmlCannotWriteOutput = "Error writing to output file.";

// Builds the document from a snapshot of the survey, writing its text into
// `kml` as it goes; it writes no file of its own. The text in `kml` is whole
// only when the build succeeds.
// The job is divided into googleEarthProgressSteps() - 2 steps (the export
// takes the other two while packaging): one per graph set, channel set and
// 5000 spectrum data points, each set's step filled as its grids are
// approximated and its data points written. A text ending in the size text
// is shown at each of them. A cancel is looked for inside every loop (graph
// sets, channel sets, data points, grid points, access-point locations and
// the approximations' levels) and ends the build with a Status of kind
// Cancelled.
//
// Fails with kNoGeoReferenceMessage or kBadGeoReferenceMessage (kind
// InputRefused) when the survey cannot be placed on the globe, with the
// coverage engine's message when a grid cannot be made (InputRefused), or
// with the reason a picture or the document could not be made (Internal),
// or with kKmlCannotWriteOutput (OutputFailed) as soon as `kml` fails, which
// ends the build as a cancel would.
Result<KmlDocument, Status> buildGoogleEarthDocument(std::shared_ptr<const Survey> survey,
                                                     const GoogleEarthExportOptions& options,
                                                     const KmlExportContext& context, ByteSink& kml, Job& job);

}  // namespace corvanta
