// Refusals and edge cases of the survey file reader, in both flavours.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "common/survey_file.h"
#include "common/survey_line_reader.h"
#include "support/recording_sink.h"

namespace corvanta {
namespace {

// A small valid version 12 file; cases replace parts of it.
const std::string kValidFile =
    "FileType:SSSURVEY\n"
    "Product:Corvanta Site Survey, 2.1.2\n"
    "Version:12\n"
    "\n"
    "Name:Warehouse\n"
    "Company:Velnor\n"
    "Contact:\n"
    "Surveyor:Kim\n"
    "Date:2026/12/13\n"
    "Time:14:05\n"
    "Address:\n"
    "Building:B\n"
    "Floor:2\n"
    "Area:\n"
    "Image:C:\\maps\\floor2.png\n"
    "Scale:304.799988\n"
    "ScaleDist:1000.000000\n"
    "ScalePixels:50\n"
    "Width:1000\n"
    "Height:800\n"
    "xUpperLeft:-500\n"
    "yUpperLeft:400\n"
    "xGPSLong:2147483648.000000\n"
    "yGPSLat:2147483648.000000\n"
    "xGPSWorldPos:-2147483648\n"
    "yGPSWorldPos:-2147483648\n"
    "APsChecked:0,-6\n"
    "APLocations:1\n"
    "Select:2\n"
    "Threshold1:-85\n"
    "Threshold2:-65\n"
    "Transparency:100\n"
    "Notes:line one\\nline two\n"
    "\n"
    "R2:10,20,door, north\n"
    "R1:30,40,\n"
    "\n"
    "A1:5,6,00:11:22:33:44:55/Ch6,Lob\\;by,0,3,1,AP one\n"
    "A:,,00:11:22:33:44:66/Ch11,Guest,1,0,1,\n"
    "\n"
    "D:100,200,-61,-95,6,54,0,1,2,3,4,5,0\n"
    "+:-70,11,54,1,-95\n"
    "2:*H54\n"
    "D:300,-50\n"
    "S:0,0\n"
    "+:-80,1,11,0,-95\n"
    "\n";

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

SurveyReadResult read(const std::string& text, SurveyFlavour flavour = SurveyFlavour::SurveyProgram) {
  MemoryByteSource source(text);
  return readSurvey(source, flavour);
}

TEST(SurveyFileReader, LoadsValidFile) {
  const SurveyReadResult result = read(kValidFile);
  ASSERT_TRUE(result.ok()) << result.error().message;
  const Survey& survey = result.value().survey;
  EXPECT_EQ(result.value().formatVersion, 12);
  EXPECT_EQ(survey.properties.name, "Warehouse");
  EXPECT_EQ(survey.properties.notes, "line one\nline two");
  EXPECT_EQ(survey.calibration.image, "C:\\maps\\floor2.png");
  EXPECT_FLOAT_EQ(survey.calibration.scaleMmPerPixel, 304.8f);
  EXPECT_EQ(survey.calibration.widthMm, 1000);  // kept as read until the image is decoded
  EXPECT_EQ(survey.calibration.heightMm, 800);
  EXPECT_EQ(survey.calibration.gpsLongitude, kUnsetDegrees);
  EXPECT_EQ(survey.calibration.gpsWorldX, kUnsetCoordinate);
  EXPECT_EQ(survey.treeSettings.apsChecked, "0,-6");
  EXPECT_EQ(survey.treeSettings.select, 2);
  EXPECT_EQ(survey.treeSettings.threshold1Dbm, -85);
  EXPECT_EQ(survey.treeSettings.transparency, 100);

  ASSERT_EQ(survey.referencePoints.size(), 2u);
  EXPECT_EQ(survey.referencePoints.markers()[0], (MapMarker{2, {10, 20}, "door, north", -1}));
  EXPECT_EQ(survey.referencePoints.markers()[1], (MapMarker{1, {30, 40}, "", -1}));
  ASSERT_EQ(survey.apLocations.size(), 1u);  // the numberless line is a table entry only
  EXPECT_EQ(survey.apLocations.markers()[0], (MapMarker{1, {5, 6}, "AP one", 0}));
  ASSERT_EQ(survey.accessPoints.size(), 2u);
  EXPECT_EQ(survey.accessPoints[0], (AccessPoint{"00:11:22:33:44:55/Ch6", "Lob,by", 3, 1}));
  EXPECT_EQ(survey.accessPoints[1], (AccessPoint{"00:11:22:33:44:66/Ch11", "Guest", 0, 1}));

  ASSERT_EQ(survey.points.size(), 3u);
  const DataPoint& first = survey.points[0];
  EXPECT_EQ(first.id, 0);
  EXPECT_EQ(first.flags, kFlagWifi | kFlagSpectrum);
  EXPECT_EQ(first.position, (WorldPoint{100, 200}));
  EXPECT_EQ(first.signalDbm, -61);
  EXPECT_EQ(first.noiseDbm, -95);
  EXPECT_EQ(first.channel, 6);
  EXPECT_EQ(first.rateMbps, 54);
  EXPECT_EQ(first.associatedAp, 0);
  EXPECT_EQ(first.rxErrors, 1);
  EXPECT_EQ(first.txErrors, 2);
  EXPECT_EQ(first.collisions, 3);
  EXPECT_EQ(first.multiCollisions, 4);
  EXPECT_EQ(first.rttMs, 5);
  ASSERT_EQ(first.readings.size(), 1u);
  EXPECT_EQ(first.readings[0].apNumber, 1);
  EXPECT_EQ(first.readings[0].signalDbm, -70);
  EXPECT_EQ(first.readings[0].channel, 11);
  ASSERT_TRUE(first.sweep24);
  EXPECT_EQ(first.sweep24->amplitudesDbm, std::vector<std::int8_t>(84, -100));
  EXPECT_FALSE(first.sweep5);

  EXPECT_EQ(survey.points[1].flags, 0u);
  EXPECT_EQ(survey.points[1].id, 1);
  EXPECT_EQ(survey.points[2].kind, PointKind::SegmentEnd);
  EXPECT_EQ(survey.points[2].id, -1);
  EXPECT_TRUE(survey.points[2].readings.empty());  // a reading after a segment end is dropped
  EXPECT_EQ(survey.nextPointId, 2);
}

TEST(SurveyFileReader, ReportFlavourKeepsNumberlessLocationsAndDropsIdsAndTreeSettings) {
  const SurveyReadResult result = read(kValidFile, SurveyFlavour::ReportProgram);
  ASSERT_TRUE(result.ok()) << result.error().message;
  const Survey& survey = result.value().survey;
  ASSERT_EQ(survey.apLocations.size(), 2u);
  EXPECT_EQ(survey.apLocations.markers()[1], (MapMarker{kUnsetMarkerNumber, {0, 0}, "", 1}));
  EXPECT_EQ(survey.points[0].id, -1);
  EXPECT_EQ(survey.points[1].id, -1);
  EXPECT_EQ(survey.treeSettings, ApTreeSettings{});
  EXPECT_EQ(survey.calibration.widthMm, 1000);
  EXPECT_EQ(survey.accessPoints.size(), 2u);
}

struct RefusalCase {
  const char* name;
  std::string text;
  SurveyFlavour flavour;
  std::string message;
};

std::vector<RefusalCase> refusalCases() {
  const auto survey = SurveyFlavour::SurveyProgram;
  const auto report = SurveyFlavour::ReportProgram;
  const std::string newerSurvey =
      "This survey file was generated with a more recent version of the software.\n"
      "You must upgrade this application in order to support this survey file.";
  const std::string newerReport =
      "This survey file was generated with a more recent version of the software.  "
      "You must upgrade this application in order to support this survey file.";
  const std::string header = "FileType:SSSURVEY\nProduct:x\nVersion:12\n\n";
  return {
      {"EmptyFile", "", survey, "This is not a valid survey data file."},
      {"EmptyFirstLine", "\nProduct:x\n", survey, "This is not a valid survey data file."},
      {"WrongFormatLine", "FileType:SSREPORT\n", survey, "This is not a valid survey data file."},
      {"BinaryGarbage", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), survey,
       "This is not a valid survey data file."},
      {"ReportEmptyFile", "", report, "This is not a valid data file."},
      {"ReportWrongFormatLine", "FileType:SSSURVEYX\n", report, "This is not a valid data file."},
      {"NewerVersion", replaced(kValidFile, "Version:12", "Version:13"), survey, newerSurvey},
      {"ReportNewerVersion", replaced(kValidFile, "Version:12", "Version:13"), report, newerReport},
      {"VersionOverflows32Bits", replaced(kValidFile, "Version:12", "Version:99999999999"), survey,
       "Malformed value found on line 3 while loading survey file."},
      {"WrongProductTag", replaced(kValidFile, "Product:", "Producer:"), survey,
       "Expected \"Product\" on line 2 while loading survey file."},
      {"HeaderLineWithoutColon", replaced(kValidFile, "Version:12", "Version 12"), survey,
       "Expected \":\" on line 3 while loading survey file."},
      {"MissingBlankAfterHeader", replaced(kValidFile, "Version:12\n\n", "Version:12\nName:x\n"), survey,
       "Expected \":\" on line 4 while loading survey file."},
      {"MissingProperty", replaced(kValidFile, "Company:Velnor\n", ""), survey,
       "Expected \"Company\" on line 6 while loading survey file."},
      {"ReportMissingProperty", replaced(kValidFile, "Company:Velnor\n", ""), report,
       "Expected \"Company\" on line 6 while loading survey file."},
      {"PropertyOutOfOrder", replaced(kValidFile, "Image:", "Picture:"), survey,
       "Expected \"Image\" on line 15 while loading survey file."},
      {"WidthOverflows", replaced(kValidFile, "Width:1000", "Width:2147483648"), survey,
       "Malformed value found on line 19 while loading survey file."},
      {"ReferenceWithoutCommaAfterY", replaced(kValidFile, "R1:30,40,", "R1:30,40"), survey,
       "Expected \",\" on line 36 while loading survey file."},
      {"ReferenceWithoutNumber", replaced(kValidFile, "R1:30,40,", "R:30,40,"), survey,
       "Expected \"R#:\" on line 36 while loading survey file."},
      {"ReferenceWithWrongLetter", replaced(kValidFile, "R1:30,40,", "A1:30,40,"), survey,
       "Expected \"R#:\" on line 36 while loading survey file."},
      {"ReferenceTagWithLetters", replaced(kValidFile, "R1:30,40,", "R5x:1,2,"), survey,
       "Malformed tag name found on line 36 while loading survey file."},
      {"ReferenceNumberOverflows", replaced(kValidFile, "R1:30,40,", "R99999999999:1,2,"), survey,
       "Malformed tag name found on line 36 while loading survey file."},
      {"ReferenceWithEmptyValue", replaced(kValidFile, "R1:30,40,", "R1:"), survey,
       "Malformed value found on line 36 while loading survey file."},
      {"ReferenceEndingAfterX", replaced(kValidFile, "R1:30,40,", "R1:30,"), survey,
       "Malformed value found on line 36 while loading survey file."},
      {"ReferenceLineWithoutColon", replaced(kValidFile, "R1:30,40,", "R1 30 40"), survey,
       "Expected \":\" on line 36 while loading survey file."},
      {"ReferenceCoordinateOverflows", replaced(kValidFile, "R1:30,40,", "R1:30,-99999999999,"), survey,
       "Malformed value found on line 36 while loading survey file."},
      {"AccessPointWithWrongLetter", replaced(kValidFile, "A1:5,6", "R1:5,6"), survey,
       "Expected \"A#:\" on line 38 while loading survey file."},
      {"AccessPointTagWithLetters", replaced(kValidFile, "A1:5,6", "Ax:5,6"), survey,
       "Malformed tag name found on line 38 while loading survey file."},
      {"AccessPointWithEmptyApNumber", replaced(kValidFile, "Lob\\;by,0,3,1", "Lob\\;by,,3,1"), survey,
       "Malformed value found on line 38 while loading survey file."},
      {"AccessPointWithEmptySecurity", replaced(kValidFile, "Lob\\;by,0,3,1", "Lob\\;by,0,,1"), survey,
       "Malformed value found on line 38 while loading survey file."},
      {"AccessPointEndingEarly", replaced(kValidFile, "Lob\\;by,0,3,1,AP one", "Lob\\;by,"), survey,
       "Malformed value found on line 38 while loading survey file."},
      {"AccessPointWithoutCommaAfterNumber", replaced(kValidFile, "Lob\\;by,0,3,1,AP one", "Lob\\;by,0"), survey,
       "Expected \",\" on line 38 while loading survey file."},
      // A table index that would make the table grow to billions of entries.
      {"AccessPointNumberBeyondBound", replaced(kValidFile, "Lob\\;by,0,3,1", "Lob\\;by,2000000000,3,1"), survey,
       "Malformed value found on line 38 while loading survey file."},
      {"UnknownDataTag", replaced(kValidFile, "D:300,-50", "X:300,-50"), survey,
       "Expected \"D: or S:\" on line 44 while loading survey file."},
      {"LongDataTag", replaced(kValidFile, "D:300,-50", "DD:300,-50"), survey,
       "Expected \"D: or S:\" on line 44 while loading survey file."},
      {"EmptyDataValue", replaced(kValidFile, "D:300,-50", "D:"), survey,
       "Malformed value found on line 44 while loading survey file."},
      {"EmptySweepValue", replaced(kValidFile, "2:*H54", "2:"), survey,
       "Malformed value found on line 43 while loading survey file."},
      {"DataNumberOverflows", replaced(kValidFile, "D:300,-50", "D:300,4294967296"), survey,
       "Malformed value found on line 44 while loading survey file."},
      {"DataLineWithoutColon", replaced(kValidFile, "D:300,-50", "D300"), survey,
       "Expected \":\" on line 44 while loading survey file."},
      {"ReportDataLineWithoutColon", replaced(kValidFile, "D:300,-50", "D300"), report,
       "Expected \":\" on line 44 while loading survey file."},
      {"TruncatedInProperties", header + "Name:x\nCompany:y\n", survey,
       "Expected \":\" on line 6 while loading survey file."},
      {"TruncatedAfterHeaderLine", "FileType:SSSURVEY\n", survey,
       "Expected \":\" on line 1 while loading survey file."},
      {"LineBeyondBound", replaced(kValidFile, "Notes:line one", "Notes:" + std::string(1u << 20, 'x')), survey,
       "Malformed value found on line 33 while loading survey file."},
  };
}

class SurveyFileRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(SurveyFileRefusal, RefusesWithOneMessage) {
  const RefusalCase& refusal = GetParam();
  const SurveyReadResult result = read(refusal.text, refusal.flavour);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().kind, SurveyReadError::Kind::Format);
  EXPECT_EQ(result.error().message, refusal.message);
}

