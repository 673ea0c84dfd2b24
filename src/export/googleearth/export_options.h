#pragma once

#include <map>
#include <span>
#include <string>
#include <string_view>

#include "analysis/coverage_engine.h"
#include "analysis/graph_options.h"

namespace corvanta {

// Which spectrum graph sets the export writes ("GESAChannels").
enum class SpectrumChannelSets : int {
  Combined = 0,      // "Combined Channels": one set of every bin
  EachChannel = 1,   // "Each Channel": one set per channel of the bands swept
  Both = 2,          // "Both"
};

// The options of "Generate Google Earth Report". The program's settings hold
// them under the keys named beside each field; readGoogleEarthExportOptions()
// and writeGoogleEarthExportOptions() move them to and from a plain key/value
// map of those settings. The defaults are those of a new installation.
struct GoogleEarthExportOptions {
  // Wi-Fi data.
  bool includeCoverageGraphs = true;    // "GEIncludeCoverageGraphs": coverage tents
  bool labelVertices = true;            // "GELabelVertices": grid-point placemarks
  bool includeDatapoints = true;        // "GEIncludeDatapoints": data-point placemarks
  bool includeContourMap = false;       // "GEIncludeContourMap": contour ground overlays
  bool labelApLocations = true;         // "GELabelAPLocations": estimated access-point placemarks
  bool includeNoiseGraphs = false;      // "GEIncludeNoiseGraphs": noise-level tents
  int minSignalStrengthDbm = -99;       // "GEMinSignalStrength": -99..0, lowest level drawn
  std::string apsToInclude;             // "GEAPsToInclude": keys separated by spaces; empty = all

  // What to graph.
  bool graphEachAp = false;             // "GEGraphEachAP"
  bool graphGroupedBySsid = true;       // "GEGraphGroupedBySSID"
  bool graphAllCombined = false;        // "GEGraphAllCombined"

  // Spectrum data.
  bool includeCoverageGraphsSpectrum = true;   // "GEIncludeCoverageGraphsSA": interference tents
  bool labelVerticesSpectrum = true;           // "GELabelVerticesSA"
  bool includeDatapointsSpectrum = true;       // "GEIncludeDatapointsSA"
  bool includeContourMapSpectrum = false;      // "GEIncludeContourMapSA"
  SpectrumChannelSets spectrumChannels = SpectrumChannelSets::Both;            // "GESAChannels"
  SpectrumReduction spectrumInterference = SpectrumReduction::Maximum;         // "GESAInterference"
  int minSignalStrengthSpectrumDbm = -99;      // "GEMinSignalStrengthSA": -99..0

  // The whole document.
  bool includeImageMap = false;                                        // "GEIncludeImageMap"
  AltitudeScale altitudeScale = AltitudeScale::OptimizedForSurveyArea;  // "GEAltitudeScale"
  int detailLevel = 50;                                                // "GEDetailLevel": 1..100
  bool viewFile = true;                                                // "GEViewFile"

  // "GEIconHost": the web address put before the paths of the product's
  // icons ("/ge/dpicon.png"), for example "https://www.example.com"; empty
  // writes the paths as they are. The export passes it on as
  // KmlExportContext::iconHost.
  std::string iconHost;

  // Whether any of the six Wi-Fi options is on.
  bool anyWifiOption() const;
  // How many of the six Wi-Fi options are on.
  int wifiOptionCount() const;
  // Whether any spectrum option that writes something is on (coverage,
  // grid labels, data points, contour overlays).
  bool anySpectrumOption() const;
  // Whether any of "Each AP", "APs Grouped by SSID" and "All Combined" is on.
  bool anyGraphChoice() const;
  // The dialog's OK rule: a Wi-Fi option is on while nothing is chosen to
  // graph. Such options would write an empty coverage folder.
  bool wifiOptionsLackGraphChoice() const { return anyWifiOption() && !anyGraphChoice(); }

  friend bool operator==(const GoogleEarthExportOptions&, const GoogleEarthExportOptions&) = default;
};

// The settings keys of the options, in the order of the fields above.
std::span<const std::string_view> googleEarthExportOptionKeys();
bool isGoogleEarthExportOptionKey(std::string_view key);

// What an option's value is: a switch (0 off, 1 on), a whole number or a
// choice numbered from 0 (within low..high), or a text.
enum class ExportOptionKind { Switch, Number, Text };

// One option as a user who types its key needs to know it: the values it
// means something for and what it does.
struct GoogleEarthExportOptionInfo {
  std::string_view key;
  ExportOptionKind kind;
  int low;                     // Switch and Number: the lowest meaningful value
  int high;                    // and the highest
  std::string_view meaning;    // one line; a choice names its numbers
};

// Every option, in the order of googleEarthExportOptionKeys().
std::span<const GoogleEarthExportOptionInfo> googleEarthExportOptionTable();
// The option of `key`, or null for a key that is not one.
const GoogleEarthExportOptionInfo* findGoogleEarthExportOption(std::string_view key);
// "0 or 1", "-99 to 0" or "text".
std::string googleEarthExportOptionRangeText(const GoogleEarthExportOptionInfo& option);
// The value a new installation holds under `key`, as the settings store it
// (empty for an empty text).
std::string googleEarthExportOptionDefault(std::string_view key);

// The options stored in `settings`. A key that is missing, or whose value is
// not a number where a number is expected, gives the default. Switches are on
// for any nonzero number (and for "true", off for "false"). Numbers out of
// range:
// - "GEDetailLevel" is clamped into 1..100 (0 reads as 1, 500 as 100);
// - "GEMinSignalStrength" and "GEMinSignalStrengthSA" are clamped into
//   -99..0, the range of their combo boxes;
// - "GEAltitudeScale" outside 0..3, "GESAChannels" outside 0..2 and
//   "GESAInterference" outside 0..1 are replaced by their defaults (0, 2
//   and 0): these name choices, and no neighbouring choice is nearer.
GoogleEarthExportOptions readGoogleEarthExportOptions(const std::map<std::string, std::string>& settings);

// Stores every option in `settings` (switches as "0" or "1", choices and
// numbers in decimal), leaving other keys alone.
void writeGoogleEarthExportOptions(const GoogleEarthExportOptions& options,
                                   std::map<std::string, std::string>& settings);

}  // namespace corvanta
