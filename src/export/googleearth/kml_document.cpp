#include "export/googleearth/kml_document.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <optional>

#include "analysis/coverage_engine.h"
#include "common/number_text.h"
#include "imaging/png_codec.h"
#include "spectrum/channel_table.h"
#include "spectrum/spectrum_statistics.h"
#include "graphs/contour_picture.h"
#include "export/googleearth/graph_list.h"
#include "export/googleearth/kml_text.h"
#include "export/googleearth/kml_tree.h"
#include "export/googleearth/tents.h"
#include "common/georeference.h"

namespace corvanta {
namespace {

// Spectrum data points per progress step.
constexpr std::size_t kSpectrumPointsPerStep = 5000;

// The export draws its contour pictures with the usual -80 / -60 dBm bands.
const ContourThresholds kExportThresholds{-80, -60};

constexpr const char* kGoogleIconHost = "http://maps.google.com";

constexpr const char* kScreenOverlayDescription =
    "Wi-Fi coverage, interference and data points of a site survey made with Corvanta Site Survey.";

// Descriptions are HTML: Google Earth shows them in balloons as web pages
// (the balloon styles below put them in as $[description]). Every text of
// the survey that joins a description (an SSID, an access point's key) goes
// through kmlHtmlText() first, so that it is shown as written and can never
// add markup or a script to a balloon. Names are plain text in KML and keep
// the survey's text as it is.
constexpr const char* kDatapointBalloon =
    "<b><font color=\"#CC0000\" size=\"+1\">$[name]</font></b><br/><br/>$[description]";
constexpr const char* kVerticeBalloon =
    "<b><font color=\"#ffff80\" size=\"+1\">$[name]</font></b><br/><br/>$[description]";

std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
  std::size_t position = 0;
  while ((position = text.find(from, position)) != std::string::npos) {
    text.replace(position, from.size(), to);
    position += to.size();
  }
  return text;
}

std::string macOf(std::string_view key) { return std::string(key.substr(0, key.find('/'))); }

std::string channelPartOf(std::string_view key) {
  const std::size_t slash = key.find('/');
  return slash == std::string_view::npos ? std::string() : std::string(key.substr(slash + 1));
}

bool usableReference(const GeoReference& reference) {
  return std::isfinite(reference.gpsLatitude) && std::isfinite(reference.gpsLongitude) &&
         std::fabs(reference.gpsLatitude) <= 90.0 && std::fabs(reference.gpsLongitude) <= 180.0 &&
         reference.gpsWorldX != kUnsetCoordinate && reference.gpsWorldY != kUnsetCoordinate;
}

// What the survey holds, worked out once.
struct SurveyContents {
  bool wifi = false;          // a Data point with Wi-Fi values
  bool spectrum = false;      // a Data point with the spectrum flag
  bool sweeps24 = false;      // a Data point with a 2.4 GHz sweep
  bool sweeps5 = false;
  std::size_t spectrumPoints = 0;
};

SurveyContents contentsOf(const Survey& survey) {
  SurveyContents contents;
  for (const DataPoint& point : survey.points) {
    if (!point.isData()) continue;
    contents.wifi = contents.wifi || point.hasWifi();
    if (point.hasSpectrum()) {
      contents.spectrum = true;
      ++contents.spectrumPoints;
    }
    contents.sweeps24 = contents.sweeps24 || point.sweep24;
    contents.sweeps5 = contents.sweeps5 || point.sweep5;
  }
  return contents;
}

bool writesWifi(const SurveyContents& contents, const GoogleEarthExportOptions& options) {
  return contents.wifi && options.anyWifiOption();
}

bool writesSpectrum(const SurveyContents& contents, const GoogleEarthExportOptions& options) {
  return contents.spectrum && options.anySpectrumOption();
}

// One spectrum graph set: every bin, or one channel of the table.
struct ChannelSet {
  std::string name;
  const ChannelRow* row = nullptr;   // null: all channels combined
};

std::vector<ChannelSet> channelSetsOf(const SurveyContents& contents, SpectrumChannelSets choice) {
  std::vector<ChannelSet> sets;
  if (choice == SpectrumChannelSets::Combined || choice == SpectrumChannelSets::Both) {
    sets.push_back(ChannelSet{"All Channels Combined", nullptr});
  }
  if (choice == SpectrumChannelSets::EachChannel || choice == SpectrumChannelSets::Both) {
    for (const ChannelRow& row : channelTable()) {
      if (isBand5Row(row) ? !contents.sweeps5 : !contents.sweeps24) continue;
      sets.push_back(ChannelSet{kmlFormat("Channel %d", row.channel), &row});
    }
  }
  return sets;
}

// Which grid a grid-point folder labels.
enum class GridKind { AccessPoint, WifiSet, Spectrum };

struct GridLabels {
  GridKind kind = GridKind::AccessPoint;
  int thresholdDbm = -99;
  std::int64_t apNumber = 0;        // AccessPoint
  std::string ssid;                 // AccessPoint
  std::string mac;                  // AccessPoint
  std::string setName;              // WifiSet: the SSID or "All APs Combined"
  const char* levelName = "Signal Strength";   // Wi-Fi: "Signal Strength" or "Noise Level"
  const ChannelRow* channel = nullptr;          // Spectrum; null for all channels combined
  const char* reduction = "Max";                // Spectrum: "Max" or "Ave"
  double lowGhz = 0.0;                          // Spectrum: the range the set covers
  double highGhz = 0.0;
};

// Why the writing stopped: a failure, or a cancel (Status of kind
// Cancelled). Nothing means it goes on.
using Stop = std::optional<Status>;

class DocumentWriter {
 public:
  DocumentWriter(std::shared_ptr<const Survey> survey, const GoogleEarthExportOptions& options,
                 const KmlExportContext& context, const GeoReference& reference, ByteSink& kml, Job& job)
      : survey_(*survey),
        options_(options),
        context_(context),
        reference_(reference),
        job_(job),
        contents_(contentsOf(*survey)),
        detail_(std::clamp(options.detailLevel, 1, 100)),
        unitText_(context.unit == DisplayUnit::Feet ? "ft" : "m"),
        engine_(survey, context.unit, altitudeScale(options.altitudeScale, survey->calibration)),
        kml_(kml),
        tree_(kml) {
    dataNumber_.assign(survey_.points.size(), -1);
    int next = 0;
    for (std::size_t i = 0; i < survey_.points.size(); ++i) {
      if (survey_.points[i].isData()) dataNumber_[i] = next++;
    }
  }

