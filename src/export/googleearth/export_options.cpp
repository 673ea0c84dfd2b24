#include "export/googleearth/export_options.h"

#include <algorithm>
#include <array>
#include <optional>

#include "common/number_text.h"
#include "common/text_helpers.h"

namespace corvanta {
namespace {

constexpr std::array<std::string_view, 23> kKeys = {
    "GEIncludeCoverageGraphs", "GELabelVertices",   "GEIncludeDatapoints",       "GEIncludeContourMap",
    "GELabelAPLocations",      "GEIncludeNoiseGraphs", "GEMinSignalStrength",    "GEAPsToInclude",
    "GEGraphEachAP",           "GEGraphGroupedBySSID", "GEGraphAllCombined",     "GEIncludeCoverageGraphsSA",
    "GELabelVerticesSA",       "GEIncludeDatapointsSA", "GEIncludeContourMapSA", "GESAChannels",
    "GESAInterference",        "GEMinSignalStrengthSA", "GEIncludeImageMap",     "GEAltitudeScale",
    "GEDetailLevel",           "GEViewFile",            "GEIconHost",
};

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