INSTANTIATE_TEST_SUITE_P(Cases, SurveyFileRefusal, ::testing::ValuesIn(refusalCases()),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(SurveyFileReader, AcceptsWhatTheFormatAllows) {
  struct Case {
    const char* name;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"CarriageReturns", [] {
         std::string text;
         for (char c : kValidFile) {
           if (c == '\n') text += '\r';
           text += c;
         }
         return text;
       }()},
      {"NoFinalLineFeed", kValidFile.substr(0, kValidFile.size() - 2)},
      {"EndsAfterDataPoints", kValidFile.substr(0, kValidFile.size() - 1)},
      {"EmptyReferenceName", replaced(kValidFile, "R2:10,20,door, north", "R2:10,20,")},
      {"TextAfterDataSection", kValidFile + "anything at all\n"},
      {"SweepLineBeforeAnyPoint", replaced(kValidFile, "D:100,200", "2:*H54\nD:100,200")},
  };
  for (const Case& c : cases) {
    const SurveyReadResult result = read(c.text);
    EXPECT_TRUE(result.ok()) << c.name << ": " << (result.ok() ? "" : result.error().message);
    if (result.ok()) {
      EXPECT_EQ(result.value().survey.points.size(), 3u) << c.name;
    }
  }
}

TEST(SurveyFileReader, NumbersInDataLinesStopAtTheFirstOtherCharacter) {
  const SurveyReadResult result =
      read(replaced(kValidFile, "D:300,-50\n", "D:12abc,-7 x,-60,,,,,,,,,,\n+:-71\n"));
  ASSERT_TRUE(result.ok()) << result.error().message;
  const DataPoint& point = result.value().survey.points[1];
  EXPECT_EQ(point.position, (WorldPoint{12, -7}));
  EXPECT_TRUE(point.hasWifi());
  EXPECT_EQ(point.signalDbm, -60);
  EXPECT_EQ(point.associatedAp, 0);  // empty fields give 0
  ASSERT_EQ(point.readings.size(), 1u);
  EXPECT_EQ(point.readings[0].signalDbm, -71);
  EXPECT_EQ(point.readings[0].apNumber, 0);
  EXPECT_EQ(point.readings[0].noiseDbm, 0);
}