  // Writes the whole document; why it stopped when it could not be done or
  // was cancelled.
  Stop write();

  KmlDocument& document() { return document_; }

 private:
  // --- progress ---
  // Whether the job was cancelled or the document can no longer be written
  // (its sink failed); once it answers yes it stays so, and the loops end
  // where they stand.
  bool cancelledNow();
  void report(const std::string& text) { job_.setText(text); }

  // --- skeleton ---
  void writeStyles();
  void writeScreenOverlay();
  std::string productIcon(std::string_view icon);

  // --- Wi-Fi ---
  Stop writeWifiFolder();
  Stop writeGraphSet(const GraphList& list, const GraphLine& line, const std::string& ssid, Job& set);
  void writeAccessPointDataPoints(std::int32_t ap, const std::string& ssid, const GraphLine& line, Job& job);
  void writeSetDataPoints(const std::vector<std::int32_t>& set, Job& job);
  void writeLocationPlacemark(const CoverageGrid& grid, std::int64_t apNumber, const std::string& ssid,
                              std::string_view key);
  Result<CoverageGrid, Status> wifiGrid(const std::vector<std::int32_t>& set, WifiLevel level, Job& job);

  // --- spectrum ---
  Stop writeSpectrumFolder();
  void writeSpectrumDataPoints();
  Result<CoverageGrid, Status> spectrumGrid(const ChannelSet& set, Job& job);

  // --- shared ---
  Stop writeContour(const CoverageGrid& grid);
  void writeGridPoints(const CoverageGrid& grid, const GridLabels& labels);
  void writePointPlacemarkEnd(WorldPoint position);
  std::string positionCells(const GeoPoint& geo, double x, double y) const;

