// The site reader: a complete site read back field by field, the defaults of
// omitted fields, one refusal per rule, and the example office.
#include "survey/sim/site_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "support/temporary_folder.h"
#include "survey/sim/radio_environment.h"

namespace corvanta::sim {
namespace {

// Every field set, none to its default. The materials are listed out of
// order (they come back sorted) and the BSSIDs mix upper and lower case.
const std::string kValidSite = R"json({
  "name": "Test floor",
  "map": { "image": "plans/floor 2.png", "widthM": 20, "heightM": 10, "mmPerPixel": 25 },
  "geoReference": { "latitude": 51.5, "longitude": -0.25 },
  "materials": {
    "glass": { "attenuationDb": 2.5, "thicknessMm": 20 },
    "concrete": { "attenuationDb": 12, "attenuation5GHzDb": 24, "thicknessMm": 250 }
  },
  "walls": [
    { "from": [0, 0], "to": [20, 0], "material": "concrete" },
    { "from": [10, 0], "to": [10, 4.5], "material": "glass" }
  ],
  "accessPoints": [
    { "bssid": "00:1A:2b:3C:4d:01", "ssid": "Lab", "channel": 11, "txPowerDbm": 15.5,
      "security": 3, "infrastructure": false, "position": [5, 7], "standard": "n", "streams": 2,
      "shortGuardInterval": true, "utilisation": 0.45, "extraLossDb": 15 },
    { "bssid": "02:00:5e:ff:aa:02", "ssid": "Guest", "channel": 149, "txPowerDbm": 18,
      "security": 99, "infrastructure": true, "position": [20, 10], "standard": "ac", "widthMhz": 80,
      "streams": 3, "utilisation": 0.05 }
  ],
  "interferers": [
    { "name": "Microwave oven", "centreMhz": 2450, "widthMhz": 20, "powerDbm": 20,
      "position": [15, 2], "dutyCycle": 0.3 }
  ],
  "environment": { "pathLossExponent": 2.5, "lossAt1mDb": 38, "shadowingDb": 0, "correlationM": 3,
                   "fadingDb": 0.5, "noiseFloorDbm": -92 },
  "client": { "ssid": "Lab", "roamingHysteresisDb": 4, "antennaGainDbi": -2, "streams": 1 },
  "walk": { "speedMps": 1.25, "sampleIntervalS": 0.25,
            "segments": [ { "mode": "continuous", "clicks": [[1, 1], [19, 1], [19, 9]] },
                          { "mode": "pointByPoint", "clicks": [[2, 8]] } ] }
})json";

// Only what is required.
const std::string kMinimalSite = R"json({
  "name": "Minimal",
  "map": { "image": "plan.png", "widthM": 10, "heightM": 10, "mmPerPixel": 50 },
  "materials": {},
  "walls": [],
  "accessPoints": [ { "bssid": "02:00:00:00:00:01", "ssid": "Net", "channel": 6, "security": 0,
                      "position": [5, 5] } ],
  "client": { "ssid": "Net" },
  "walk": { "segments": [ { "mode": "pointByPoint", "clicks": [[1, 1]] } ] }
})json";