TEST(SurveyFileReader, CountersAboveSixteenBitsWrapAndStayUnsigned) {
  const SurveyReadResult result = read(replaced(kValidFile, "0,1,2,3,4,5,0", "0,65535,2,3,4,-32768,7"));
  ASSERT_TRUE(result.ok()) << result.error().message;
  const DataPoint& point = result.value().survey.points[0];
  EXPECT_EQ(point.rxErrors, 65535);
  EXPECT_EQ(point.rttMs, -32768);
  EXPECT_EQ(point.count, 7);
}

TEST(SurveyFileReader, AccessPointTableGrowsToTheLargestNumber) {
  const SurveyReadResult result =
      read(replaced(kValidFile, "A:,,00:11:22:33:44:66/Ch11,Guest,1,0,1,", "A:,,00:11:22:33:44:66/Ch11,Guest,4,0,1,"));
  ASSERT_TRUE(result.ok()) << result.error().message;
  const auto& table = result.value().survey.accessPoints;
  ASSERT_EQ(table.size(), 5u);
  EXPECT_EQ(table[2], AccessPoint{});
  EXPECT_EQ(table[4].ssid, "Guest");
}

TEST(SurveyFileReader, UntitledSurveyTakesTheFileName) {
  const std::string folder = ::testing::TempDir();
  const std::string path = folder + "/Level 3.cvs";
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  const std::string text = replaced(kValidFile, "Name:Warehouse", "Name:Untitled");
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);

  const SurveyReadResult survey = readSurveyFile(path, SurveyFlavour::SurveyProgram);
  ASSERT_TRUE(survey.ok());
  EXPECT_EQ(survey.value().survey.properties.name, "Level 3.cvs");
  const SurveyReadResult report = readSurveyFile(path, SurveyFlavour::ReportProgram);
  ASSERT_TRUE(report.ok());
  EXPECT_EQ(report.value().survey.properties.name, "Untitled");
  std::remove(path.c_str());
}