  const Survey& survey_;   // the engine's snapshot, which it keeps alive
  const GoogleEarthExportOptions& options_;
  const KmlExportContext& context_;
  const GeoReference& reference_;
  Job& job_;
  bool cancelled_ = false;
  const SurveyContents contents_;
  const int detail_;
  const char* unitText_;
  CoverageEngine engine_;
  std::vector<int> dataNumber_;   // per survey point: its number among the Data points, -1 for others
  std::optional<CoverageGrid> wifiLayout_;
  std::optional<CoverageGrid> spectrumLayout_;
  ByteSink& kml_;
  KmlTree tree_;
  KmlDocument document_;
};

bool DocumentWriter::cancelledNow() {
  cancelled_ = cancelled_ || job_.cancelled() || kml_.failed();
  return cancelled_;
}

// The status of a grid the engine could not make.
Status gridStatus(CoverageError error) {
  return error == CoverageError::Cancelled ? Status::cancel() : Status::inputRefused(coverageErrorMessage(error));
}

std::string DocumentWriter::productIcon(std::string_view icon) {
  if (context_.iconHost.empty()) {
    // Packed beside the document under this name.
    if (std::find(document_.icons.begin(), document_.icons.end(), icon) == document_.icons.end()) {
      document_.icons.emplace_back(icon);
    }
    return std::string(icon);
  }
  std::string_view host = context_.iconHost;
  while (!host.empty() && host.back() == '/') host.remove_suffix(1);
  return std::string(host) + "/" + std::string(icon);
}

Stop DocumentWriter::write() {
  tree_.addElement("kml");
  tree_.addAttribute("xmlns", kKmlNamespace);
  tree_.stepIn();
  tree_.addElement("Document");
  tree_.stepIn();
  tree_.addElement("name", survey_.calibration.image.empty() ? context_.outputPath : survey_.calibration.image);
  writeStyles();
  writeScreenOverlay();
  if (options_.includeImageMap && canOverlayMap(survey_.calibration)) {
    writeMapOverlay(tree_, survey_.calibration, reference_);
  }
  if (writesWifi(contents_, options_)) {
    if (Stop stop = writeWifiFolder()) return stop;
  }
  if (!cancelledNow() && writesSpectrum(contents_, options_)) {
    if (Stop stop = writeSpectrumFolder()) return stop;
  }
  if (cancelledNow()) return Status::cancel();
  tree_.finish();
  document_.textLength = tree_.textLength();
  if (tree_.failed()) return Status::internal("The Google Earth document could not be written: out of memory.");
  return std::nullopt;
}

// --- Styles ----------------------------------------------------------------

struct StyleSpec {
  const char* id;
  std::string icon;           // empty: no IconStyle
  std::string iconScale;
  const char* iconColour;
  const char* labelScale;     // null: no LabelStyle
  const char* balloonText;    // null: no BalloonStyle
  const char* balloonColour;
  bool colourBeforeText;
  const char* lineColour;     // null: no LineStyle
  const char* lineWidth;
  const char* polyColour;     // null: no PolyStyle
};

void writeStyle(KmlTree& tree, const StyleSpec& style) {
  tree.addElement("Style");
  tree.addAttribute("id", style.id);
  tree.stepIn();
  if (!style.icon.empty()) {
    tree.addElement("IconStyle");
    tree.stepIn();
    tree.addElement("Icon");
    tree.stepIn();
    tree.addElement("href", style.icon);
    tree.stepOut();
    tree.addElement("scale", style.iconScale);
    tree.addElement("color", style.iconColour);
    tree.stepOut();
  }
  if (style.labelScale != nullptr) {
    tree.addElement("LabelStyle");
    tree.stepIn();
    tree.addElement("scale", style.labelScale);
    tree.stepOut();
  }
  if (style.balloonText != nullptr) {
    tree.addElement("BalloonStyle");
    tree.stepIn();
    if (style.colourBeforeText) tree.addElement("bgColor", style.balloonColour);
    tree.addElement("text", style.balloonText);
    if (!style.colourBeforeText) tree.addElement("bgColor", style.balloonColour);
    tree.stepOut();
  }
  if (style.lineColour != nullptr) {
    tree.addElement("LineStyle");
    tree.stepIn();
    tree.addElement("color", style.lineColour);
    tree.addElement("width", style.lineWidth);
    tree.stepOut();
  }
  if (style.polyColour != nullptr) {
    tree.addElement("PolyStyle");
    tree.stepIn();
    tree.addElement("color", style.polyColour);
    tree.stepOut();
  }
  tree.stepOut();
}

void writeStyleMap(KmlTree& tree, const char* id, const char* normal, const char* highlight) {
  tree.addElement("StyleMap");
  tree.addAttribute("id", id);
  tree.stepIn();
  for (const auto& [key, url] : {std::pair{"normal", normal}, std::pair{"highlight", highlight}}) {
    tree.addElement("Pair");
    tree.stepIn();
    tree.addElement("key", key);
    tree.addElement("styleUrl", url);
    tree.stepOut();
  }
  tree.stepOut();
}

void DocumentWriter::writeStyles() {
  const double d = detail_;
  const std::string datapointIcon = productIcon(kDataPointIcon);
  const std::string verticeIcon = std::string(kGoogleIconHost) + "/mapfiles/kml/pal4/icon49.png";
  writeStyle(tree_, {"datapoint", datapointIcon, formatFixed(0.7 - 0.002 * d, 2), "c0ffffff", "0",
                     kDatapointBalloon, "cc9cdeff", false, nullptr, nullptr, nullptr});
  writeStyle(tree_, {"datapointHighlight", datapointIcon, formatFixed(0.8 - 0.002 * d, 2), "ffffffff", "0.9",
                     kDatapointBalloon, "cc9cdeff", false, nullptr, nullptr, nullptr});
  writeStyleMap(tree_, "msDatapoint", "#datapoint", "#datapointHighlight");
  writeStyle(tree_, {"vertice", verticeIcon, formatFixed(0.4 - 0.0015 * d, 2), "80ffffff", "0", kVerticeBalloon,
                     "cc8c3121", false, nullptr, nullptr, nullptr});
  writeStyle(tree_, {"verticeHighlight", verticeIcon, formatFixed(0.5 - 0.0015 * d, 2), "ffffffff", "0.9",
                     kVerticeBalloon, "cc8c3121", true, nullptr, nullptr, nullptr});
  writeStyleMap(tree_, "msVertice", "#vertice", "#verticeHighlight");
  writeStyle(tree_, {"APLocation", productIcon(kAccessPointIcon), "0.9", "ffffffff", "0", kVerticeBalloon, "cc8c3121",
                     false, "ffff0000", "1", nullptr});
  writeStyle(tree_, {"APLocationHighlight", productIcon(kAccessPointHighlightIcon), "0.9", "ffffffff", "0.9",
                     kVerticeBalloon, "cc8c3121", false, "ffff0000", "2", nullptr});
  writeStyleMap(tree_, "msAPLocation", "#APLocation", "#APLocationHighlight");
  writeStyle(tree_, {"coverageMap", {}, {}, nullptr, nullptr, nullptr, nullptr, false, nullptr, nullptr, "7fff6060"});
}

void DocumentWriter::writeScreenOverlay() {
  tree_.addElement("ScreenOverlay");
  tree_.addAttribute("id", "CorvantaLogo");
  tree_.stepIn();
  tree_.addElement("name", "Corvanta Site Survey");
  tree_.addElement("description", kScreenOverlayDescription);
  tree_.addElement("color", "a0ffffff");
  tree_.addElement("Icon");
  tree_.stepIn();
  tree_.addElement("href", productIcon(kLogoIcon));
  tree_.stepOut();
  tree_.addElement("overlayXY");
  tree_.addAttribute("x", "0");
  tree_.addAttribute("y", "0");
  tree_.addElement("screenXY");
  tree_.addAttribute("x", "3");
  tree_.addAttribute("y", "50");
  tree_.addAttribute("xunits", "pixels");
  tree_.addAttribute("yunits", "pixels");
  tree_.stepOut();
}

// --- Shared pieces ---------------------------------------------------------

std::string DocumentWriter::positionCells(const GeoPoint& geo, double x, double y) const {
  return "  <tr><td>Lat, Lon:</td><td>(" + formatFixed(geo.latitude, 6) + ", " + formatFixed(geo.longitude, 6) +
         ")</td></tr>  <tr><td>X, Y:</td><td>(" + formatFixed(x, 1) + unitText_ + ", " + formatFixed(y, 1) + unitText_ +
         ")</td></tr>";
}

// The end of a data-point placemark: its style and its place on the ground.
void DocumentWriter::writePointPlacemarkEnd(WorldPoint position) {
  const GeoPoint geo = geoOfWorld(reference_, position);
  tree_.addElement("styleUrl", "#msDatapoint");
  tree_.addElement("Point");
  tree_.stepIn();
  tree_.addElement("altitudeMode", "relativeToGround");
  tree_.addElement("coordinates", formatFixed(geo.longitude, 6) + "," + formatFixed(geo.latitude, 6));
  tree_.stepOut();
}

Stop DocumentWriter::writeContour(const CoverageGrid& grid) {
  // Named as the pictures of an export were numbered in an empty temporary
  // folder, so the document reads the same as it always did.
  const std::string name = "CVtmp" + std::to_string(document_.pictures.size()) + ".png";
  auto picture = contourPicture(grid, kExportThresholds);
  if (!picture) return Status::internal("The contour map picture could not be written: " + picture.error());
  // Encoded at once: a PNG holds a fraction of the pixels' memory, and a
  // document may have many pictures.
  auto png = encodePng(picture.value().image, kContourPicturePngCompression);
  if (!png) return Status::internal("The contour map picture could not be written: " + png.error());
  document_.pictures.push_back({name, std::move(png.value().bytes)});
  writeContourOverlay(tree_, grid, name, reference_);
  return std::nullopt;
}

void DocumentWriter::writeGridPoints(const CoverageGrid& grid, const GridLabels& labels) {
  tree_.addElement("Folder");
  tree_.stepIn();
  tree_.addElement("name", "Grid Points");
  const std::size_t points = std::min({grid.gx.size(), grid.gy.size(), grid.gz.size()});
  for (std::size_t i = 0; i < points; ++i) {
    if (cancelledNow()) break;
    const float level = grid.gz[i];
    int dbm = static_cast<int>(std::clamp(static_cast<double>(level) + 0.5, -1.0e9, 1.0e9));
    dbm = std::max(dbm, 0) - 100;
    if (dbm < labels.thresholdDbm) continue;
    const double x = grid.gx[i];
    const double y = grid.gy[i];
    const GeoPoint geo = geoOfDisplayPosition(reference_, grid.unit, x, y);
    std::string name;
    std::string description;
    switch (labels.kind) {
      case GridKind::AccessPoint:
        name = kmlFormat("AP#%lld: %ddBm", static_cast<long long>(labels.apNumber), dbm);
        description = "<table style=\"color:white;\">  <tr><td>SSID:</td><td>" + kmlHtmlText(labels.ssid) +
                      "</td></tr>  <tr><td>MAC:</td><td>" + kmlHtmlText(labels.mac) + "</td></tr>" +
                      kmlFormat("  <tr><td>%s:</td><td>%ddBm</td></tr>", labels.levelName, dbm) +
                      positionCells(geo, x, y) + "</table>";
        break;
      case GridKind::WifiSet:
        name = labels.setName + kmlFormat(": %ddBm", dbm);
        description = "<table style=\"color:white;\">" +
                      kmlFormat("  <tr><td>%s:</td><td>%ddBm</td></tr>", labels.levelName, dbm) +
                      positionCells(geo, x, y) + "</table>";
        break;
      case GridKind::Spectrum:
        name = labels.channel == nullptr ? kmlFormat("All Channels Combined: %ddBm", dbm)
                                         : kmlFormat("Channel %d: %ddBm", labels.channel->channel, dbm);
        description = "<table style=\"color:white;\">" +
                      kmlFormat("  <tr><td>%s Noise Level:</td><td>%ddBm</td></tr>  <tr><td>Freq. Range:</td>",
                                labels.reduction, dbm) +
                      "<td>" + formatFixed(labels.lowGhz, 3) + "GHz - " + formatFixed(labels.highGhz, 3) +
                      "GHz</td></tr>" +
                      positionCells(geo, x, y) + "</table>";
        break;
    }
    tree_.addElement("Placemark");
    tree_.stepIn();
    tree_.addElement("name", name);
    tree_.addElement("visibility", "0");
    tree_.addElement("description", description);
    tree_.addElement("styleUrl", "#msVertice");
    tree_.addElement("Point");
    tree_.stepIn();
    tree_.addElement("altitudeMode", "relativeToGround");
    tree_.addElement("coordinates", formatFixed(geo.longitude, 6) + "," + formatFixed(geo.latitude, 6) + "," +
                                        formatFixed(engine_.heightOf(level), 1) + "\n");
    tree_.stepOut();
    tree_.stepOut();
  }
  tree_.stepOut();
}

// --- Wi-Fi -----------------------------------------------------------------

Result<CoverageGrid, Status> DocumentWriter::wifiGrid(const std::vector<std::int32_t>& set, WifiLevel level,
                                                      Job& job) {
  if (!wifiLayout_) {
    auto layout = engine_.setupGrid(detail_, false, CoverageSource::Wifi);
    if (!layout) return gridStatus(layout.error());
    wifiLayout_ = std::move(layout.value());
  }
  auto grid = CoverageEngine::approximate(*wifiLayout_, engine_.wifiSamples(*wifiLayout_, level, set), job);
  if (!grid) return gridStatus(grid.error());
  return std::move(grid.value());
}

Stop DocumentWriter::writeWifiFolder() {
  const GraphList list =
      GraphList::build(survey_, effectiveApsToInclude(survey_, options_.apsToInclude), options_.graphGroupedBySsid);
  tree_.addElement("Folder");
  tree_.stepIn();
  tree_.addElement("name", "Corvanta Wireless Coverage Map");
  tree_.addElement("open", "0");
  tree_.addElement("description",
                   "Wireless signal levels rendered as tents where the higher the tent, the stronger the signal.  "
                   "Each access point has its own tent.");
  std::optional<std::string> previousSsid;
  for (const GraphLine& line : list.usedLines(options_)) {
    if (cancelledNow()) break;
    const std::string ssid = replaceAll(line.ssid, "]]", "}]");
    if (!previousSsid || *previousSsid != ssid) {
      if (previousSsid) tree_.stepOut();
      tree_.addElement("Folder");
      tree_.stepIn();
      tree_.addElement("name", ssid.empty() ? std::string("N/A") : ssid);
      previousSsid = ssid;
    }
    Job set = job_.part();
    if (Stop stop = writeGraphSet(list, line, ssid, set)) return stop;
  }
  if (previousSsid) tree_.stepOut();
  tree_.stepOut();
  return std::nullopt;
}

// The set's job: the signal grid, the data points, then the rest (contour
// picture, tents, the noise grid, grid points, locations); grids beyond the
// first look for a cancel without moving the progress.
Stop DocumentWriter::writeGraphSet(const GraphList& list, const GraphLine& line, const std::string& ssid, Job& job) {
  job.setSteps(3);
  const bool isAccessPoint = line.kind == GraphLineKind::AccessPoint;
  const bool isGroup = line.kind == GraphLineKind::Group;
  const std::string mac = line.macPart();
  const std::string channel = line.channelPart();
  const std::string apName = kmlFormat("AP#%lld: ", static_cast<long long>(line.number)) + channel + ", " +
                             line.security + ", " + line.mode;

  const std::string size = kmlSizeText(tree_.textLength());
  // Named on the set's own job, so that the text comes with the position
  // where the set starts.
  if (isAccessPoint) {
    job.setText(kmlFormat("AP#%lld: ", static_cast<long long>(line.number)) + ssid + "\nMAC: " + mac + ", " +
                channel + ", " + line.security + ", " + line.mode + "\n\n" + size);
  } else if (isGroup) {
    job.setText("All APs in SSID: " + ssid + "\n\n" + size);
  } else {
    job.setText("All APs Combined\n\n" + size);
  }

  const int optionCount = options_.wifiOptionCount();
  const bool subFolder = isGroup || optionCount > 1;
  if (subFolder) {
    tree_.addElement("Folder");
    tree_.stepIn();
    if (isAccessPoint) {
      tree_.addElement("name", apName);
      tree_.addElement("description", kmlHtmlText(mac));
    } else {
      tree_.addElement("name", "All APs from this SSID");
    }
  }

  const std::vector<std::int32_t> set = list.accessPointsOf(line);
  std::optional<CoverageGrid> signal;
  {
    Job approximation = job.part();
    if (options_.includeCoverageGraphs || options_.labelVertices || options_.includeContourMap ||
        options_.labelApLocations) {
      auto grid = wifiGrid(set, WifiLevel::Signal, approximation);
      if (!grid) return grid.error();
      signal = std::move(grid.value());
    }
  }

  {
    Job points = job.part();
    if (options_.includeDatapoints) {
      if (isAccessPoint) {
        writeAccessPointDataPoints(static_cast<std::int32_t>(line.number), ssid, line, points);
      } else {
        writeSetDataPoints(set, points);
      }
    }
  }
  // Cancelled among the data points: the rest of the set is not wanted.
  if (cancelledNow()) return Status::cancel();
  Job rest = job.part();
  if (options_.includeContourMap) {
    if (Stop stop = writeContour(*signal)) return stop;
  }

  // A placemark named after the access point when it is the only thing
  // written for it; the sub-folder carries that name otherwise.
  const auto openTentPlacemark = [&](const char* name) {
    tree_.addElement("Placemark");
    tree_.stepIn();
    if (isAccessPoint && optionCount == 1) {
      tree_.addElement("name", apName);
      tree_.addElement("visibility", "0");
      tree_.addElement("description", kmlHtmlText(mac));
    } else {
      tree_.addElement("name", name);
      tree_.addElement("visibility", "0");
    }
    tree_.addElement("styleUrl", "#coverageMap");
  };
  const std::string colourKey = isGroup ? mac + ssid : mac;

  GridLabels labels;
  labels.thresholdDbm = options_.minSignalStrengthDbm;
  labels.kind = isAccessPoint ? GridKind::AccessPoint : GridKind::WifiSet;
  labels.apNumber = line.number;
  labels.ssid = ssid;
  labels.mac = mac;
  labels.setName = ssid;

  if (options_.includeCoverageGraphs) {
    openTentPlacemark("Coverage Graph");
    writeTents(tree_, *signal, options_.minSignalStrengthDbm, colourKey, reference_, engine_.metresPerLevel());
    tree_.stepOut();
  }
  if (options_.labelVertices && (options_.includeCoverageGraphs || !options_.includeNoiseGraphs)) {
    labels.levelName = "Signal Strength";
    writeGridPoints(*signal, labels);
  }
  if (options_.includeNoiseGraphs) {
    Job cancelOnly = rest.part(0);
    auto noise = wifiGrid(set, WifiLevel::Noise, cancelOnly);
    if (!noise) return noise.error();
    openTentPlacemark("Interference Graph");
    writeTents(tree_, noise.value(), options_.minSignalStrengthDbm, "Interference" + colourKey, reference_,
               engine_.metresPerLevel());
    tree_.stepOut();
    if (options_.labelVertices) {
      labels.levelName = "Noise Level";
      writeGridPoints(noise.value(), labels);
    }
  }
  if (options_.labelApLocations) {
    if (isAccessPoint) {
      writeLocationPlacemark(*signal, line.number, ssid, line.key);
    } else {
      tree_.addElement("Folder");
      tree_.stepIn();
      tree_.addElement("name", "AP Locations");
      // Each access point of the set from a grid of its own.
      std::map<std::int64_t, const GraphLine*> lineOf;
      for (const GraphLine& other : list.lines()) {
        if (other.kind == GraphLineKind::AccessPoint) lineOf[other.number] = &other;
      }
      for (const std::int32_t ap : set) {
        Job cancelOnly = rest.part(0);
        auto own = wifiGrid({ap}, WifiLevel::Signal, cancelOnly);
        if (!own) return own.error();
        const GraphLine& apLine = *lineOf.at(ap);
        writeLocationPlacemark(own.value(), ap, replaceAll(apLine.ssid, "]]", "}]"), apLine.key);
      }
      tree_.stepOut();
    }
  }
  if (subFolder) tree_.stepOut();
  if (cancelledNow()) return Status::cancel();
  rest.step();
  return std::nullopt;
}

// Points per progress step of a set's data points.
constexpr std::size_t kDataPointsPerStep = 100;

// Divides `job` into a step per kDataPointsPerStep points of the survey.
void setDataPointSteps(Job& job, std::size_t points) {
  job.setSteps(static_cast<int>(std::min<std::size_t>(points / kDataPointsPerStep + 1, 1 << 20)));
}

void DocumentWriter::writeAccessPointDataPoints(std::int32_t ap, const std::string& ssid, const GraphLine& line,
                                                Job& job) {
  const std::string mac = line.macPart();
  tree_.addElement("Folder");
  tree_.stepIn();
  tree_.addElement("name", "Data Points");
  setDataPointSteps(job, survey_.points.size());
  for (std::size_t i = 0; i < survey_.points.size(); ++i) {
    if (i > 0 && i % kDataPointsPerStep == 0) job.step();
    const DataPoint& point = survey_.points[i];
    if (!point.isData() || !point.hasWifi()) continue;
    if (cancelledNow()) break;
    int signal = 0;
    int noise = 0;
    int rate = 0;
    int channel = 0;
    const bool associated = point.associatedAp == ap;
    if (associated) {
      signal = point.signalDbm;
      noise = point.noiseDbm;
      rate = point.rateMbps;
      channel = point.channel;
    } else {
      const auto reading = std::find_if(point.readings.begin(), point.readings.end(),
                                        [&](const ApReading& heard) { return heard.apNumber == ap; });
      if (reading == point.readings.end()) continue;
      signal = reading->signalDbm;
      noise = reading->noiseDbm;
      rate = reading->rateMbps;
      channel = reading->channel;
    }
    const GeoPoint geo = geoOfWorld(reference_, point.position);
    const double x = toDisplayUnitsExact(point.position.x, context_.unit);
    const double y = toDisplayUnitsExact(point.position.y, context_.unit);
    tree_.addElement("Placemark");
    tree_.stepIn();
    tree_.addElement("name", kmlFormat("#%d: AP#%d, %ddBm, %dMbps%s", dataNumber_[i], ap, signal, rate,
                                       associated ? ", Assoc." : ""));
    tree_.addElement("visibility", "0");
    tree_.addElement(
        "description",
        "<table style=\"color:black;\">  <tr><td>SSID:</td><td>" + kmlHtmlText(ssid) +
            "</td></tr>  <tr><td>MAC:</td><td>" + kmlHtmlText(mac) + "</td></tr>" +
            kmlFormat("  <tr><td>Signal Strength:</td><td>%ddBm</td></tr>  <tr><td>Noise Level:</td><td>%ddBm</td></tr>"
                      "  <tr><td>SNR:</td><td>%ddB</td></tr>  <tr><td>Data Rate:</td><td>%dMbps</td></tr>"
                      "  <tr><td>Channel:</td><td>%d</td></tr>  <tr><td>Infrastructure:</td><td>%s</td></tr>"
                      "  <tr><td>Security:</td><td>%s</td></tr>  <tr><td>Associated:</td><td>%s</td></tr>",
                      signal, noise, std::max(signal - noise, 0), rate, channel, line.mode == "Infra" ? "Yes" : "No",
                      line.security.c_str(), associated ? "Yes" : "No") +
            positionCells(geo, x, y) + "</table>");
    writePointPlacemarkEnd(point.position);
    tree_.stepOut();
  }
  tree_.stepOut();
}

namespace {

// "%.1fdBm" when the values agree, else their average, maximum and minimum.
std::string levelSummary(const std::vector<int>& values) {
  double sum = 0.0;
  for (const int value : values) sum += value;
  const double average = sum / static_cast<double>(values.size());
  const auto [lowest, highest] = std::minmax_element(values.begin(), values.end());
  if (*lowest == *highest) return formatFixed(average, 1) + "dBm";
  return "Ave " + formatFixed(average, 1) + kmlFormat("dBm, Max %ddBm, Min %ddBm", *highest, *lowest);
}

double averageOf(const std::vector<int>& values) {
  double sum = 0.0;
  for (const int value : values) sum += value;
  return values.empty() ? 0.0 : sum / static_cast<double>(values.size());
}

template <typename T>
void addDistinct(std::vector<T>& list, const T& value) {
  if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
}

std::string joined(const std::vector<std::string>& texts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out += separator;
    out += texts[i];
  }
  return out;
}

}  // namespace