// Replaces the one occurrence of from in a copy of text and returns the copy. A missing or
// repeated match records a non-fatal failure, so each case edits exactly the spot it means to. For
// example, "\"channel\": 11," occurs once in kValidSite because the Guest entry has 149. If from
// is absent, the text comes back unchanged, and the case that uses it then fails on the parse
// outcome as well.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  // The second search starts one past the first match, so that match is not counted again; any
  // later hit makes the edit ambiguous.
  EXPECT_EQ(text.find(from, at + 1), std::string::npos) << "ambiguous: " << from;
  // The edit is made only when from was found, because replace at npos would throw out_of_range.
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Parses the site in which every field is set and checks each one. The ASSERT stops the test
// before value() is read if parsing failed, and the parser's message is printed.
TEST(SiteReader, ReadsEveryField) {
  const auto result = parseSite(kValidSite);
  ASSERT_TRUE(result.ok()) << result.error();
  const Site& site = result.value();

  EXPECT_EQ(site.name, "Test floor");
  EXPECT_EQ(site.map.image, "plans/floor 2.png");
  EXPECT_EQ(site.map.widthM, 20.0);
  EXPECT_EQ(site.map.heightM, 10.0);
  EXPECT_EQ(site.map.mmPerPixel, 25.0);
  ASSERT_TRUE(site.geoReference);
  EXPECT_EQ(site.geoReference->latitude, 51.5);
  EXPECT_EQ(site.geoReference->longitude, -0.25);

  // Materials come back sorted by name: concrete comes first even though the document lists glass
  // first. Walls refer to materials by their index in this sorted list.
  ASSERT_EQ(site.materials.size(), 2u);
  EXPECT_EQ(site.materials[0].name, "concrete");
  EXPECT_EQ(site.materials[0].attenuationDb, 12.0);
  EXPECT_EQ(site.materials[0].thicknessMm, 250.0);
  EXPECT_EQ(site.materials[0].attenuation5GHzDb, 24.0);
  EXPECT_EQ(site.materials[1].name, "glass");
  // Glass has no attenuation5GHzDb, so attenuationDbIn(true) falls back to the single
  // attenuationDb of 2.5 in the 5 GHz band as well.
  EXPECT_FALSE(site.materials[1].attenuation5GHzDb) << "the same loss in both bands";
  EXPECT_EQ(site.materials[1].attenuationDbIn(true), 2.5);
  EXPECT_EQ(site.materials[1].attenuationDb, 2.5);
  EXPECT_EQ(site.materials[1].thicknessMm, 20.0);

  ASSERT_EQ(site.walls.size(), 2u);
  EXPECT_EQ(site.walls[0].from, (SitePoint{0, 0}));
  EXPECT_EQ(site.walls[0].to, (SitePoint{20, 0}));
  // The wall's "concrete" name resolves to index 0 and "glass" to index 1, the positions in the
  // sorted material list.
  EXPECT_EQ(site.walls[0].material, 0u);
  EXPECT_EQ(site.walls[1].from, (SitePoint{10, 0}));
  EXPECT_EQ(site.walls[1].to, (SitePoint{10, 4.5}));
  EXPECT_EQ(site.walls[1].material, 1u);

  ASSERT_EQ(site.accessPoints.size(), 2u);
  const SiteAccessPoint& lab = site.accessPoints[0];
  // The BSSID text "00:1A:2b:3C:4d:01" mixes upper and lower case, but it still yields these
  // bytes, so hex digits are read without regard to case.
  EXPECT_EQ(lab.bssid, (std::array<std::uint8_t, 6>{0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x01}));
  EXPECT_EQ(lab.ssid, "Lab");
  EXPECT_EQ(lab.channel, 11);
  EXPECT_EQ(lab.txPowerDbm, 15.5);
  // Security is kept as the integer given. 99 for Guest is also accepted; the refusal cases list
  // 0, 1, 2, 3 and 99 as the allowed values.
  EXPECT_EQ(lab.security, 3);
  EXPECT_FALSE(lab.infrastructure);
  EXPECT_EQ(lab.position, (SitePoint{5, 7}));
  // Standard "n" becomes PhyStandard::Ht. With widthMhz omitted the width is 20, and the 2 streams
  // and shortGuardInterval true are carried through.
  EXPECT_EQ(lab.radio, (RadioCapabilities{PhyStandard::Ht, 20, 2, true}));
  EXPECT_EQ(lab.utilisation, 0.45);
  EXPECT_EQ(lab.extraLossDb, 15.0);
  const SiteAccessPoint& guest = site.accessPoints[1];
  EXPECT_EQ(guest.bssid, (std::array<std::uint8_t, 6>{0x02, 0x00, 0x5e, 0xff, 0xaa, 0x02}));
  EXPECT_EQ(guest.ssid, "Guest");
  EXPECT_EQ(guest.channel, 149);
  EXPECT_EQ(guest.txPowerDbm, 18.0);
  EXPECT_EQ(guest.security, 99);
  EXPECT_TRUE(guest.infrastructure);
  EXPECT_EQ(guest.position, (SitePoint{20, 10}));  // on the map's corner: edges belong to the map
  // Standard "ac" becomes PhyStandard::Vht with the given 80 MHz width and 3 streams; the omitted
  // shortGuardInterval reads as false.
  EXPECT_EQ(guest.radio, (RadioCapabilities{PhyStandard::Vht, 80, 3, false}));
  EXPECT_EQ(guest.utilisation, 0.05);
  // extraLossDb is omitted for Guest and reads as 0.
  EXPECT_EQ(guest.extraLossDb, 0.0);

  ASSERT_EQ(site.interferers.size(), 1u);
  const Interferer& oven = site.interferers[0];
  EXPECT_EQ(oven.name, "Microwave oven");
  EXPECT_EQ(oven.centreMhz, 2450.0);
  EXPECT_EQ(oven.widthMhz, 20.0);
  EXPECT_EQ(oven.powerDbm, 20.0);
  EXPECT_EQ(oven.position, (SitePoint{15, 2}));
  EXPECT_EQ(oven.dutyCycle, 0.3);

  // shadowingDb is set explicitly to 0 here, so these six values come from the document and not
  // from SiteEnvironment's defaults.
  EXPECT_EQ(site.environment.pathLossExponent, 2.5);
  EXPECT_EQ(site.environment.lossAt1mDb, 38.0);
  EXPECT_EQ(site.environment.shadowingDb, 0.0);
  EXPECT_EQ(site.environment.correlationM, 3.0);
  EXPECT_EQ(site.environment.fadingDb, 0.5);
  EXPECT_EQ(site.environment.noiseFloorDbm, -92.0);

  EXPECT_EQ(site.client.ssid, "Lab");
  EXPECT_EQ(site.client.roamingHysteresisDb, 4.0);
  EXPECT_EQ(site.client.antennaGainDbi, -2.0);
  EXPECT_EQ(site.client.streams, 1);

  EXPECT_EQ(site.walk.speedMps, 1.25);
  EXPECT_EQ(site.walk.sampleIntervalS, 0.25);
  ASSERT_EQ(site.walk.segments.size(), 2u);
  EXPECT_EQ(site.walk.segments[0].mode, WalkMode::Continuous);
  EXPECT_EQ(site.walk.segments[0].clicks, (std::vector<SitePoint>{{1, 1}, {19, 1}, {19, 9}}));
  EXPECT_EQ(site.walk.segments[1].mode, WalkMode::PointByPoint);
  EXPECT_EQ(site.walk.segments[1].clicks, (std::vector<SitePoint>{{2, 8}}));
}

