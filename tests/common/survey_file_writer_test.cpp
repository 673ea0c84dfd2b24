// The survey file writer: exact bytes, round trips and the flavours.
//
// The golden file tests/data/golden/written_v12.cvs holds the exact bytes of
// goldenSurvey(). When a change of the format is intended, regenerate it with
//   CORVANTA_UPDATE_GOLDEN=1 ./build/default/tests/common/corvanta_common_tests --gtest_filter='SurveyFileWriter.*'
// and review the diff line by line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "common/survey_file.h"

namespace corvanta {
namespace {

// Built from the CORVANTA_TEST_DATA_DIR macro given at compile time; both WritesTheGoldenBytes and
// SavesAtomicallyAndReadsTheFileBack compare their output with this file, so it must be
// regenerated whenever goldenSurvey() or the format changes.
const std::string kGoldenPath = std::string(CORVANTA_TEST_DATA_DIR) + "/golden/written_v12.cvs";

// Amplitudes are base minus i % 3, plus 60 where i % 40 falls in 10..13, floored at -117. With
// base -100: bin 0 is -100, bin 1 is -101, bin 10 is -100+60-1 = -41. With the bases used here
// (-90 to -110) the lowest value is -112, so the floor is never reached.
std::vector<std::int8_t> sweep(std::size_t bins, int base) {
  std::vector<std::int8_t> amplitudes(bins);
  for (std::size_t i = 0; i < bins; ++i) {
    // Mostly floor-level noise with a peak, so runs and escapes both occur.
    const int peak = (i % 40 >= 10 && i % 40 < 14) ? 60 : 0;
    amplitudes[i] = static_cast<std::int8_t>(std::max(-117, base + peak - static_cast<int>(i % 3)));
  }
  return amplitudes;
}

// Covers the awkward cases in one survey: commas, quotes and backslashes in text, CR/LF in notes,
// negative and near-limit coordinates, an access point on channel -1, a location with no access
// point and a segment end. Any edit here changes the golden bytes.
Survey goldenSurvey() {
  Survey survey;
  SurveyProperties& p = survey.properties;
  p.name = "Warehouse, level 2";
  p.company = "Velnor";
  p.contact = "J. Doe";
  p.surveyor = "Kim";
  p.date = "2026/12/13";
  p.time = "09:05";
  p.address = "1 Quay Street";
  p.building = "B";
  p.floor = "2";
  p.area = "North wing";
  // Embedded LF, CRLF and a backslash put the writer's line-break and backslash escaping into the
  // golden bytes.
  p.notes = "First line\nSecond line with a \\ backslash\r\nend";
  MapCalibration& c = survey.calibration;
  c.image = "/home/kim/maps/level2.png";
  c.scaleMmPerPixel = 304.8f;
  c.scaleDistanceMm = 9144.0f;
  c.scalePixels = 30;
  c.widthMm = 243840;
  c.heightMm = 182880;
  c.xUpperLeft = -121920;
  c.yUpperLeft = 91440;
  c.gpsLongitude = -122.419416;
  c.gpsLatitude = 37.774929;
  c.gpsWorldX = 1500;
  c.gpsWorldY = -2500;
  // Field order as TreeSettingsByFlavour reads it back: checked list, APLocations, Select,
  // Threshold1, Threshold2, Transparency.
  survey.treeSettings = ApTreeSettings{"0,2,-6", 1, 0, -82, -62, 96};

  survey.referencePoints.add({1000, 2000}, "Door, north");
  survey.referencePoints.add({-3000, 4000}, "");
  // The returned table indices are used below; the report-flavour output shows Lobby at 0, Guest
  // at 1 and adhoc at 2.
  const std::int32_t lobby = survey.lookupOrAddAccessPoint({0x00, 0x11, 0x22, 0x33, 0x44, 0x55}, 6, "Lobby, \"main\"", 3, 1);
  const std::int32_t guest = survey.lookupOrAddAccessPoint({0x00, 0x11, 0x22, 0x33, 0x44, 0x66}, 11, "Guest\\Net", 0, 1);
  // Channel -1 is written as "Ch?" in the report flavour.
  survey.lookupOrAddAccessPoint({0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff}, -1, "adhoc", 1, 0);
  survey.apLocations.add({5000, 6000}, "Lobby AP", lobby);
  // Index -1 ties this location to no table entry; the report flavour writes it with an empty MAC
  // and -1 fields.
  survey.apLocations.add({7000, 8000}, "Spare", -1);

  DataPoint first;
  first.position = {100, 200};
  first.id = 0;
  first.flags = kFlagWifi | kFlagSpectrum;
  first.signalDbm = -61;
  first.noiseDbm = -95;
  first.channel = 6;
  first.rateMbps = 54;
  first.associatedAp = lobby;
  first.rxErrors = 1;
  first.txErrors = 65535;
  first.collisions = 3;
  first.multiCollisions = 4;
  first.rttMs = 12;
  first.count = 2;
  first.readings.push_back(ApReading{guest, -70, -95, 11, 0, 0, 54});
  // Refers to the adhoc entry by its raw table index 2.
  first.readings.push_back(ApReading{2, -88, -100, 1, 0, 0, 11});
  first.sweep24.emplace(SpectrumSweep{sweep(kSweepBins24, -100)});
  first.sweep5.emplace(SpectrumSweep{sweep(kSweepBins5, -110)});
  survey.appendPoint(first);

  DataPoint spectrumOnly;
  spectrumOnly.position = {-300, -400};
  spectrumOnly.id = 1;
  spectrumOnly.flags = kFlagSpectrum;
  spectrumOnly.signalDbm = -30;  // the peak of its sweep
  spectrumOnly.noiseDbm = -100;
  spectrumOnly.sweep24.emplace(SpectrumSweep{sweep(kSweepBins24, -90)});
  survey.appendPoint(spectrumOnly);
  // Ends the segment holding the first two points, so the file has a closed segment followed by
  // another one.
  survey.appendPoint(DataPoint::segmentEnd());

  DataPoint bare;
  // Values near the 32-bit limits; WritingLeavesTheSurveyUnchanged expects this point's line to
  // end an open file.
  bare.position = {2147483647, -2147483647};
  bare.id = 2;
  survey.appendPoint(bare);
  // One past the highest id in use (2).
  survey.nextPointId = 3;
  survey.closeLastSegment();  // as the document does before a save
  return survey;
}

// Serialises to an in-memory string; the default flavour matches the golden file.
std::string written(const Survey& survey, SurveyFlavour flavour = SurveyFlavour::SurveyProgram) {
  StringByteSink sink;
  writeSurvey(survey, sink, flavour);
  return sink.take();
}

// A read failure is reported through EXPECT with its message and an empty Survey is returned, so
// the calling test goes on and fails at its comparisons.
Survey readBack(const std::string& text, SurveyFlavour flavour = SurveyFlavour::SurveyProgram) {
  MemoryByteSource source(text);
  SurveyReadResult result = readSurvey(source, flavour);
  EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error().message);
  return result.ok() ? std::move(result).value().survey : Survey{};
}

// Binary mode keeps CR/LF bytes as written; a missing file yields an empty string, so the
// comparison fails rather than the test aborting.
std::string fileContent(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

TEST(SurveyFileWriter, WritesTheGoldenBytes) {
  Survey survey = goldenSurvey();
  const std::string text = written(survey);
  // With the variable set the golden file is rewritten first, so the comparison below passes on
  // that run and the diff shows in version control.
  if (std::getenv("CORVANTA_UPDATE_GOLDEN")) {
    std::ofstream(kGoldenPath, std::ios::binary) << text;
  }
  EXPECT_EQ(text, fileContent(kGoldenPath));
}

TEST(SurveyFileWriter, ReadsBackEqual) {
  Survey original = goldenSurvey();
  const std::string text = written(original);
  Survey loaded = readBack(text);

  // Markers come back in reverse order; everything else as written.
  Survey expected = original;
  // Reversing the expected markers rather than the loaded ones keeps the comparison on the whole
  // Survey in one EXPECT_EQ.
  std::reverse(expected.referencePoints.markers().begin(), expected.referencePoints.markers().end());
  std::reverse(expected.apLocations.markers().begin(), expected.apLocations.markers().end());
  EXPECT_EQ(loaded, expected);
}

// Each load reverses the markers, so two round trips restore the original order and the third
// write must match the first byte for byte.
TEST(SurveyFileWriter, SecondSaveAndLoadRestoresMarkerOrderAndBytes) {
  Survey original = goldenSurvey();
  const std::string first = written(original);
  Survey once = readBack(first);
  const std::string second = written(once);
  Survey twice = readBack(second);
  EXPECT_EQ(twice.referencePoints, original.referencePoints);
  EXPECT_EQ(twice.apLocations, original.apLocations);
  EXPECT_EQ(written(twice), first);
}

// With one marker in each list the reversal on load has no effect, so a single round trip already
// reproduces the bytes.
TEST(SurveyFileWriter, RewritesAFileWithSingleMarkersByteForByte) {
  Survey survey = goldenSurvey();
  survey.referencePoints.remove(1);
  survey.apLocations.remove(1);
  const std::string first = written(survey);
  Survey loaded = readBack(first);
  EXPECT_EQ(written(loaded), first);
}

// Lines far beyond 1023 characters: a long Notes text, a noisy 5 GHz sweep
// that packs into no runs, a long SSID.
TEST(SurveyFileWriter, ReadsBackLinesOfAnyLength) {
  Survey survey = goldenSurvey();
  survey.properties.notes = std::string(3000, 'n') + "\n" + std::string(3000, 'm');
  // An SSID made only of separators checks that escaping survives in a very long line.
  survey.accessPoints[1].ssid = std::string(2000, ',');
  std::vector<std::int8_t> noisy(kSweepBins5);
  // Neighbouring bins always differ, so the packer can form no runs and the line grows to its
  // longest.
  for (std::size_t i = 0; i < noisy.size(); ++i) noisy[i] = static_cast<std::int8_t>(i % 2 ? -30 : -45);
  survey.points[0].sweep5.emplace(SpectrumSweep{noisy});

  const std::string text = written(survey);
  EXPECT_NE(text.find("\n5:^2d^1e^2d"), std::string::npos);  // about 2000 characters, no runs
  Survey loaded = readBack(text);
  EXPECT_EQ(loaded.properties.notes, survey.properties.notes);
  EXPECT_EQ(loaded.accessPoints[1].ssid, survey.accessPoints[1].ssid);
  ASSERT_TRUE(loaded.points[0].sweep5);
  EXPECT_EQ(loaded.points[0].sweep5->amplitudesDbm, noisy);
}

// Saving never changes the survey, whichever writer saves it; a list left
// open is written as it stands.
TEST(SurveyFileWriter, WritingLeavesTheSurveyUnchanged) {
  Survey open = goldenSurvey();
  // Drops the segment end that closeLastSegment added, leaving the last segment open.
  open.removeLastPoint();  // the last segment is not closed
  const std::string path = ::testing::TempDir() + "/unchanged.cvs";
  // Each writer is run on a copy of three surveys (golden, open and empty) and the copy must still
  // equal its source afterwards.
  const struct {
    const char* name;
    std::function<void(const Survey&)> write;
  } writers[] = {
      {"writeSurvey", [](const Survey& survey) { written(survey); }},
      {"writeSurveyDataPoints",
       [](const Survey& survey) {
         StringByteSink sink;
         writeSurveyDataPoints(survey, sink);
       }},
      {"writeSurveyPointLines",
       [](const Survey& survey) {
         StringByteSink sink;
         writeSurveyPointLines(survey, sink);
       }},
      {"saveSurveyFile",
       [&path](const Survey& survey) { ASSERT_EQ(saveSurveyFile(survey, path, SurveyFlavour::SurveyProgram), std::nullopt); }},
  };
  for (const auto& writer : writers) {
    for (const Survey& original : {goldenSurvey(), open, Survey{}}) {
      Survey survey = original;
      writer.write(survey);
      // Names the writer and the point count so a failure shows which of the twelve cases broke.
      EXPECT_EQ(survey, original) << writer.name << " with " << original.points.size() << " points";
    }
  }
  std::remove(path.c_str());

  const std::string text = written(open);
  // The file ends with the bare point's line and a blank line; a segment end would add another
  // point line before it.
  const std::string lastLines = "\nD:2147483647,-2147483647\n\n";  // no segment end added
  ASSERT_GT(text.size(), lastLines.size());
  EXPECT_EQ(text.substr(text.size() - lastLines.size()), lastLines);
  // It reads back as it was: the points as written, the last segment open.
  EXPECT_EQ(readBack(text).points, open.points);
}

// The reloaded calibration keeps the width and height read from the file, and the next write
// repeats them unchanged.
TEST(SurveyFileWriter, KeepsCalibrationWhenTheImageWasNeverDecoded) {
  Survey survey = goldenSurvey();
  Survey loaded = readBack(written(survey));
  EXPECT_EQ(loaded.calibration.widthMm, 243840);
  EXPECT_NE(written(loaded).find("\nWidth:243840\nHeight:182880\n"), std::string::npos);
}

TEST(SurveyFileWriter, TreeSettingsByFlavour) {
  Survey survey = goldenSurvey();
  EXPECT_NE(written(survey).find("\nAPsChecked:0,2,-6\nAPLocations:1\nSelect:0\nThreshold1:-82\nThreshold2:-62\n"
                                 "Transparency:96\n"),
            std::string::npos);
  // With Select at 1 the writer leaves APsChecked empty even though the list is still set.
  survey.treeSettings.select = 1;  // "all": the checked list is not kept
  EXPECT_NE(written(survey).find("\nAPsChecked:\nAPLocations:1\nSelect:1\n"), std::string::npos);
  // The report flavour writes fixed tree values (empty list, 0, 0, -80, -60, 128) whatever the
  // survey holds.
  EXPECT_NE(written(survey, SurveyFlavour::ReportProgram)
                .find("\nAPsChecked:\nAPLocations:0\nSelect:0\nThreshold1:-80\nThreshold2:-60\nTransparency:128\n"),
            std::string::npos);
}

TEST(SurveyFileWriter, ReportFlavourWritesNumberlessLocationsAmongTheOthers) {
  // The report reader adds a numberless location for each table entry without a place: Guest and
  // adhoc here, beside the two placed ones.
  Survey survey = readBack(written(*std::make_unique<Survey>(goldenSurvey())), SurveyFlavour::ReportProgram);
  // Read by the report program: two placed locations and one numberless
  // location for each table entry without a place.
  ASSERT_EQ(survey.apLocations.size(), 4u);
  StringByteSink sink;
  writeSurveyHeaderAndMarkers(survey, sink, SurveyFlavour::ReportProgram);
  const std::string text = sink.text();
  // Starts at the blank line that precedes the first location line.
  const std::string section = text.substr(text.find("\n\nA") + 1);
  // Unplaced entries come first without a number; a comma is written as backslash-semicolon, a
  // backslash is doubled and channel -1 shows as "Ch?".
  EXPECT_EQ(section,
            "\nA:,,aa:bb:cc:dd:ee:ff/Ch?,adhoc,2,1,0,\n"
            "A:,,00:11:22:33:44:66/Ch11,Guest\\\\Net,1,0,1,\n"
            "A1:5000,6000,00:11:22:33:44:55/Ch6,Lobby\\; \"main\",0,3,1,Lobby AP\n"
            "A2:7000,8000,,,-1,-1,-1,Spare\n"
            "\n");
  // Read back by the report program, the same locations in reverse order.
  Survey again = readBack(written(survey, SurveyFlavour::ReportProgram), SurveyFlavour::ReportProgram);
  ASSERT_EQ(again.apLocations.size(), 4u);
  // Reading reverses the order, so the first location now equals the last one before.
  EXPECT_EQ(again.apLocations.markers()[0], survey.apLocations.markers()[3]);
  EXPECT_EQ(again.accessPoints, survey.accessPoints);
}

// Writing the header and markers and then the data points into one sink must give exactly what
// writeSurvey writes for the same flavour.
TEST(SurveyFileWriter, SplitWriterMakesTheWholeFile) {
  Survey whole = goldenSurvey();
  Survey split = goldenSurvey();
  StringByteSink sink;
  writeSurveyHeaderAndMarkers(split, sink, SurveyFlavour::ReportProgram);
  writeSurveyDataPoints(split, sink);
  EXPECT_EQ(sink.text(), written(whole, SurveyFlavour::ReportProgram));
}

TEST(SurveyFileWriter, SavesAtomicallyAndReadsTheFileBack) {
  const std::string path = ::testing::TempDir() + "/saved.cvs";
  Survey survey = goldenSurvey();
  // nullopt means success; otherwise the optional holds an error message.
  ASSERT_EQ(saveSurveyFile(survey, path, SurveyFlavour::SurveyProgram), std::nullopt);
  EXPECT_EQ(fileContent(path), fileContent(kGoldenPath));
  const SurveyReadResult loaded = readSurveyFile(path, SurveyFlavour::SurveyProgram);
  ASSERT_TRUE(loaded.ok());
  EXPECT_EQ(loaded.value().survey.points.size(), survey.points.size());
  std::remove(path.c_str());

  // The message carries the system's error text, checked here for the missing-directory case.
  const auto failure = saveSurveyFile(survey, "/nonexistent/folder/x.cvs", SurveyFlavour::SurveyProgram);
  ASSERT_TRUE(failure.has_value());
  EXPECT_NE(failure->find("No such file or directory"), std::string::npos);
}

}  // namespace
}  // namespace corvanta