void DocumentWriter::writeSetDataPoints(const std::vector<std::int32_t>& set, Job& job) {
  std::vector<bool> inSet(survey_.accessPoints.size(), false);
  for (const std::int32_t ap : set) {
    if (ap >= 0 && static_cast<std::size_t>(ap) < inSet.size()) inSet[static_cast<std::size_t>(ap)] = true;
  }
  const auto member = [&](std::int32_t ap) {
    return ap >= 0 && static_cast<std::size_t>(ap) < inSet.size() && inSet[static_cast<std::size_t>(ap)];
  };

  tree_.addElement("Folder");
  tree_.stepIn();
  tree_.addElement("name", "Data Points");
  setDataPointSteps(job, survey_.points.size());
  for (std::size_t i = 0; i < survey_.points.size(); ++i) {
    if (i > 0 && i % kDataPointsPerStep == 0) job.step();
    const DataPoint& point = survey_.points[i];
    if (!point.isData() || !point.hasWifi()) continue;
    if (cancelledNow()) break;
    std::vector<std::int32_t> heard;     // each access point once, in order of first appearance
    std::vector<std::string> numbers;
    std::vector<std::string> channels;
    std::vector<std::string> rates;
    std::vector<std::string> securities;
    std::vector<int> signals;
    std::vector<int> noises;
    bool anyInfrastructure = false;
    bool anyAdHoc = false;
    const auto contribute = [&](std::int32_t ap, int signal, int noise, int channel, int rate) {
      if (!member(ap) || std::find(heard.begin(), heard.end(), ap) != heard.end()) return;
      heard.push_back(ap);
      const AccessPoint& entry = survey_.accessPoints[static_cast<std::size_t>(ap)];
      numbers.push_back(std::to_string(ap));
      addDistinct(channels, std::to_string(channel));
      addDistinct(rates, std::to_string(rate));
      addDistinct(securities, securityCodeName(entry.security));
      signals.push_back(signal);
      noises.push_back(noise);
      (entry.infrastructure != 0 ? anyInfrastructure : anyAdHoc) = true;
    };
    contribute(point.associatedAp, point.signalDbm, point.noiseDbm, point.channel, point.rateMbps);
    for (const ApReading& reading : point.readings) {
      contribute(reading.apNumber, reading.signalDbm, reading.noiseDbm, reading.channel, reading.rateMbps);
    }
    if (heard.empty()) continue;

    const double averageSignal = averageOf(signals);
    const double snr = averageSignal - averageOf(noises);
    const GeoPoint geo = geoOfWorld(reference_, point.position);
    const double x = toDisplayUnitsExact(point.position.x, context_.unit);
    const double y = toDisplayUnitsExact(point.position.y, context_.unit);
    const char* infrastructure = anyInfrastructure && anyAdHoc ? "Mixed" : (anyInfrastructure ? "Yes" : "No");
    tree_.addElement("Placemark");
    tree_.stepIn();
    tree_.addElement("name", kmlFormat("#%d: ", dataNumber_[i]) + joined(numbers, ", ") +
                                 ", " + formatFixed(averageSignal, 1) + "dBm");
    tree_.addElement("visibility", "0");
    tree_.addElement("description",
                     "<table style=\"color:black;\">  <tr><td>AP#:</td><td>" + joined(numbers, ", ") +
                         "</td></tr>  <tr><td>Signal Strength:</td><td>" + levelSummary(signals) +
                         "</td></tr>  <tr><td>Noise Level:</td><td>" + levelSummary(noises) + "</td></tr>" +
                         kmlFormat("  <tr><td>SNR:</td><td>%ddB</td></tr>", snr > 0.0 ? static_cast<int>(snr) : 0) +
                         "  <tr><td>Data Rates:</td><td>" + joined(rates, "Mbps, ") +
                         "Mbps</td></tr>  <tr><td>Channels:</td><td>" + joined(channels, ", ") +
                         "</td></tr>  <tr><td>Infrastructure:</td><td>" + infrastructure +
                         "</td></tr>  <tr><td>Security:</td><td>" + joined(securities, ", ") + "</td></tr>" +
                         positionCells(geo, x, y) + "</table>");
    writePointPlacemarkEnd(point.position);
    tree_.stepOut();
  }
  tree_.stepOut();
}