// The expected values are taken from default-constructed Client, Walk, SiteAccessPoint,
// SiteEnvironment and RadioCapabilities objects. The test therefore follows the site model's
// defaults instead of fixing their numbers; only txPowerDbm 17 and extraLossDb 0 are written out.
TEST(SiteReader, OmittedFieldsKeepTheDefaultsOfTheSiteModel) {
  const auto result = parseSite(kMinimalSite);
  ASSERT_TRUE(result.ok()) << result.error();
  const Site& site = result.value();
  EXPECT_FALSE(site.geoReference);
  EXPECT_TRUE(site.materials.empty());
  EXPECT_TRUE(site.walls.empty());
  EXPECT_TRUE(site.interferers.empty());
  ASSERT_EQ(site.accessPoints.size(), 1u);
  EXPECT_EQ(site.accessPoints[0].txPowerDbm, 17.0);
  EXPECT_TRUE(site.accessPoints[0].infrastructure);
  EXPECT_EQ(site.accessPoints[0].radio, RadioCapabilities{});
  EXPECT_EQ(site.accessPoints[0].utilisation, SiteAccessPoint{}.utilisation);
  EXPECT_EQ(site.accessPoints[0].extraLossDb, 0.0);
  EXPECT_EQ(site.client.roamingHysteresisDb, Client{}.roamingHysteresisDb);
  EXPECT_EQ(site.client.antennaGainDbi, Client{}.antennaGainDbi);
  EXPECT_EQ(site.client.streams, Client{}.streams);
  EXPECT_EQ(site.walk.speedMps, Walk{}.speedMps);
  EXPECT_EQ(site.walk.sampleIntervalS, Walk{}.sampleIntervalS);

  const SiteEnvironment defaults;
  EXPECT_EQ(site.environment.pathLossExponent, defaults.pathLossExponent);
  EXPECT_EQ(site.environment.lossAt1mDb, defaults.lossAt1mDb);
  EXPECT_EQ(site.environment.shadowingDb, defaults.shadowingDb);
  EXPECT_EQ(site.environment.correlationM, defaults.correlationM);
  EXPECT_EQ(site.environment.fadingDb, defaults.fadingDb);
  EXPECT_EQ(site.environment.noiseFloorDbm, defaults.noiseFloorDbm);
}

// Inserts an environment object holding only fadingDb after the empty walls of the minimal site.
// The other environment fields must keep their defaults, which shows the object is filled field by
// field rather than replaced as a whole.
TEST(SiteReader, AnEnvironmentWithSomeFieldsKeepsTheDefaultsOfTheOthers) {
  const auto result =
      parseSite(replaced(kMinimalSite, "\"walls\": [],", "\"walls\": [], \"environment\": { \"fadingDb\": 0 },"));
  ASSERT_TRUE(result.ok()) << result.error();
  const SiteEnvironment defaults;
  EXPECT_EQ(result.value().environment.fadingDb, 0.0);
  EXPECT_EQ(result.value().environment.pathLossExponent, defaults.pathLossExponent);
  EXPECT_EQ(result.value().environment.noiseFloorDbm, defaults.noiseFloorDbm);
}

// One document that must be refused. name labels the generated test and its failure output, text
// is the whole JSON, and message is the exact error string expected back.
struct RefusalCase {
  const char* name;
  std::string text;
  std::string message;
};

