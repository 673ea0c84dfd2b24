#include "export/googleearth/export_options.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace corvanta {
namespace {

using Settings = std::map<std::string, std::string>;

TEST(GoogleEarthExportOptions, DefaultsAsStoredUnderTheirKeys) {
  const Settings expected = {
      {"GEIncludeCoverageGraphs", "1"}, {"GELabelVertices", "1"},        {"GEIncludeDatapoints", "1"},
      {"GEIncludeContourMap", "0"},     {"GELabelAPLocations", "1"},     {"GEIncludeNoiseGraphs", "0"},
      {"GEMinSignalStrength", "-99"},   {"GEAPsToInclude", ""},          {"GEGraphEachAP", "0"},
      {"GEGraphGroupedBySSID", "1"},    {"GEGraphAllCombined", "0"},     {"GEIncludeCoverageGraphsSA", "1"},
      {"GELabelVerticesSA", "1"},       {"GEIncludeDatapointsSA", "1"},  {"GEIncludeContourMapSA", "0"},
      {"GESAChannels", "2"},            {"GESAInterference", "0"},       {"GEMinSignalStrengthSA", "-99"},
      {"GEIncludeImageMap", "0"},       {"GEAltitudeScale", "0"},        {"GEDetailLevel", "50"},
      {"GEViewFile", "1"},              {"GEIconHost", ""},
  };
  Settings written;
  writeGoogleEarthExportOptions(readGoogleEarthExportOptions({}), written);
  EXPECT_EQ(written, expected);

  // The key list names exactly the keys written, and nothing else passes.
  std::set<std::string> listed;
  for (std::string_view key : googleEarthExportOptionKeys()) {
    listed.emplace(key);
    EXPECT_TRUE(isGoogleEarthExportOptionKey(key)) << key;
  }
  std::set<std::string> writtenKeys;
  for (const auto& entry : written) writtenKeys.insert(entry.first);
  EXPECT_EQ(listed, writtenKeys);
  EXPECT_EQ(listed.size(), googleEarthExportOptionKeys().size());
  for (const char* unknown : {"GEBogus", "gedetaillevel", "", "Units"}) {
    EXPECT_FALSE(isGoogleEarthExportOptionKey(unknown)) << unknown;
  }
}

TEST(GoogleEarthExportOptions, WrittenOptionsReadBack) {
  GoogleEarthExportOptions options;
  options.includeCoverageGraphs = false;
  options.labelVertices = false;
  options.includeDatapoints = false;
  options.includeContourMap = true;
  options.labelApLocations = false;
  options.includeNoiseGraphs = true;
  options.minSignalStrengthDbm = -70;
  options.apsToInclude = "00:11:22:33:44:55/Ch6 00:11:22:33:44:66/Ch?";
  options.graphEachAp = true;
  options.graphGroupedBySsid = false;
  options.graphAllCombined = true;
  options.includeCoverageGraphsSpectrum = false;
  options.labelVerticesSpectrum = false;
  options.includeDatapointsSpectrum = false;
  options.includeContourMapSpectrum = true;
  options.spectrumChannels = SpectrumChannelSets::EachChannel;
  options.spectrumInterference = SpectrumReduction::Average;
  options.minSignalStrengthSpectrumDbm = -80;
  options.includeImageMap = true;
  options.altitudeScale = AltitudeScale::LargeCities;
  options.detailLevel = 100;
  options.viewFile = false;
  options.iconHost = "https://icons.example.com";
  ASSERT_NE(options, GoogleEarthExportOptions{});
  Settings settings = {{"Units", "1"}};
  writeGoogleEarthExportOptions(options, settings);
  EXPECT_EQ(readGoogleEarthExportOptions(settings), options);
  EXPECT_EQ(settings.at("Units"), "1");
}

struct StoredCase {
  const char* key;
  const char* value;
  std::function<bool(const GoogleEarthExportOptions&)> check;
  const char* expectation;
};

TEST(GoogleEarthExportOptions, StoredValuesOutOfRangeAreClampedOrDefaulted) {
  using O = const GoogleEarthExportOptions&;
  const std::vector<StoredCase> cases = {
      {"GEDetailLevel", "0", [](O o) { return o.detailLevel == 1; }, "clamped to 1"},
      {"GEDetailLevel", "500", [](O o) { return o.detailLevel == 100; }, "clamped to 100"},
      {"GEDetailLevel", "-3", [](O o) { return o.detailLevel == 1; }, "clamped to 1"},
      {"GEDetailLevel", " 75 ", [](O o) { return o.detailLevel == 75; }, "blanks ignored"},
      {"GEDetailLevel", "fifty", [](O o) { return o.detailLevel == 50; }, "default"},
      {"GEDetailLevel", "99999999999", [](O o) { return o.detailLevel == 50; }, "default (beyond 32 bits)"},
      {"GEAltitudeScale", "7", [](O o) { return o.altitudeScale == AltitudeScale::OptimizedForSurveyArea; },
       "default"},
      {"GEAltitudeScale", "-1", [](O o) { return o.altitudeScale == AltitudeScale::OptimizedForSurveyArea; },
       "default"},
      {"GEAltitudeScale", "2", [](O o) { return o.altitudeScale == AltitudeScale::SmallCities; }, "small cities"},
      {"GESAChannels", "5", [](O o) { return o.spectrumChannels == SpectrumChannelSets::Both; }, "default"},
      {"GESAChannels", "0", [](O o) { return o.spectrumChannels == SpectrumChannelSets::Combined; }, "combined"},
      {"GESAInterference", "3", [](O o) { return o.spectrumInterference == SpectrumReduction::Maximum; }, "default"},
      {"GESAInterference", "1", [](O o) { return o.spectrumInterference == SpectrumReduction::Average; }, "average"},
      {"GEMinSignalStrength", "-150", [](O o) { return o.minSignalStrengthDbm == -99; }, "clamped to -99"},
      {"GEMinSignalStrength", "20", [](O o) { return o.minSignalStrengthDbm == 0; }, "clamped to 0"},
      {"GEMinSignalStrength", "-60", [](O o) { return o.minSignalStrengthDbm == -60; }, "kept"},
      {"GEMinSignalStrengthSA", "-100", [](O o) { return o.minSignalStrengthSpectrumDbm == -99; }, "clamped"},
      {"GEGraphEachAP", "2", [](O o) { return o.graphEachAp; }, "nonzero is on"},
      {"GEGraphEachAP", "true", [](O o) { return o.graphEachAp; }, "true is on"},
      {"GEViewFile", "0", [](O o) { return !o.viewFile; }, "off"},
      {"GEViewFile", "FALSE", [](O o) { return !o.viewFile; }, "false is off"},
      {"GEViewFile", "maybe", [](O o) { return o.viewFile; }, "default"},
      {"GEIconHost", " http://icons.example.com ", [](O o) { return o.iconHost == "http://icons.example.com"; },
       "blanks trimmed"},
  };
  for (const StoredCase& c : cases) {
    const GoogleEarthExportOptions options = readGoogleEarthExportOptions({{c.key, c.value}});
    EXPECT_TRUE(c.check(options)) << c.key << "=" << c.value << ": expected " << c.expectation;
  }
}

TEST(GoogleEarthExportOptions, OkNeedsSomethingToGraphForWifiOptions) {
  GoogleEarthExportOptions options;
  options.graphGroupedBySsid = false;
  EXPECT_TRUE(options.wifiOptionsLackGraphChoice());
  options.graphAllCombined = true;
  EXPECT_FALSE(options.wifiOptionsLackGraphChoice());
  GoogleEarthExportOptions noWifi;
  noWifi.graphGroupedBySsid = false;
  noWifi.includeCoverageGraphs = noWifi.labelVertices = noWifi.includeDatapoints = noWifi.labelApLocations = false;
  EXPECT_EQ(noWifi.wifiOptionCount(), 0);
  EXPECT_FALSE(noWifi.wifiOptionsLackGraphChoice());
}

// The table the command line documents and checks values with says what the
// settings reader does: every value within an option's range is read as
// given, one step outside it is not (it is clamped or gives the default).
TEST(GoogleEarthExportOptions, TableRangesAreWhatTheReaderTakes) {
  const auto table = googleEarthExportOptionTable();
  ASSERT_EQ(table.size(), googleEarthExportOptionKeys().size());
  for (std::size_t i = 0; i < table.size(); ++i) {
    const GoogleEarthExportOptionInfo& option = table[i];
    EXPECT_EQ(option.key, googleEarthExportOptionKeys()[i]);
    EXPECT_EQ(findGoogleEarthExportOption(option.key), &option);
    EXPECT_FALSE(option.meaning.empty()) << option.key;
    auto readBack = [&option](const std::string& value) {
      Settings written;
      writeGoogleEarthExportOptions(readGoogleEarthExportOptions({{std::string(option.key), value}}), written);
      return written.at(std::string(option.key));
    };
    if (option.kind == ExportOptionKind::Text) {
      EXPECT_EQ(readBack("some text"), "some text") << option.key;
      EXPECT_EQ(googleEarthExportOptionRangeText(option), "text");
      continue;
    }
    for (int value = option.low; value <= option.high; ++value) {
      EXPECT_EQ(readBack(std::to_string(value)), std::to_string(value)) << option.key;
    }
    if (option.kind == ExportOptionKind::Number) {
      // A switch reads any nonzero number as on, so only numbers have an edge.
      EXPECT_NE(readBack(std::to_string(option.low - 1)), std::to_string(option.low - 1)) << option.key;
      EXPECT_NE(readBack(std::to_string(option.high + 1)), std::to_string(option.high + 1)) << option.key;
    } else {
      EXPECT_EQ(option.low, 0);
      EXPECT_EQ(option.high, 1);
      EXPECT_EQ(googleEarthExportOptionRangeText(option), "0 or 1");
    }
  }
  EXPECT_EQ(findGoogleEarthExportOption("GEBogus"), nullptr);
  EXPECT_EQ(googleEarthExportOptionRangeText(*findGoogleEarthExportOption("GEMinSignalStrength")), "-99 to 0");
  EXPECT_EQ(googleEarthExportOptionDefault("GEDetailLevel"), "50");
  EXPECT_EQ(googleEarthExportOptionDefault("GEIconHost"), "");
}

}  // namespace
}  // namespace corvanta