void DocumentWriter::writeLocationPlacemark(const CoverageGrid& grid, std::int64_t apNumber, const std::string& ssid,
                                            std::string_view key) {
  const auto location = engine_.estimateLocation(grid);
  if (!location) return;
  const AccessPoint* entry = apNumber >= 0 && static_cast<std::size_t>(apNumber) < survey_.accessPoints.size()
                                 ? &survey_.accessPoints[static_cast<std::size_t>(apNumber)]
                                 : nullptr;
  const GeoPoint geo = geoOfDisplayPosition(reference_, grid.unit, location->x, location->y);
  tree_.addElement("Placemark");
  tree_.stepIn();
  tree_.addElement("name", kmlFormat("AP#%lld: ", static_cast<long long>(apNumber)) + ssid + ", " + channelPartOf(key));
  tree_.addElement("visibility", "0");
  tree_.addElement("description",
                   "<table style=\"color:white;\">  <tr><td colspan=2>Estimated Location</td></tr>  "
                   "<tr><td>MAC:</td><td>" +
                       kmlHtmlText(macOf(key)) + "</td></tr>  <tr><td>Mode:</td><td>" +
                       (entry != nullptr && entry->infrastructure == 0 ? "Ad Hoc" : "Infra") +
                       "</td></tr>  <tr><td>Security:</td><td>" +
                       securityCodeName(entry != nullptr ? entry->security : 0) + "</td></tr>" +
                       "  <tr><td>Lat, Lon:</td><td>(" + formatFixed(geo.latitude, 6) + ", " +
                       formatFixed(geo.longitude, 6) + ")</td></tr>" +
                       kmlFormat("  <tr><td>X, Y:</td><td>(%d%s, %d%s)</td></tr></table>", location->x, unitText_,
                                 location->y, unitText_));
  tree_.addElement("styleUrl", "#msAPLocation");
  tree_.addElement("Point");
  tree_.stepIn();
  tree_.addElement("extrude", "1");
  tree_.addElement("altitudeMode", "relativeToGround");
  tree_.addElement("coordinates", formatFixed(geo.longitude, 6) + "," + formatFixed(geo.latitude, 6) + "," +
                                      formatFixed(location->heightMetres, 6) + "\n");
  tree_.stepOut();
  tree_.stepOut();
}