// Each case breaks one rule, mostly by a single replaced() edit of kValidSite. kMinimalSite is
// used where the valid site has no matching text, such as its empty walls and materials. The
// expected error starts with the path of the offending value. Object members are joined by dots,
// array elements are indexed in brackets, and materials are keyed by name, as in
// materials.glass.thicknessMm. Syntax errors instead begin with "line N, column M".
std::vector<RefusalCase> refusalCases() {
  // A reference to the constant valid site; every replaced() call below works on its own copy, so
  // the cases do not affect one another.
  const std::string& site = kValidSite;
  // Some edits rely on text that occurs only once. "\"widthMhz\": 20" exists only on the
  // interferer, because Lab has no widthMhz, and "\"streams\": 1" exists only on the client.
  // ChannelBeyondInt expects the full 4294967297 in its message, not a wrapped value.
  // FractionForInteger shows that 11.0 is refused even though it is whole. DuplicateBssid compares
  // bytes and reports the lower-case form. The corner [20, 10] is accepted but 20.5 is not.
  // Material names and SSIDs must match case.
  return {
      // Structure
      {"RootNotAnObject", "[1, 2]", "expected an object, found an array"},
      {"DuplicateKey", replaced(site, "\"channel\": 11,", "\"channel\": 11, \"channel\": 6,"),
       "accessPoints[0].channel: appears twice"},
      {"UnknownTopLevelField", replaced(site, "\"name\": \"Test floor\"", "\"nmae\": \"Test floor\""),
       "nmae: unknown field (known fields: name, map, geoReference, materials, walls, accessPoints, interferers, "
       "environment, client, walk)"},
      {"UnknownNestedField", replaced(site, "\"fadingDb\": 0.5", "\"fadingdB\": 0.5"),
       "environment.fadingdB: unknown field (known fields: pathLossExponent, lossAt1mDb, shadowingDb, correlationM, "
       "fadingDb, noiseFloorDbm)"},
      {"UnknownFieldInArrayElement", replaced(site, "\"channel\": 11,", "\"chanel\": 11,"),
       "accessPoints[0].chanel: unknown field (known fields: bssid, ssid, channel, txPowerDbm, security, "
       "infrastructure, position, standard, widthMhz, streams, shortGuardInterval, utilisation, extraLossDb)"},
      // Required fields
      {"MissingTopLevelObject", replaced(site, R"("client": { "ssid": "Lab", "roamingHysteresisDb": 4, "antennaGainDbi": -2, "streams": 1 },)", ""),
       "client: required field missing"},
      {"MissingMapWidth", replaced(site, "\"widthM\": 20, ", ""), "map.widthM: required field missing"},
      {"MissingSecurity", replaced(site, "\"security\": 3, ", ""), "accessPoints[0].security: required field missing"},
      {"MissingClicks",
       replaced(site, R"({ "mode": "pointByPoint", "clicks": [[2, 8]] })", R"({ "mode": "pointByPoint" })"),
       "walk.segments[1].clicks: required field missing"},
      // Types
      {"StringForNumber", replaced(site, "\"widthM\": 20", "\"widthM\": \"20\""),
       "map.widthM: expected a number, found a string"},
      {"FractionForInteger", replaced(site, "\"channel\": 11", "\"channel\": 11.0"),
       "accessPoints[0].channel: expected an integer, found a number"},
      {"StringForBoolean", replaced(site, "\"infrastructure\": false", "\"infrastructure\": \"no\""),
       "accessPoints[0].infrastructure: expected a boolean, found a string"},
      {"NullForString", replaced(site, "\"ssid\": \"Guest\"", "\"ssid\": null"),
       "accessPoints[1].ssid: expected a string, found null"},
      {"ObjectForArray", replaced(kMinimalSite, "\"walls\": [],", "\"walls\": {},"),
       "walls: expected an array, found an object"},
      {"NumberForObject", replaced(kMinimalSite, "\"materials\": {},", "\"materials\": 1,"),
       "materials: expected an object, found a number"},
      {"PointOfThreeValues", replaced(site, "\"position\": [5, 7]", "\"position\": [5, 7, 1]"),
       "accessPoints[0].position: expected a point [x, y], found an array of 3 values"},
      {"PointNotAnArray", replaced(site, "\"position\": [15, 2]", "\"position\": 15"),
       "interferers[0].position: expected a point [x, y], found a number"},
      {"PointWithStringCoordinate", replaced(site, "[[2, 8]]", "[[2, \"8\"]]"),
       "walk.segments[1].clicks[0][1]: expected a number, found a string"},
      {"IntegerBeyondSixtyFourBits", replaced(site, "\"channel\": 11", "\"channel\": 18446744073709551615"),
       "accessPoints[0].channel: 18446744073709551615 is out of range"},
      // Sizes, scale, speed and interval
      {"ZeroWidth", replaced(site, "\"widthM\": 20", "\"widthM\": 0"), "map.widthM: must be between 0.1 and 20000, found 0"},
      {"NegativeHeight", replaced(site, "\"heightM\": 10", "\"heightM\": -10"),
       "map.heightM: must be between 0.1 and 20000, found -10"},
      {"ZeroScale", replaced(site, "\"mmPerPixel\": 25", "\"mmPerPixel\": 0"),
       "map.mmPerPixel: must be between 0.01 and 10000, found 0"},
      {"EmptyImage", replaced(site, "\"plans/floor 2.png\"", "\"\""), "map.image: must not be empty"},
      {"ZeroThickness", replaced(site, "\"thicknessMm\": 20", "\"thicknessMm\": 0"),
       "materials.glass.thicknessMm: must be greater than 0, found 0"},
      {"NegativeAttenuation", replaced(site, "\"attenuationDb\": 12", "\"attenuationDb\": -1"),
       "materials.concrete.attenuationDb: must not be negative, found -1"},
      {"NegativeAttenuationAt5GHz", replaced(site, "\"attenuation5GHzDb\": 24", "\"attenuation5GHzDb\": -3"),
       "materials.concrete.attenuation5GHzDb: must not be negative, found -3"},
      // Radios
      {"UnknownStandard", replaced(site, "\"standard\": \"n\"", "\"standard\": \"ax\""),
       "accessPoints[0].standard: \"ax\" is not one of \"a/g\", \"n\", \"ac\""},
      {"AcAt24GHz", replaced(site, "\"standard\": \"n\"", "\"standard\": \"ac\""),
       "accessPoints[0].standard: 802.11ac is a 5 GHz standard, channel 11 is not"},
      {"WideChannelAt24GHz", replaced(site, "\"standard\": \"n\"", "\"standard\": \"n\", \"widthMhz\": 40"),
       "accessPoints[0].widthMhz: channel 11 has no 40 MHz block"},
      {"OddWidth", replaced(site, "\"widthMhz\": 80", "\"widthMhz\": 60"),
       "accessPoints[1].widthMhz: 60 is not one of 20, 40, 80"},
      {"HtAt80MHz", replaced(site, "\"standard\": \"ac\"", "\"standard\": \"n\""),
       "accessPoints[1].widthMhz: 802.11n channels are 20 or 40 MHz wide"},
      {"FiveStreams", replaced(site, "\"streams\": 3", "\"streams\": 5"),
       "accessPoints[1].streams: must be between 1 and 4, found 5"},
      {"LegacyWithTwoStreams", replaced(site, "\"standard\": \"n\"", "\"standard\": \"a/g\""),
       "accessPoints[0].streams: 802.11a/g has one stream"},
      {"UtilisationAboveOne", replaced(site, "\"utilisation\": 0.45", "\"utilisation\": 1.5"),
       "accessPoints[0].utilisation: must be between 0 and 1, found 1.5"},
      {"NegativeExtraLoss", replaced(site, "\"extraLossDb\": 15", "\"extraLossDb\": -15"),
       "accessPoints[0].extraLossDb: must not be negative, found -15"},
      {"ClientWithoutStreams", replaced(site, "\"streams\": 1", "\"streams\": 0"),
       "client.streams: must be between 1 and 4, found 0"},
      {"AbsurdAntenna", replaced(site, "\"antennaGainDbi\": -2", "\"antennaGainDbi\": 40"),
       "client.antennaGainDbi: must be between -20 and 20, found 40"},
      {"ZeroInterfererWidth", replaced(site, "\"widthMhz\": 20", "\"widthMhz\": 0"),
       "interferers[0].widthMhz: must be greater than 0, found 0"},
      {"ZeroCorrelationLength", replaced(site, "\"correlationM\": 3", "\"correlationM\": 0"),
       "environment.correlationM: must be greater than 0, found 0"},
      {"NegativeFading", replaced(site, "\"fadingDb\": 0.5", "\"fadingDb\": -0.5"),
       "environment.fadingDb: must not be negative, found -0.5"},
      {"NegativeHysteresis", replaced(site, "\"roamingHysteresisDb\": 4", "\"roamingHysteresisDb\": -4"),
       "client.roamingHysteresisDb: must not be negative, found -4"},
      {"HugeMap", replaced(site, "\"widthM\": 20", "\"widthM\": 1e300"),
       "map.widthM: must be between 0.1 and 20000, found 1e+300"},
      {"ZeroSpeed", replaced(site, "\"speedMps\": 1.25", "\"speedMps\": 0"),
       "walk.speedMps: must be between 0.05 and 20, found 0"},
      {"NegativeInterval", replaced(site, "\"sampleIntervalS\": 0.25", "\"sampleIntervalS\": -0.5"),
       "walk.sampleIntervalS: must be between 0.05 and 60, found -0.5"},
      {"LatitudeBeyondPole", replaced(site, "\"latitude\": 51.5", "\"latitude\": 90.5"),
       "geoReference.latitude: must be between -90 and 90, found 90.5"},
      // Outside the map
      {"AccessPointRightOfMap", replaced(site, "\"position\": [5, 7]", "\"position\": [20.5, 7]"),
       "accessPoints[0].position: [20.5, 7] lies outside the 20 x 10 m map"},
      {"InterfererBelowMap", replaced(site, "\"position\": [15, 2]", "\"position\": [15, -0.1]"),
       "interferers[0].position: [15, -0.1] lies outside the 20 x 10 m map"},
      {"WallEndAboveMap", replaced(site, "\"to\": [10, 4.5]", "\"to\": [10, 11]"),
       "walls[1].to: [10, 11] lies outside the 20 x 10 m map"},
      {"ClickLeftOfMap", replaced(site, "[19, 1], [19, 9]", "[19, 1], [-1, 9]"),
       "walk.segments[0].clicks[2]: [-1, 9] lies outside the 20 x 10 m map"},
      // Walls and materials
      {"ZeroLengthWall", replaced(site, "\"to\": [10, 4.5]", "\"to\": [10, 0.0005]"),
       "walls[1]: zero length (its ends are less than 1 mm apart)"},
      {"UnknownMaterial", replaced(site, "\"material\": \"glass\"", "\"material\": \"brick\""),
       "walls[1]: unknown material \"brick\""},
      {"MaterialOfAnotherCase", replaced(site, "\"material\": \"glass\"", "\"material\": \"Glass\""),
       "walls[1]: unknown material \"Glass\""},
      // Access points
      {"Channel14", replaced(site, "\"channel\": 149", "\"channel\": 14"),
       "accessPoints[1].channel: 14 is not a channel of the channel table"},
      {"Channel144", replaced(site, "\"channel\": 149", "\"channel\": 144"),
       "accessPoints[1].channel: 144 is not a channel of the channel table"},
      {"ChannelZero", replaced(site, "\"channel\": 11", "\"channel\": 0"),
       "accessPoints[0].channel: 0 is not a channel of the channel table"},
      {"ChannelBeyondInt", replaced(site, "\"channel\": 11", "\"channel\": 4294967297"),
       "accessPoints[0].channel: 4294967297 is not a channel of the channel table"},
      {"BssidOfFiveBytes", replaced(site, "\"00:1A:2b:3C:4d:01\"", "\"00:1A:2b:3C:4d\""),
       "accessPoints[0].bssid: \"00:1A:2b:3C:4d\" is not six hex bytes like \"00:1a:2b:3c:4d:5e\""},
      {"BssidWithDashes", replaced(site, "\"00:1A:2b:3C:4d:01\"", "\"00-1A-2b-3C-4d-01\""),
       "accessPoints[0].bssid: \"00-1A-2b-3C-4d-01\" is not six hex bytes like \"00:1a:2b:3c:4d:5e\""},
      {"BssidWithNonHexDigit", replaced(site, "\"00:1A:2b:3C:4d:01\"", "\"00:1A:2g:3C:4d:01\""),
       "accessPoints[0].bssid: \"00:1A:2g:3C:4d:01\" is not six hex bytes like \"00:1a:2b:3c:4d:5e\""},
      {"BssidOfSevenBytes", replaced(site, "\"00:1A:2b:3C:4d:01\"", "\"00:1A:2b:3C:4d:01:02\""),
       "accessPoints[0].bssid: \"00:1A:2b:3C:4d:01:02\" is not six hex bytes like \"00:1a:2b:3c:4d:5e\""},
      // The same bytes in another case are the same BSSID.
      {"DuplicateBssid", replaced(site, "02:00:5e:ff:aa:02", "00:1a:2B:3c:4D:01"),
       "accessPoints[1].bssid: 00:1a:2b:3c:4d:01 is already the BSSID of accessPoints[0]"},
      {"UnknownSecurity", replaced(site, "\"security\": 3", "\"security\": 4"),
       "accessPoints[0].security: 4 is not one of 0, 1, 2, 3, 99"},
      {"NegativeSecurity", replaced(site, "\"security\": 99", "\"security\": -1"),
       "accessPoints[1].security: -1 is not one of 0, 1, 2, 3, 99"},
      {"ClientSsidNotBroadcast",
       replaced(site, R"("ssid": "Lab", "roamingHysteresisDb")", R"("ssid": "lab", "roamingHysteresisDb")"),
       "client.ssid: \"lab\" is not the SSID of any access point"},
      {"NoAccessPoints",
       R"({ "name": "x", "map": { "image": "p.png", "widthM": 5, "heightM": 5, "mmPerPixel": 50 },
            "materials": {}, "walls": [], "accessPoints": [], "client": { "ssid": "Lab" },
            "walk": { "segments": [ { "mode": "pointByPoint", "clicks": [[1, 1]] } ] } })",
       "client.ssid: \"Lab\" is not the SSID of any access point"},
      // Interferers
      {"DutyCycleAboveOne", replaced(site, "\"dutyCycle\": 0.3", "\"dutyCycle\": 1.5"),
       "interferers[0].dutyCycle: must be between 0 and 1, found 1.5"},
      {"NegativeDutyCycle", replaced(site, "\"dutyCycle\": 0.3", "\"dutyCycle\": -0.1"),
       "interferers[0].dutyCycle: must be between 0 and 1, found -0.1"},
      // The walk
      {"WalkWithoutSegments",
       replaced(kMinimalSite, R"("segments": [ { "mode": "pointByPoint", "clicks": [[1, 1]] } ])", R"("segments": [])"),
       "walk.segments: a walk needs at least one segment"},
      {"SegmentWithoutClicks", replaced(site, "\"clicks\": [[2, 8]]", "\"clicks\": []"),
       "walk.segments[1].clicks: a segment needs at least one click"},
      {"ContinuousSegmentOfOneClick", replaced(site, "[[1, 1], [19, 1], [19, 9]]", "[[1, 1]]"),
       "walk.segments[0].clicks: a continuous segment needs at least 2 clicks"},
      {"ContinuousSegmentOfZeroLength", replaced(site, "[[1, 1], [19, 1], [19, 9]]", "[[1, 1], [1, 1], [1, 1]]"),
       "walk.segments[0]: a continuous segment of zero length"},
      {"UnknownWalkMode", replaced(site, "\"mode\": \"pointByPoint\"", "\"mode\": \"point-by-point\""),
       "walk.segments[1].mode: unknown walk mode \"point-by-point\" (known modes: continuous, pointByPoint)"},
  };
}

