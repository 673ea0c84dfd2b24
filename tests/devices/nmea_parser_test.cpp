#include "devices/gps/nmea_parser.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvanta {
namespace {

// Sentences of the logs below, written from the NMEA 0183 and Garmin formats
// with their checksums worked out by hand (XOR of the characters between
// '$' and '*').
// A multi-constellation receiver: GN positions, GL satellites.
const std::string kGnGga = "$GNGGA,101530.00,5230.5200,N,01323.4400,E,1,18,0.7,34.2,M,39.8,M,,*4D\r\n";
const std::string kGnRmc = "$GNRMC,101530.00,A,5230.5200,N,01323.4400,E,0.02,,141226,,,A*58\r\n";
const std::string kGnGsa = "$GNGSA,A,3,05,12,15,18,20,25,29,,,,,,1.3,0.7,1.1*2C\r\n";
const std::string kGlGsv = "$GLGSV,2,1,07,65,23,045,31,71,58,110,38,72,52,290,40,73,13,330,22*6B\r\n";
const std::string kGnGga2 = "$GNGGA,101531.00,5230.5210,N,01323.4410,E,1,18,1.6,34.3,M,39.8,M,,*4D\r\n";
// An old GPS-only receiver in the southern hemisphere.
const std::string kGpGga = "$GPGGA,083015,3351.2840,S,15112.5600,E,1,05,2.4,21.0,M,22.1,M,,*6E\r\n";
const std::string kGpRmc = "$GPRMC,083015,A,3351.2840,S,15112.5600,E,000.5,054.7,141226,011.8,E*62\r\n";
const std::string kGpGsv = "$GPGSV,3,1,11,03,03,111,00,04,15,270,00,06,01,010,00,13,06,292,00*74\r\n";
const std::string kGpVtg = "$GPVTG,054.7,T,034.4,M,005.5,N,010.2,K*48\r\n";
// Garmin's own position sentence, western hemisphere, PDOP 3.
const std::string kPgrmf = "$PGRMF,1234,345600,141226,083015,18,4043.1100,N,07400.3500,W,A,2,0,0,3,2*3B\r\n";
// Galileo and BeiDou talkers.
const std::string kGaGga = "$GAGGA,101530.00,4807.038,N,01131.000,W,1,09,1.2,500.0,M,47.0,M,,*67\r\n";
const std::string kGbRmc = "$GBRMC,101530.00,A,4807.038,N,01131.000,E,0.0,,141226,,,A*64\r\n";

const GpsFix kGnGgaFix{52.508666667, 13.390666667, 1};
const GpsFix kGnRmcFix{52.508666667, 13.390666667, kUnknownGpsAccuracy};
const GpsFix kGnGga2Fix{52.508683333, 13.390683333, 2};
const GpsFix kGpGgaFix{-33.854733333, 151.209333333, 2};
const GpsFix kGpRmcFix{-33.854733333, 151.209333333, kUnknownGpsAccuracy};
const GpsFix kPgrmfFix{40.7185, -74.005833333, 3};

struct ReadResult {
  std::vector<GpsFix> fixes;
  std::uint64_t errors = 0;
};

ReadResult readAll(NmeaFixReader& reader, const std::string& bytes) {
  ReadResult result;
  for (const char c : bytes) {
    if (reader.feed(c)) result.fixes.push_back(reader.fix());
  }
  result.errors = reader.errorCount();
  return result;
}

void expectFixes(const std::vector<GpsFix>& actual, const std::vector<GpsFix>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("fix " + std::to_string(i));
    EXPECT_NEAR(actual[i].latitude, expected[i].latitude, 1e-8);
    EXPECT_NEAR(actual[i].longitude, expected[i].longitude, 1e-8);
    EXPECT_EQ(actual[i].accuracy, expected[i].accuracy);
  }
}

std::string withoutChecksum(const std::string& sentence) {
  return sentence.substr(0, sentence.find('*')) + "\r\n";
}