// --- Spectrum --------------------------------------------------------------

Result<CoverageGrid, Status> DocumentWriter::spectrumGrid(const ChannelSet& set, Job& job) {
  if (!spectrumLayout_) {
    auto layout = engine_.setupGrid(detail_, false, CoverageSource::Spectrum);
    if (!layout) return gridStatus(layout.error());
    spectrumLayout_ = std::move(layout.value());
  }
  const SpectrumBinMask mask = set.row == nullptr ? allSpectrumBins() : channelSpectrumBins(*set.row);
  auto grid = CoverageEngine::approximate(
      *spectrumLayout_, engine_.spectrumSamples(*spectrumLayout_, options_.spectrumInterference, mask), job);
  if (!grid) return gridStatus(grid.error());
  return std::move(grid.value());
}

Stop DocumentWriter::writeSpectrumFolder() {
  tree_.addElement("Folder");
  tree_.stepIn();
  tree_.addElement("name", "Corvanta Wireless Interference Map");
  tree_.addElement("open", "0");
  tree_.addElement("description",
                   "Wireless interference levels rendered as tents where the higher the tent, the stronger the "
                   "interference.");
  if (options_.includeDatapointsSpectrum) writeSpectrumDataPoints();

  const bool subFolder =
      options_.labelVerticesSpectrum || options_.includeDatapointsSpectrum || options_.includeContourMapSpectrum;
  const bool needsGrid =
      options_.includeCoverageGraphsSpectrum || options_.labelVerticesSpectrum || options_.includeContourMapSpectrum;
  const char* reduction = options_.spectrumInterference == SpectrumReduction::Average ? "Ave" : "Max";
  for (const ChannelSet& set : channelSetsOf(contents_, options_.spectrumChannels)) {
    if (cancelledNow()) break;
    // The set's job: the grid, then the rest.
    Job channelJob = job_.part();
    channelJob.setText("Interference " + set.name + "\n\n" + kmlSizeText(tree_.textLength()));
    channelJob.setSteps(2);
    if (subFolder) {
      tree_.addElement("Folder");
      tree_.stepIn();
      tree_.addElement("name", set.name);
    }
    if (needsGrid) {
      Job approximation = channelJob.part();
      auto grid = spectrumGrid(set, approximation);
      if (!grid) return grid.error();
      if (options_.includeContourMapSpectrum) {
        if (Stop stop = writeContour(grid.value())) return stop;
      }
      if (options_.includeCoverageGraphsSpectrum) {
        tree_.addElement("Placemark");
        tree_.stepIn();
        const bool named = !options_.labelVerticesSpectrum && !options_.includeDatapointsSpectrum;
        tree_.addElement("name", named ? set.name : std::string("Coverage Graph"));
        tree_.addElement("visibility", "0");
        tree_.addElement("styleUrl", "#coverageMap");
        writeTents(tree_, grid.value(), options_.minSignalStrengthSpectrumDbm, set.name, reference_,
                   engine_.metresPerLevel());
        tree_.stepOut();
      }
      if (options_.labelVerticesSpectrum) {
        GridLabels labels;
        labels.kind = GridKind::Spectrum;
        labels.thresholdDbm = options_.minSignalStrengthSpectrumDbm;
        labels.channel = set.row;
        labels.reduction = reduction;
        if (set.row != nullptr) {
          labels.lowGhz = set.row->lowGhz;
          labels.highGhz = set.row->highGhz;
        } else {
          // The bands the survey swept.
          labels.lowGhz = contents_.sweeps24 || !contents_.sweeps5 ? kSweepStartGhz24 : kSweepStartGhz5;
          labels.highGhz = contents_.sweeps5 ? kSweepEndGhz5 : kSweepEndGhz24;
        }
        writeGridPoints(grid.value(), labels);
      }
    }
    if (subFolder) tree_.stepOut();
    channelJob.step(2);
  }
  tree_.stepOut();
  return std::nullopt;
}