// Names the case in failure output instead of dumping its bytes.
void PrintTo(const RefusalCase& refusal, std::ostream* out) { *out << refusal.name; }

// A fixture with no state of its own; each instance receives one RefusalCase as its parameter.
class SiteReaderRefusal : public ::testing::TestWithParam<RefusalCase> {};

// The ASSERT keeps error() from being called on a successful result. The message is compared in
// full, so any change to the reader's wording must be matched in refusalCases().
TEST_P(SiteReaderRefusal, RefusesWithAMessageNamingTheField) {
  const RefusalCase& refusal = GetParam();
  const auto result = parseSite(refusal.text);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), refusal.message);
}

// Each case's name becomes the name of its test. Google Test requires these names to be unique and
// made only of letters, digits and underscores, which every name in the table satisfies.
INSTANTIATE_TEST_SUITE_P(SiteReader, SiteReaderRefusal, ::testing::ValuesIn(refusalCases()),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// The position is the character at which the parser gave up, the last one
// of a bad token (the closing quote of "heightM" after a missing comma); the
// wording after it is the JSON library's.
TEST(SiteReader, SyntaxErrorsGiveLineAndColumn) {
  // Only prefix is compared, because the text after the position and kind of error comes from the
  // JSON library.
  struct Case {
    const char* name;
    std::string text;
    std::string prefix;
  };
  const std::vector<Case> cases = {
      {"MissingComma", "{\n  \"name\": \"x\",\n  \"map\": {\n    \"widthM\": 20\n    \"heightM\": 10\n  }\n}",
       "line 5, column 13: syntax error"},
      // "nope" stops looking like null at its "o".
      {"BadLiteral", "{\n\n  \"name\": nope\n}", "line 3, column 12: syntax error"},
      {"CarriageReturnsCountAsColumns", "{\r\n  \"name\": nope\r\n}", "line 2, column 12: syntax error"},
      {"TrailingComma", R"({"name": "x",})", "line 1, column 14: syntax error"},
      {"EndsEarly", R"({"name": "x")", "line 1, column 13: syntax error"},
      {"Empty", "", "line 1, column 1: syntax error"},
      {"TextAfterTheDocument", "{}\n}", "line 2, column 1: syntax error"},
      {"NewlineInString", "{\n \"name\": \"a\nb\"}", "line 2, column 12: syntax error"},
      {"CommentsAreNotJson", "{\n  // the name\n  \"name\": \"x\"\n}", "line 2, column 3: syntax error"},
      {"NumberBeyondDouble", "{\n  \"name\": 1e400\n}", "line 2, column 15: number overflow"},
  };
  // SCOPED_TRACE attaches the case name to any failure in the loop. The ASSERT ends the whole test
  // at the first case that parses successfully, and the later cases are not run.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = parseSite(c.text);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().substr(0, c.prefix.size()), c.prefix) << result.error();
  }
}

