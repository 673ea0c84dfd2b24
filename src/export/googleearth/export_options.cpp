#include "export/googleearth/export_options.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <string>
#include <optional>

#include "common/number_text.h"
#include "common/text_helpers.h"

namespace corvanta {
namespace {

using Kind = ExportOptionKind;

constexpr GoogleEarthExportOptionInfo kOptions[] = {
    {"GEIncludeCoverageGraphs", Kind::Switch, 0, 1, "Wi-Fi coverage tents: the graphed value as heights over the map"},
    {"GELabelVertices", Kind::Switch, 0, 1, "placemarks on the grid points of the Wi-Fi tents"},
    {"GEIncludeDatapoints", Kind::Switch, 0, 1, "a placemark for each Wi-Fi data point"},
    {"GEIncludeContourMap", Kind::Switch, 0, 1, "Wi-Fi contour pictures laid on the ground"},
    {"GELabelAPLocations", Kind::Switch, 0, 1, "placemarks at the estimated access-point locations"},
    {"GEIncludeNoiseGraphs", Kind::Switch, 0, 1, "noise-level tents"},
    {"GEMinSignalStrength", Kind::Number, -99, 0, "lowest Wi-Fi signal drawn, in dBm"},
    {"GEAPsToInclude", Kind::Text, 0, 0,
     "access points graphed: their keys separated by blanks, or All; empty graphs all of them"},
    {"GEGraphEachAP", Kind::Switch, 0, 1, "a graph for each access point"},
    {"GEGraphGroupedBySSID", Kind::Switch, 0, 1, "a graph for each SSID, its access points combined"},
    {"GEGraphAllCombined", Kind::Switch, 0, 1, "one graph of all access points combined"},
    {"GEIncludeCoverageGraphsSA", Kind::Switch, 0, 1, "spectrum interference tents"},
    {"GELabelVerticesSA", Kind::Switch, 0, 1, "placemarks on the grid points of the spectrum tents"},
    {"GEIncludeDatapointsSA", Kind::Switch, 0, 1, "a placemark for each data point with a sweep"},
    {"GEIncludeContourMapSA", Kind::Switch, 0, 1, "spectrum contour pictures laid on the ground"},
    {"GESAChannels", Kind::Number, 0, 2, "spectrum graph sets: 0 combined channels, 1 each channel, 2 both"},
    {"GESAInterference", Kind::Number, 0, 1, "spectrum value graphed: 0 maximum, 1 average"},
    {"GEMinSignalStrengthSA", Kind::Number, -99, 0, "lowest spectrum level drawn, in dBm"},
    {"GEIncludeImageMap", Kind::Switch, 0, 1, "the map picture laid on the ground, packed into the file"},
    {"GEAltitudeScale", Kind::Number, 0, 3,
     "tent heights: 0 optimized for the survey area, 1 building-sized areas, 2 small cities, 3 large cities"},
    {"GEDetailLevel", Kind::Number, 1, 100, "detail of the graphs: 1 low to 100 high"},
    {"GEViewFile", Kind::Switch, 0, 1,
     "the survey program opens the finished file in Google Earth; the command line never does"},
    {"GEIconHost", Kind::Text, 0, 0,
     "web address the icons are referred to at instead of being packed, such as https://www.example.com; "
     "empty packs them"},
};

constexpr auto kKeys = [] {
  std::array<std::string_view, std::size(kOptions)> keys{};
  for (std::size_t i = 0; i < keys.size(); ++i) keys[i] = kOptions[i].key;
  return keys;
}();

std::string_view trimmed(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r\n";
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// A decimal integer, optionally signed; nothing for any other text or a
// number beyond 32 bits.
std::optional<int> integerValue(std::string_view text) {
  return parseInteger<int>(trimmed(text));
}

class SettingsReader {
 public:
  explicit SettingsReader(const std::map<std::string, std::string>& settings) : settings_(settings) {}

  const std::string* text(std::string_view key) const {
    const auto found = settings_.find(std::string(key));
    return found == settings_.end() ? nullptr : &found->second;
  }

  void readSwitch(std::string_view key, bool& value) const {
    const std::string* stored = text(key);
    if (stored == nullptr) return;
    if (const auto number = integerValue(*stored)) {
      value = *number != 0;
    } else if (equalsIgnoreCase(trimmed(*stored), "true")) {
      value = true;
    } else if (equalsIgnoreCase(trimmed(*stored), "false")) {
      value = false;
    }
  }

  void readClamped(std::string_view key, int& value, int low, int high) const {
    const std::string* stored = text(key);
    if (stored == nullptr) return;
    if (const auto number = integerValue(*stored)) value = std::clamp(*number, low, high);
  }

  // A choice among `count` values 0..count-1; anything else keeps the default.
  std::optional<int> readChoice(std::string_view key, int count) const {
    const std::string* stored = text(key);
    if (stored == nullptr) return std::nullopt;
    const auto number = integerValue(*stored);
    if (!number || *number < 0 || *number >= count) return std::nullopt;
    return number;
  }

 private:
  const std::map<std::string, std::string>& settings_;
};

const char* switchText(bool on) { return on ? "1" : "0"; }

}  // namespace

bool GoogleEarthExportOptions::anyWifiOption() const { return wifiOptionCount() > 0; }

int GoogleEarthExportOptions::wifiOptionCount() const {
  return int{includeCoverageGraphs} + int{labelVertices} + int{includeDatapoints} + int{includeContourMap} +
         int{labelApLocations} + int{includeNoiseGraphs};
}

bool GoogleEarthExportOptions::anySpectrumOption() const {
  return includeCoverageGraphsSpectrum || labelVerticesSpectrum || includeDatapointsSpectrum ||
         includeContourMapSpectrum;
}

bool GoogleEarthExportOptions::anyGraphChoice() const {
  return graphEachAp || graphGroupedBySsid || graphAllCombined;
}

std::span<const std::string_view> googleEarthExportOptionKeys() { return kKeys; }

bool isGoogleEarthExportOptionKey(std::string_view key) {
  return std::find(kKeys.begin(), kKeys.end(), key) != kKeys.end();
}

std::span<const GoogleEarthExportOptionInfo> googleEarthExportOptionTable() { return kOptions; }

const GoogleEarthExportOptionInfo* findGoogleEarthExportOption(std::string_view key) {
  for (const GoogleEarthExportOptionInfo& option : kOptions) {
    if (option.key == key) return &option;
  }
  return nullptr;
}

std::string googleEarthExportOptionRangeText(const GoogleEarthExportOptionInfo& option) {
  switch (option.kind) {
    case ExportOptionKind::Switch: return "0 or 1";
    case ExportOptionKind::Number: return std::to_string(option.low) + " to " + std::to_string(option.high);
    case ExportOptionKind::Text: return "text";
  }
  return {};
}

std::string googleEarthExportOptionDefault(std::string_view key) {
  std::map<std::string, std::string> defaults;
  writeGoogleEarthExportOptions(GoogleEarthExportOptions{}, defaults);
  const auto found = defaults.find(std::string(key));
  return found == defaults.end() ? std::string() : found->second;
}

GoogleEarthExportOptions readGoogleEarthExportOptions(const std::map<std::string, std::string>& settings) {
  const SettingsReader reader(settings);
  GoogleEarthExportOptions options;
  reader.readSwitch("GEIncludeCoverageGraphs", options.includeCoverageGraphs);
  reader.readSwitch("GELabelVertices", options.labelVertices);
  reader.readSwitch("GEIncludeDatapoints", options.includeDatapoints);
  reader.readSwitch("GEIncludeContourMap", options.includeContourMap);
  reader.readSwitch("GELabelAPLocations", options.labelApLocations);
  reader.readSwitch("GEIncludeNoiseGraphs", options.includeNoiseGraphs);
  reader.readClamped("GEMinSignalStrength", options.minSignalStrengthDbm, -99, 0);
  if (const std::string* list = reader.text("GEAPsToInclude")) options.apsToInclude = *list;
  reader.readSwitch("GEGraphEachAP", options.graphEachAp);
  reader.readSwitch("GEGraphGroupedBySSID", options.graphGroupedBySsid);
  reader.readSwitch("GEGraphAllCombined", options.graphAllCombined);
  reader.readSwitch("GEIncludeCoverageGraphsSA", options.includeCoverageGraphsSpectrum);
  reader.readSwitch("GELabelVerticesSA", options.labelVerticesSpectrum);
  reader.readSwitch("GEIncludeDatapointsSA", options.includeDatapointsSpectrum);
  reader.readSwitch("GEIncludeContourMapSA", options.includeContourMapSpectrum);
  if (const auto choice = reader.readChoice("GESAChannels", 3)) {
    options.spectrumChannels = static_cast<SpectrumChannelSets>(*choice);
  }
  if (const auto choice = reader.readChoice("GESAInterference", 2)) {
    options.spectrumInterference = static_cast<SpectrumReduction>(*choice);
  }
  reader.readClamped("GEMinSignalStrengthSA", options.minSignalStrengthSpectrumDbm, -99, 0);
  reader.readSwitch("GEIncludeImageMap", options.includeImageMap);
  if (const auto choice = reader.readChoice("GEAltitudeScale", 4)) {
    options.altitudeScale = altitudeScaleFromSetting(*choice);
  }
  reader.readClamped("GEDetailLevel", options.detailLevel, 1, 100);
  reader.readSwitch("GEViewFile", options.viewFile);
  if (const std::string* host = reader.text("GEIconHost")) options.iconHost = std::string(trimmed(*host));
  return options;
}

void writeGoogleEarthExportOptions(const GoogleEarthExportOptions& options,
                                   std::map<std::string, std::string>& settings) {
  settings["GEIncludeCoverageGraphs"] = switchText(options.includeCoverageGraphs);
  settings["GELabelVertices"] = switchText(options.labelVertices);
  settings["GEIncludeDatapoints"] = switchText(options.includeDatapoints);
  settings["GEIncludeContourMap"] = switchText(options.includeContourMap);
  settings["GELabelAPLocations"] = switchText(options.labelApLocations);
  settings["GEIncludeNoiseGraphs"] = switchText(options.includeNoiseGraphs);
  settings["GEMinSignalStrength"] = std::to_string(options.minSignalStrengthDbm);
  settings["GEAPsToInclude"] = options.apsToInclude;
  settings["GEGraphEachAP"] = switchText(options.graphEachAp);
  settings["GEGraphGroupedBySSID"] = switchText(options.graphGroupedBySsid);
  settings["GEGraphAllCombined"] = switchText(options.graphAllCombined);
  settings["GEIncludeCoverageGraphsSA"] = switchText(options.includeCoverageGraphsSpectrum);
  settings["GELabelVerticesSA"] = switchText(options.labelVerticesSpectrum);
  settings["GEIncludeDatapointsSA"] = switchText(options.includeDatapointsSpectrum);
  settings["GEIncludeContourMapSA"] = switchText(options.includeContourMapSpectrum);
  settings["GESAChannels"] = std::to_string(static_cast<int>(options.spectrumChannels));
  settings["GESAInterference"] = std::to_string(static_cast<int>(options.spectrumInterference));
  settings["GEMinSignalStrengthSA"] = std::to_string(options.minSignalStrengthSpectrumDbm);
  settings["GEIncludeImageMap"] = switchText(options.includeImageMap);
  settings["GEAltitudeScale"] = std::to_string(static_cast<int>(options.altitudeScale));
  settings["GEDetailLevel"] = std::to_string(options.detailLevel);
  settings["GEViewFile"] = switchText(options.viewFile);
  settings["GEIconHost"] = options.iconHost;
}

}  // namespace corvanta