TEST(SurveyFileReader, MissingFileIsAnOpenError) {
  const SurveyReadResult result = readSurveyFile("/nonexistent/folder/x.cvs", SurveyFlavour::SurveyProgram);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().kind, SurveyReadError::Kind::Open);
  EXPECT_EQ(result.error().message, "No such file or directory");
}

// A source that fails part-way, as a disk or network file system may.
class FailingSource : public ByteSource {
 public:
  explicit FailingSource(std::string_view text) : text_(text) {}
  std::size_t read(std::span<char> buffer) override {
    if (failed_) return 0;
    if (position_ >= text_.size() / 2) {
      failed_ = true;
      return 0;
    }
    const std::size_t count = std::min(buffer.size(), text_.size() / 2 - position_);
    std::copy_n(text_.data() + position_, count, buffer.data());
    position_ += count;
    return count;
  }
  bool failed() const override { return failed_; }

 private:
  std::string_view text_;
  std::size_t position_ = 0;
  bool failed_ = false;
};

TEST(SurveyFileReader, ReadErrorIsNotMistakenForTheEndOfTheFile) {
  // Cut in the marker sections, the half that was read is a valid survey.
  FailingSource source(kValidFile);
  const SurveyReadResult result = readSurvey(source, SurveyFlavour::SurveyProgram);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().kind, SurveyReadError::Kind::Read);
}