// The syntax error in a file of realistic size: the line count must not be
// thrown off by the lines before it.
TEST(SiteReader, SyntaxErrorDeepInTheValidSiteNamesItsLine) {
  const std::string broken = replaced(kValidSite, "\"dutyCycle\": 0.3 }", "\"dutyCycle\": 0.3 ]");
  const auto result = parseSite(broken);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().substr(0, 32), "line 23, column 45: syntax error") << result.error();
}

// The std::ofstream temporary is flushed and closed at the end of its full expression, so the file
// is complete before readSiteFile opens it.
TEST(SiteReader, ReadsAFileAndReportsFilesItCannotRead) {
  const corvanta::testing::TemporaryFolder folder;
  const std::string path = folder / "site.json";
  std::ofstream(path) << kValidSite;
  const auto result = readSiteFile(path);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result.value().name, "Test floor");
  EXPECT_EQ(result.value().walk.segments.size(), 2u);

  // A path that does not exist fails when the file is opened, and the message joins the path with
  // strerror(ENOENT).
  const std::string missing = folder / "missing.json";
  const auto missingResult = readSiteFile(missing);
  ASSERT_FALSE(missingResult.ok());
  EXPECT_EQ(missingResult.error(), "cannot open " + missing + ": " + std::strerror(ENOENT));

  // For a directory, the test expects opening to succeed and reading to fail. The message then
  // says "cannot read" with strerror(EISDIR) rather than "cannot open".
  const auto folderResult = readSiteFile(folder.path());
  ASSERT_FALSE(folderResult.ok());
  EXPECT_EQ(folderResult.error(), "cannot read " + folder.path() + ": " + std::strerror(EISDIR));
}