void DocumentWriter::writeSpectrumDataPoints() {
  tree_.addElement("Folder");
  tree_.stepIn();
  tree_.addElement("name", "Data Points");
  std::size_t n = 0;
  for (const DataPoint& point : survey_.points) {
    if (!point.isData() || !point.hasSpectrum()) continue;
    if (cancelledNow()) break;
    if (n % kSpectrumPointsPerStep == 0) {
      report(kmlFormat("Data Point %zu\n\n", n) + kmlSizeText(tree_.textLength()));
      job_.step();
    }
    const SpectrumStatistics statistics =
        channelStatistics(sweepAmplitudes(point.sweep24.get()), sweepAmplitudes(point.sweep5.get()));
    const bool anyBand = !statistics.rows24.empty() || !statistics.rows5.empty();
    int maximum = point.largestSweepAmplitude();
    double average = maximum;
    if (anyBand) {
      maximum = -128;
      average = -1.0e9;
      for (const auto* rows : {&statistics.rows24, &statistics.rows5}) {
        if (rows->empty()) continue;
        maximum = std::max(maximum, rows->front().maximumDbm);
        average = std::max(average, rows->front().averageDbm);
      }
    }
    const GeoPoint geo = geoOfWorld(reference_, point.position);
    const double x = toDisplayUnitsExact(point.position.x, context_.unit);
    const double y = toDisplayUnitsExact(point.position.y, context_.unit);
    std::string description =
        "<table style=\"color:black;\"><tr><td colspan=3><table style=\"color:black;\"><tr><td>Lat, Lon:</td>"
        "<td>(" +
        formatFixed(geo.latitude, 6) + ", " + formatFixed(geo.longitude, 6) + ")</td></tr><tr><td>X, Y:</td><td>(" +
        formatFixed(x, 1) + unitText_ + ", " + formatFixed(y, 1) + unitText_ + ")</td></tr></table></td></tr>";
    if (anyBand) {
      description +=
          "<tr><td><table border=1 cellpadding=0 cellspacing=0 style=\"color:black;\"><tr><th>Ch.</th>"
          "<th>Freq. Range<br>(GHz)</th><th>Max Noise<br>Level</th><th>Ave Noise<br>Level</th></tr>";
      for (const auto* rows : {&statistics.rows24, &statistics.rows5}) {
        for (const ChannelStatisticsRow& row : *rows) {
          description += "<tr><td><b>" + row.label + "</b></td>" +
                         "<td align=center>" + formatFixed(row.lowGhz, 3) + " - " + formatFixed(row.highGhz, 3) +
                         kmlFormat("</td><td style=\"white-space:nowrap;\">%ddBm</td>", row.maximumDbm) +
                         "<td style=\"white-space:nowrap;\">" + formatFixed(row.averageDbm, 1) + "dBm</td></tr>";
        }
      }
      description += "</table>";
      description += "</td><td> &nbsp &nbsp </td>";
      const AboveAverageBins above =
          aboveAverage(sweepAmplitudes(point.sweep24.get()), sweepAmplitudes(point.sweep5.get()));
      std::string peaks;
      for (const BinLevel& bin : above.bins) {
        peaks += "<tr><td>" + formatFixed(bin.frequencyGhz, 3) +
                 kmlFormat("GHz&nbsp;</td><td style=\"white-space:nowrap;\">%ddBm</td></tr>", bin.levelDbm);
      }
      if (peaks.empty()) peaks = "<tr><td colspan=2>None</td></tr>";
      description +=
          "<td><table border=0 cellpadding=0 cellspacing=0><tr><th colspan=2 style=\"color:black;\">Frequencies with "
          "noise levels<br>more than average</th></tr>" +
          peaks + "</table></td></tr></table>";
    } else {
      description += "</table>";
    }
    tree_.addElement("Placemark");
    tree_.stepIn();
    tree_.addElement("name", kmlFormat("#%zu: Max %ddBm, Ave ", n, maximum) + formatFixed(average, 1) + "dBm");
    tree_.addElement("visibility", "0");
    tree_.addElement("description", description);
    writePointPlacemarkEnd(point.position);
    tree_.stepOut();
    ++n;
  }
  tree_.stepOut();
}

}  // namespace