// A file of about 370 KiB: six blocks of 64 KiB.
std::string largeFile() {
  std::string points;
  for (int i = 0; i < 10000; ++i) points += "D:100,200,-61,-95,6,54,0,1,2,3,4,5,0\n";
  return replaced(kValidFile, "D:300,-50\n", points);
}

TEST(SurveyFileReader, ReportsProgressOverTheBytesRead) {
  const std::string text = largeFile();
  corvanta::testing::RecordingSink sink;
  Job job(sink);
  MemoryByteSource source(text);
  const SurveyReadResult result = readSurvey(source, SurveyFlavour::SurveyProgram, job, text.size());
  ASSERT_TRUE(result.ok()) << result.error().message;
  EXPECT_EQ(result.value().survey, read(text).value().survey);
  // A step at each full block, then the end.
  const std::size_t blocks = text.size() / SurveyLineReader::kBlockSize;
  ASSERT_GE(blocks, 5u);
  EXPECT_EQ(sink.fractionsBetween(0.0, 1.0), blocks);
  EXPECT_TRUE(sink.fractionsInOrder());
  EXPECT_DOUBLE_EQ(sink.lastFraction(), 1.0);
}

TEST(SurveyFileReader, ACancelWhileReadingKeepsNothing) {
  const std::string text = largeFile();
  corvanta::testing::RecordingSink sink;
  sink.cancelPastFraction = 0.0;  // at the first block read
  Job job(sink);
  MemoryByteSource source(text);
  const SurveyReadResult result = readSurvey(source, SurveyFlavour::SurveyProgram, job, text.size());
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().kind, SurveyReadError::Kind::Cancelled);
  EXPECT_EQ(result.error().message, "Operation canceled.");
  EXPECT_EQ(sink.fractionsBetween(0.0, 1.0), 1u);  // stopped before the second block
}

TEST(SurveyFileReader, ReadsAFileAsAPartOfAJob) {
  const std::string path = ::testing::TempDir() + "/progress.cvs";
  {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    const std::string text = largeFile();
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
  }
  corvanta::testing::RecordingSink sink;
  Job whole(sink);
  whole.setSteps(2);
  Job reading = whole.part();
  const SurveyReadResult result = readSurveyFile(path, SurveyFlavour::SurveyProgram, reading);
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result.value().survey.properties.name, "Warehouse");
  // The reading filled the first half of the whole, block by block.
  EXPECT_GE(sink.fractionsBetween(0.0, 0.5), 5u);
  EXPECT_EQ(sink.fractionsBetween(0.5, 1.0), 0u);
  EXPECT_DOUBLE_EQ(sink.lastFraction(), 0.5);
  std::remove(path.c_str());
}

}  // namespace
}  // namespace corvanta