// parseBssid accepts hex digits in either case, and formatBssid writes lower case with colons, so
// the text round-trips to its lower-case form. Each bad input breaks the form in one way: it is
// empty, has a one-digit byte, has a leading or trailing space, uses a semicolon as a separator,
// puts a colon in the wrong place, or contains a non-hex x.
TEST(SiteReader, BssidTextRoundTrips) {
  const auto bytes = parseBssid("0A:1b:2C:3d:4E:ff");
  ASSERT_TRUE(bytes);
  EXPECT_EQ(*bytes, (std::array<std::uint8_t, 6>{0x0a, 0x1b, 0x2c, 0x3d, 0x4e, 0xff}));
  EXPECT_EQ(formatBssid(*bytes), "0a:1b:2c:3d:4e:ff");
  for (const char* bad : {"", "0a:1b:2c:3d:4e:f", " 0a:1b:2c:3d:4e:ff", "0a:1b:2c:3d:4e:ff ", "0a:1b:2c:3d:4e;ff",
                          "0a1b:2c:3d:4e:ff:0", "0x:1b:2c:3d:4e:ff"}) {
    EXPECT_FALSE(parseBssid(bad)) << bad;
  }
}

// ---------------------------------------------------------------------------
// The example office

double distanceM(SitePoint a, SitePoint b) { return std::hypot(b.xM - a.xM, b.yM - a.yM); }

// Projects p onto the line through a and b and clamps the parameter t to [0, 1], so the nearest
// point always lies on the segment. A zero-length segment uses a itself. For example, with p (5,
// 3), a (0, 0) and b (10, 0), t = 50 / 100 = 0.5 and the distance is 3; for p (12, 0), t = 1.2 is
// clamped to 1 and the distance is 2.
double distanceToSegmentM(SitePoint p, SitePoint a, SitePoint b) {
  const double dx = b.xM - a.xM;
  const double dy = b.yM - a.yM;
  const double lengthSquared = dx * dx + dy * dy;
  const double t =
      lengthSquared == 0.0 ? 0.0 : std::clamp(((p.xM - a.xM) * dx + (p.yM - a.yM) * dy) / lengthSquared, 0.0, 1.0);
  return distanceM(p, {a.xM + t * dx, a.yM + t * dy});
}

// Whether the open segments ab and cd cross or touch.
bool segmentsMeet(SitePoint a, SitePoint b, SitePoint c, SitePoint d) {
  // The z component of (p − o) × (q − o). Its sign tells on which side of the line through o and p
  // the point q lies, and it is zero when the three points are collinear.
  const auto cross = [](SitePoint o, SitePoint p, SitePoint q) {
    return (p.xM - o.xM) * (q.yM - o.yM) - (p.yM - o.yM) * (q.xM - o.xM);
  };
  const double d1 = cross(c, d, a);
  const double d2 = cross(c, d, b);
  const double d3 = cross(a, b, c);
  const double d4 = cross(a, b, d);
  // A proper crossing needs strictly opposite signs on both tests: a and b on opposite sides of
  // cd, and c and d on opposite sides of ab. Collinear and end-on cases, where a sign is zero,
  // fall through to the distance test.
  if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return true;
  // An end point within 5 cm of the other segment counts as meeting. This covers touching and
  // collinear overlap, and also near misses that a pure crossing test would let through.
  constexpr double kTouchM = 0.05;
  return distanceToSegmentM(a, c, d) < kTouchM || distanceToSegmentM(b, c, d) < kTouchM ||
         distanceToSegmentM(c, a, b) < kTouchM || distanceToSegmentM(d, a, b) < kTouchM;
}

// Read once for all the tests below.
const Result<Site, std::string>& exampleOffice() {
  // The function-local static is initialised on the first call only (thread-safe since C++11), so
  // the example file is read once for all the example tests. CORVANTA_EXAMPLES_DIR must expand to
  // a string literal for the concatenation to compile.
  static const Result<Site, std::string> result = readSiteFile(CORVANTA_EXAMPLES_DIR "/office/site.json");
  return result;
}