TEST(NmeaFixReader, ReadsByteLogs) {
  struct Case {
    std::string name;
    std::string bytes;
    std::vector<GpsFix> fixes;
    std::optional<std::uint64_t> errors;  // nothing: at least one
  };
  const std::string longBody(300, 'A');
  const std::vector<Case> cases = {
      {"multi-constellation receiver", kGnGga + kGnRmc + kGnGsa + kGlGsv + kGnGga2, {kGnGgaFix, kGnRmcFix, kGnGga2Fix}, 0},
      {"GPS-only receiver", kGpGga + kGpRmc + kGpGsv + kGpVtg, {kGpGgaFix, kGpRmcFix}, 0},
      {"Garmin PGRMF", kPgrmf, {kPgrmfFix}, 0},
      {"Galileo and BeiDou talkers", kGaGga + kGbRmc,
       {{48.1173, -11.516666667, 1}, {48.1173, 11.516666667, kUnknownGpsAccuracy}}, 0},
      {"no checksum", withoutChecksum(kGnGga), {kGnGgaFix}, 0},
      {"checksum mismatch", "$GNGGA,101530.00,5230.5200,N,01323.4400,E,1,18,0.7,34.2,M,39.8,M,,*4C\r\n" + kGnRmc,
       {kGnRmcFix}, 1},
      // 'd' fails, "\r\n" are then outside a sentence.
      {"lower-case checksum digits", "$GNGGA,101530.00,5230.5200,N,01323.4400,E,1,18,0.7,34.2,M,39.8,M,,*4d\r\n" + kGnRmc,
       {kGnRmcFix}, 3},
      {"line noise between sentences", std::string("\x00\xff~#\r\n", 6) + kGpGga + "zz" + kGpRmc, {kGpGgaFix, kGpRmcFix}, 8},
      {"sentence cut off by the next", kGnGga.substr(0, 30) + kGnRmc, {kGnRmcFix}, 1},
      {"sentence cut off in the checksum", kGnGga.substr(0, kGnGga.size() - 3) + kGnRmc, {kGnRmcFix}, 1},
      {"CR without LF", kGnGga.substr(0, kGnGga.size() - 1) + kGnRmc, {kGnRmcFix}, 1},
      {"LF without CR after the checksum", kGnGga.substr(0, kGnGga.size() - 2) + "\n" + kGnRmc, {kGnRmcFix}, 1},
      {"bad address character", "$GP-GA,1*00\r\n" + kGpRmc, {kGpRmcFix}, std::nullopt},
      {"over-long sentence", "$GPTXT," + longBody + "\r\n" + kPgrmf, {kPgrmfFix}, std::nullopt},
      {"GGA with too few fields", withoutChecksum("$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9*") + kPgrmf,
       {kPgrmfFix}, 0},
      {"RMC with too few fields", withoutChecksum("$GNRMC,101530.00,A,5230.5200,N,01323.4400,E,0.02,,*"), {}, 0},
      {"PGRMF with too few fields", withoutChecksum("$PGRMF,1234,345600,141226,083015,18,4043.1100,N,07400.3500,W,A,2,0,0,3*"),
       {}, 0},
      {"empty position", withoutChecksum("$GPGGA,123519,,,,,0,00,,,M,,M,,*"), {{0.0, 0.0, kUnknownGpsAccuracy}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NmeaFixReader reader;
    const ReadResult result = readAll(reader, c.bytes);
    expectFixes(result.fixes, c.fixes);
    if (c.errors) {
      EXPECT_EQ(result.errors, *c.errors);
    } else {
      EXPECT_GT(result.errors, 0u);
    }
  }
}

TEST(NmeaFixReader, SentenceSplitAtEveryPointReadsOnce) {
  for (const std::string& sentence : {kGnGga, kGpRmc, kPgrmf}) {
    for (std::size_t split = 1; split < sentence.size(); ++split) {
      SCOPED_TRACE(sentence + " split at " + std::to_string(split));
      NmeaFixReader reader;
      EXPECT_TRUE(readAll(reader, sentence.substr(0, split)).fixes.empty());
      const ReadResult rest = readAll(reader, sentence.substr(split));
      EXPECT_EQ(rest.fixes.size(), 1u);
      EXPECT_EQ(rest.errors, 0u);
    }
  }
}

TEST(NmeaFixReader, ResetForgetsPartialSentenceAndErrorsButKeepsHandlers) {
  NmeaFixReader reader;
  readAll(reader, "noise" + kGnGga.substr(0, 40));
  ASSERT_GT(reader.errorCount(), 0u);
  reader.reset();
  EXPECT_EQ(reader.errorCount(), 0u);
  // The rest of the cut sentence is noise now, and the next one reads.
  const ReadResult result = readAll(reader, kGnGga.substr(40) + kPgrmf);
  expectFixes(result.fixes, {kPgrmfFix});
}

TEST(NmeaParser, ChecksumOfTheTextbookSentence) {
  NmeaParser parser;
  std::vector<std::string> seen;
  ASSERT_TRUE(parser.addHandler("GPGGA", [&](NmeaFields fields) {
    for (const auto field : fields) seen.emplace_back(field);
    return 7;
  }));
  int result = 0;
  for (const char c : std::string("$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n")) {
    result = parser.feed(c);
  }
  EXPECT_EQ(result, 7);
  EXPECT_EQ(parser.errorCount(), 0u);
  const std::vector<std::string> expected = {"GPGGA", "123519", "4807.038", "N", "01131.000", "E", "1", "08",
                                             "0.9",   "545.4",  "M",        "46.9", "M", "", ""};
  EXPECT_EQ(seen, expected);
}

int feedAll(NmeaParser& parser, const std::string& bytes) {
  int last = 0;
  for (const char c : bytes) last = parser.feed(c);
  return last;
}

TEST(NmeaParser, HandlersTriedInOrderUntilOnePositive) {
  NmeaParser parser;
  std::vector<std::string> calls;
  parser.addHandler("PGRMF", [&](NmeaFields) { calls.push_back("garmin"); return 9; });
  parser.addHandler("--RMC", [&](NmeaFields) { calls.push_back("declines"); return -1; });
  parser.addHandler("GNRMC", [&](NmeaFields) { calls.push_back("zero"); return 0; });
  parser.addHandler("--RMC", [&](NmeaFields) { calls.push_back("takes"); return 4; });
  parser.addHandler("GNRMC", [&](NmeaFields) { calls.push_back("never"); return 5; });
  EXPECT_EQ(feedAll(parser, kGnRmc), 4);
  EXPECT_EQ(calls, (std::vector<std::string>{"declines", "zero", "takes"}));
  // "--" stands for satellite talkers only: another talker's RMC is not theirs.
  calls.clear();
  EXPECT_EQ(feedAll(parser, withoutChecksum("$IIRMC,1,A,1,N,1,E,0,0,141226,,*")), 0);
  EXPECT_TRUE(calls.empty());
}

TEST(NmeaParser, RegistrationLimits) {
  NmeaParser parser;
  const auto handler = [](NmeaFields) { return 1; };
  EXPECT_FALSE(parser.addHandler("GPGG", handler));
  EXPECT_FALSE(parser.addHandler("GPGGA1", handler));
  EXPECT_FALSE(parser.addHandler("GP,GA", handler));
  EXPECT_FALSE(parser.addHandler("---GA", handler));
  EXPECT_FALSE(parser.addHandler("GPGGA", nullptr));
  for (std::size_t i = 0; i < NmeaParser::kMaxHandlers; ++i) EXPECT_TRUE(parser.addHandler("GPGGA", handler));
  EXPECT_FALSE(parser.addHandler("GPGGA", handler));
  parser.reset();
  EXPECT_TRUE(parser.addHandler("GPGGA", handler));
}

TEST(NmeaParser, LongestSentenceFitsTheBuffer) {
  for (const std::size_t length : {NmeaParser::kMaxSentenceLength, NmeaParser::kMaxSentenceLength + 1}) {
    SCOPED_TRACE(length);
    NmeaParser parser;
    parser.addHandler("GPTXT", [](NmeaFields) { return 1; });
    const std::string sentence = "$GPTXT," + std::string(length - 6, 'x') + "\r\n";
    EXPECT_EQ(feedAll(parser, sentence), length <= NmeaParser::kMaxSentenceLength ? 1 : 0);
  }
}

TEST(NmeaParser, SplitsAtMostTwentyFourFields) {
  NmeaParser parser;
  std::vector<std::string> seen;
  parser.addHandler("GPXXX", [&](NmeaFields fields) {
    for (const auto field : fields) seen.emplace_back(field);
    return 1;
  });
  std::string body = "$GPXXX";
  for (int i = 1; i <= 30; ++i) body += "," + std::to_string(i);
  ASSERT_EQ(feedAll(parser, body + "\r\n"), 1);
  ASSERT_EQ(seen.size(), NmeaParser::kMaxFields);
  EXPECT_EQ(seen[22], "22");
  EXPECT_EQ(seen[23], "23,24,25,26,27,28,29,30");
}

TEST(NmeaDegrees, ConvertsFieldsWithHemispheres) {
  struct Case {
    std::string value;
    std::string hemisphere;
    std::string positive;
    double degrees;
  };
  const std::vector<Case> cases = {
      {"4807.038", "N", "N", 48.1173},
      {"4807.038", "S", "N", -48.1173},
      {"01131.000", "W", "E", -11.516666667},
      {"01131.000", "E", "E", 11.516666667},
      {"17959.9999", "E", "E", 179.999998333},
      {"0000.0000", "N", "N", 0.0},
      {"0030.0", "N", "N", 0.5},
      {"", "N", "N", 0.0},
      {"4807.038", "", "N", -48.1173},  // only "N" and "E" are positive
      {"4807.038", "n", "N", -48.1173},
      {"48x7.038", "N", "N", 0.0},
      {"nan", "N", "N", 0.0},
      {"inf", "E", "E", 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value + " " + c.hemisphere);
    EXPECT_NEAR(nmeaDegrees(c.value, c.hemisphere, c.positive), c.degrees, 1e-8);
  }
}

GpsFix ggaWithHdop(const std::string& hdop) {
  const std::vector<std::string_view> fields = {"GPGGA", "1", "4807.038", "N", "01131.000", "E", "1", "08",
                                                hdop,    "5", "M",        "4", "M"};
  GpsFix fix;
  EXPECT_EQ(readGgaFix(fields, fix), 1);
  return fix;
}

TEST(GpsPositionHandlers, AccuracyFromDilutionOfPrecision) {
  struct Case {
    std::string value;
    std::int32_t gga;    // rounded HDOP
    std::int32_t pgrmf;  // whole PDOP
  };
  const std::vector<Case> cases = {
      {"0.9", 1, 0},  {"2.49", 2, 2}, {"2.5", 3, 2}, {"3", 3, 3},
      {"0.4", 0, 0},  {"0", kUnknownGpsAccuracy, kUnknownGpsAccuracy},
      {"", kUnknownGpsAccuracy, kUnknownGpsAccuracy},  {"-2", kUnknownGpsAccuracy, kUnknownGpsAccuracy},
      {"1e30", kUnknownGpsAccuracy, kUnknownGpsAccuracy},  {"x", kUnknownGpsAccuracy, kUnknownGpsAccuracy},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(ggaWithHdop(c.value).accuracy, c.gga);
    const std::vector<std::string_view> fields = {"PGRMF", "1", "2", "3", "4", "5", "4807.038", "N",
                                                  "01131.000", "E", "A", "2", "0", "0", c.value, "2"};
    GpsFix fix;
    ASSERT_EQ(readPgrmfFix(fields, fix), 1);
    EXPECT_EQ(fix.accuracy, c.pgrmf);
  }
}

TEST(GpsPositionHandlers, TooFewFieldsLeaveTheFixAlone) {
  const GpsFix before{1.0, 2.0, 3};
  const std::vector<std::string_view> twelve(12, "1");
  const std::vector<std::string_view> ten(10, "1");
  const std::vector<std::string_view> fifteen(15, "1");
  GpsFix fix = before;
  EXPECT_EQ(readGgaFix(twelve, fix), -1);
  EXPECT_EQ(readRmcFix(ten, fix), -1);
  EXPECT_EQ(readPgrmfFix(fifteen, fix), -1);
  EXPECT_EQ(fix, before);
}

}  // namespace
}  // namespace corvanta