int googleEarthProgressSteps(const Survey& survey, const GoogleEarthExportOptions& options) {
  const SurveyContents contents = contentsOf(survey);
  std::int64_t total = 2;
  if (writesWifi(contents, options)) {
    const GraphList list =
        GraphList::build(survey, effectiveApsToInclude(survey, options.apsToInclude), options.graphGroupedBySsid);
    total += static_cast<std::int64_t>(list.usedLines(options).size());
  }
  if (writesSpectrum(contents, options)) {
    total += static_cast<std::int64_t>(channelSetsOf(contents, options.spectrumChannels).size());
    if (options.includeDatapointsSpectrum) {
      total += static_cast<std::int64_t>(contents.spectrumPoints / kSpectrumPointsPerStep) + 1;
    }
  }
  return static_cast<int>(std::min<std::int64_t>(total, 2147483647));
}

Result<KmlDocument, Status> buildGoogleEarthDocument(std::shared_ptr<const Survey> survey,
                                                     const GoogleEarthExportOptions& options,
                                                     const KmlExportContext& context, ByteSink& kml, Job& job) {
  const GeoReference reference = geoReferenceOf(survey->calibration);
  if (!reference.exists()) return Status::inputRefused(std::string(kNoGeoReferenceMessage));
  if (!usableReference(reference)) return Status::inputRefused(std::string(kBadGeoReferenceMessage));
  job.setSteps(std::max(googleEarthProgressSteps(*survey, options) - 2, 1));

  DocumentWriter writer(std::move(survey), options, context, reference, kml, job);
  Stop stop = writer.write();
  // A sink that failed ends the build wherever it stood; that, not what
  // the build made of it, is the reason.
  if (kml.failed()) return Status::outputFailed(std::string(kKmlCannotWriteOutput), context.outputPath);
  if (stop) return std::move(*stop);
  job.step(std::numeric_limits<int>::max());
  return std::move(writer.document());
}

}  // namespace corvanta