// Checks the example office: its map size, the channels and radios of the Corvanta access points,
// the neighbouring networks, the interferer, and the walk modes.
TEST(SiteReaderExample, HasTheAdvertisedNetworksAndWalk) {
  const auto& result = exampleOffice();
  ASSERT_TRUE(result.ok()) << result.error();
  const Site& site = result.value();
  EXPECT_EQ(site.map.widthM, 60.0);
  EXPECT_EQ(site.map.heightM, 40.0);
  // Six of ours (802.11n on 1, 6 and 11, 802.11ac at 80 MHz on 36, 100 and
  // 149) and two neighbouring networks off this floor, sharing spectrum with ours.
  ASSERT_EQ(site.accessPoints.size(), 9u);
  std::multiset<int> ourChannels;
  std::multiset<std::string> neighbours;
  // Any access point whose SSID is not Corvanta counts as a neighbour: it must have a positive
  // extraLossDb and is skipped. Corvanta access points on channels up to 13 must be Ht at 20 MHz,
  // and those on higher channels Vht at 80 MHz.
  for (const SiteAccessPoint& ap : site.accessPoints) {
    if (ap.ssid != "Corvanta") {
      neighbours.insert(ap.ssid);
      EXPECT_GT(ap.extraLossDb, 0.0) << ap.ssid << " is off this floor";
      continue;
    }
    ourChannels.insert(ap.channel);
    EXPECT_EQ(ap.security, 3);
    EXPECT_EQ(ap.extraLossDb, 0.0);
    EXPECT_EQ(ap.radio.standard, ap.channel <= 13 ? PhyStandard::Ht : PhyStandard::Vht) << ap.channel;
    EXPECT_EQ(ap.radio.widthMhz, ap.channel <= 13 ? 20 : 80) << ap.channel;
    EXPECT_GE(ap.txPowerDbm, 5.0);
    EXPECT_LE(ap.txPowerDbm, 20.0);
  }
  // As a multiset comparison, this fails if any channel is used twice or is missing.
  EXPECT_EQ(ourChannels, (std::multiset<int>{1, 6, 11, 36, 100, 149}));
  EXPECT_EQ(std::set<std::string>(neighbours.begin(), neighbours.end()).size(), 2u);
  // Some neighbours share a channel (or an 80 MHz block) with one of ours.
  int sharing = 0;
  // Counts (neighbour, ours) pairs whose occupied bands overlap. They overlap when the lower of
  // the two highs exceeds the higher of the two lows. For example, bands 100–120 and 110–130
  // overlap, but 100–120 and 120–140 only touch and are not counted.
  for (const SiteAccessPoint& ap : site.accessPoints) {
    if (ap.ssid == "Corvanta") continue;
    const auto band = occupiedBand(ap);
    // occupiedBand can return an empty result; if it does for any access point, the test stops
    // here.
    ASSERT_TRUE(band);
    for (const SiteAccessPoint& ours : site.accessPoints) {
      if (ours.ssid != "Corvanta") continue;
      const auto ourBand = occupiedBand(ours);
      ASSERT_TRUE(ourBand);
      if (std::min(band->highMhz, ourBand->highMhz) > std::max(band->lowMhz, ourBand->lowMhz)) ++sharing;
    }
  }
  EXPECT_GE(sharing, 2);
  EXPECT_EQ(site.client.ssid, "Corvanta");
  EXPECT_TRUE(site.geoReference);

  // Asserting the size first makes it safe to read interferers[0].
  ASSERT_GE(site.interferers.size(), 1u);
  EXPECT_EQ(site.interferers[0].centreMhz, 2450.0);

  // True if any segment of the walk has the given mode; the walk must contain both modes and must
  // start with a continuous segment.
  const auto hasMode = [&](WalkMode mode) {
    return std::any_of(site.walk.segments.begin(), site.walk.segments.end(),
                       [&](const WalkSegment& segment) { return segment.mode == mode; });
  };
  EXPECT_TRUE(hasMode(WalkMode::Continuous));
  EXPECT_TRUE(hasMode(WalkMode::PointByPoint));
  EXPECT_EQ(site.walk.segments.front().mode, WalkMode::Continuous);
}

// What the simulation's tests rely on: enough continuous walk for about
// 1,400 samples, and each access point passed within 2 m so that its
// strongest sample lies near it.
TEST(SiteReaderExample, ContinuousWalkCoversTheFloorAndPassesEveryAccessPoint) {
  const auto& result = exampleOffice();
  ASSERT_TRUE(result.ok()) << result.error();
  const Site& site = result.value();
  // Sums the lengths of the legs between consecutive clicks in continuous segments only.
  // Point-by-point clicks add no distance.
  double lengthM = 0.0;
  for (const WalkSegment& segment : site.walk.segments) {
    if (segment.mode != WalkMode::Continuous) continue;
    for (std::size_t i = 1; i < segment.clicks.size(); ++i) {
      lengthM += distanceM(segment.clicks[i - 1], segment.clicks[i]);
    }
  }
  EXPECT_GE(lengthM, 600.0);
  EXPECT_LE(lengthM, 800.0);

  // For each access point on this floor, finds the shortest distance to any continuous leg.
  // Starting at 1e9 means an access point with no continuous leg anywhere fails the 2 m check.
  for (const SiteAccessPoint& ap : site.accessPoints) {
    // Neighbours are recognised by a positive extraLossDb. The first example test requires this
    // for every non-Corvanta access point and zero for every Corvanta one.
    if (ap.extraLossDb > 0.0) continue;   // a neighbour off this floor
    double nearestM = 1e9;
    for (const WalkSegment& segment : site.walk.segments) {
      if (segment.mode != WalkMode::Continuous) continue;
      for (std::size_t i = 1; i < segment.clicks.size(); ++i) {
        nearestM = std::min(nearestM, distanceToSegmentM(ap.position, segment.clicks[i - 1], segment.clicks[i]));
      }
    }
    EXPECT_LE(nearestM, 2.0) << formatBssid(ap.bssid);
  }
}

// Realism, not a rule of the simulation: access points hang away from walls,
// and the surveyor walks through doorways, not through walls.
TEST(SiteReaderExample, AccessPointsClearOfWallsAndWalkThroughDoorways) {
  const auto& result = exampleOffice();
  ASSERT_TRUE(result.ok()) << result.error();
  const Site& site = result.value();
  // Every access point on this floor must be at least 2 m from every wall segment, with the
  // distance measured to the nearest point of the segment.
  for (const SiteAccessPoint& ap : site.accessPoints) {
    if (ap.extraLossDb > 0.0) continue;   // a neighbour off this floor
    for (const Wall& wall : site.walls) {
      EXPECT_GE(distanceToSegmentM(ap.position, wall.from, wall.to), 2.0) << formatBssid(ap.bssid);
    }
  }
  // Every click of every segment must be at least 0.3 m from every wall. Each continuous leg,
  // joining click i − 1 to click i, must not meet any wall, which includes passing within 5 cm of
  // a wall's end. Point-by-point segments have no legs to check.
  for (std::size_t s = 0; s < site.walk.segments.size(); ++s) {
    const WalkSegment& segment = site.walk.segments[s];
    for (std::size_t i = 0; i < segment.clicks.size(); ++i) {
      for (std::size_t w = 0; w < site.walls.size(); ++w) {
        const Wall& wall = site.walls[w];
        EXPECT_GE(distanceToSegmentM(segment.clicks[i], wall.from, wall.to), 0.3)
            << "segment " << s << " click " << i << " wall " << w;
        if (segment.mode == WalkMode::Continuous && i > 0) {
          EXPECT_FALSE(segmentsMeet(segment.clicks[i - 1], segment.clicks[i], wall.from, wall.to))
              << "segment " << s << " leg " << i << " wall " << w;
        }
      }
    }
  }
}

}  // namespace
}  // namespace corvanta::sim
