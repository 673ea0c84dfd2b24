// Survey files cut short (a copy that stopped early, a full disk) load with
// a warning that says what was seen, or are refused with a line-numbered
// message; they never load as if they were whole. Whole files never warn.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/survey_file.h"

namespace corvanta {
namespace {

const std::string kExamplePath = std::string(CORVANTA_TEST_DATA_DIR) + "/../../examples/office/office.cvs";

std::string fileContent(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

SurveyReadResult read(std::string_view text, SurveyFlavour flavour = SurveyFlavour::SurveyProgram) {
  MemoryByteSource source(text);
  return readSurvey(source, flavour);
}

// A small version 12 file; its lines are numbered in the comments.
const std::string kSmallFile =
    "FileType:SSSURVEY\n"                        // 1
    "Product:Corvanta Site Survey, 2.1.2\n"      // 2
    "Version:12\n"                               // 3
    "\n"                                         // 4
    "Name:Warehouse\n"                           // 5
    "Company:\nContact:\nSurveyor:\nDate:2026/12/13\nTime:14:05\nAddress:\nBuilding:\nFloor:\nArea:\n"
    "Image:plan.png\nScale:304.799988\nScaleDist:0.000000\nScalePixels:0\nWidth:1000\nHeight:800\n"
    "xUpperLeft:-500\nyUpperLeft:400\nxGPSLong:2147483648.000000\nyGPSLat:2147483648.000000\n"
    "xGPSWorldPos:-2147483648\nyGPSWorldPos:-2147483648\nAPsChecked:\nAPLocations:0\nSelect:0\n"
    "Threshold1:-80\nThreshold2:-60\nTransparency:128\n"
    "Notes:two\\nlines\n"                        // 33
    "\n"                                         // 34
    "R1:30,40,Door\n"                            // 35
    "\n"                                         // 36
    "A1:5,6,00:11:22:33:44:55/Ch6,Lobby,0,3,1,AP one\n"  // 37
    "\n"                                         // 38
    "D:100,200,-61,-95,6,54,0,1,2,3,4,5,0\n"     // 39
    "+:-70,11,54,0,-95\n"                        // 40
    "S:0,0\n"                                    // 41
    "D:300,-500,-66,-95,6,54,0,0,0,0,0,7,0\n"    // 42
    "+:-71,11,54,0,-95\n"                        // 43
    "+:-80,1,11,0,-96\n"                         // 44
    "S:0,0\n"                                    // 45
    "\n";                                        // 46

// The length of kSmallFile up to and including the line feed of `line`.
std::size_t endOfLine(const std::string& text, int line) {
  std::size_t at = 0;
  for (int i = 0; i < line; ++i) at = text.find('\n', at) + 1;
  return at;
}

TEST(SurveyFileTruncation, SaysWhatWasSeen) {
  struct Case {
    const char* name;
    std::size_t length;
    std::string message;
    int lineNumber;
    std::size_t points;  // data points loaded
    std::size_t readingsOfLast;
  };
  const std::size_t inside43 = endOfLine(kSmallFile, 42) + 5;  // "+:-71"
  const std::vector<Case> cases = {
      {"without the last blank line", endOfLine(kSmallFile, 45),
       "the file ends after line 45, before the blank line that closes the data points; it looks cut short", 45, 4,
       0},
      {"inside the segment end", endOfLine(kSmallFile, 45) - 2,
       "the file ends inside line 45 (left out), before the blank line that closes the data points, and the last "
       "data point (line 42) is not closed by a segment end; it looks cut short",
       45, 3, 2},
      {"after a reading", endOfLine(kSmallFile, 44),
       "the file ends after line 44, before the blank line that closes the data points, and the last data point "
       "(line 42) is not closed by a segment end; it looks cut short",
       44, 3, 2},
      {"inside a reading", inside43,
       "the file ends inside line 43 (left out), before the blank line that closes the data points, and the last "
       "data point (line 42) is not closed by a segment end; it looks cut short",
       43, 3, 0},
      {"inside a point line", endOfLine(kSmallFile, 41) + 9,
       "the file ends inside line 42 (left out), before the blank line that closes the data points; it looks cut "
       "short",
       42, 2, 0},
      {"after the access points", endOfLine(kSmallFile, 37),
       "the file ends after line 37, before the blank line that closes the access points; it looks cut short", 37, 0,
       0},
      {"inside an access-point line", endOfLine(kSmallFile, 36) + 20,
       "the file ends inside line 37 (left out), before the blank line that closes the access points; it looks cut "
       "short",
       37, 0, 0},
      {"after the reference points", endOfLine(kSmallFile, 35),
       "the file ends after line 35, before the blank line that closes the reference points; it looks cut short", 35,
       0, 0},
      {"after the properties", endOfLine(kSmallFile, 33),
       "the file ends after line 33, before the blank line that closes the properties; it looks cut short", 33, 0, 0},
  };
  for (const Case& c : cases) {
    for (const SurveyFlavour flavour : {SurveyFlavour::SurveyProgram, SurveyFlavour::ReportProgram}) {
      const SurveyReadResult result = read(std::string_view(kSmallFile).substr(0, c.length), flavour);
      ASSERT_TRUE(result.ok()) << c.name << ": " << result.error().message;
      ASSERT_TRUE(result.value().truncation.has_value()) << c.name;
      EXPECT_EQ(result.value().truncation->message, c.message) << c.name;
      EXPECT_EQ(result.value().truncation->lineNumber, c.lineNumber) << c.name;
      const Survey& survey = result.value().survey;
      ASSERT_EQ(survey.points.size(), c.points) << c.name;
      if (!survey.points.empty()) {
        EXPECT_EQ(survey.points.back().readings.size(), c.readingsOfLast) << c.name;
      }
    }
  }
  const SurveyReadResult whole = read(kSmallFile);
  ASSERT_TRUE(whole.ok());
  EXPECT_FALSE(whole.value().truncation.has_value());
}

// An old file ends its markers with an "O" line and a blank line.
TEST(SurveyFileTruncation, OldFileCutAfterItsOLine) {
  const std::string file =
      "Product:Old, 1.0\nVersion:2\n\nName:n\nCompany:\nContact:\nSurveyor:\nDate:\nTime:\nAddress:\nBuilding:\n"
      "Floor:\nArea:\nNotes:\n\n\n\nO:0\n";
  const SurveyReadResult result = read(file);
  ASSERT_TRUE(result.ok()) << result.error().message;
  ASSERT_TRUE(result.value().truncation.has_value());
  EXPECT_EQ(result.value().truncation->message,
            "the file ends after line 18, before the blank line that follows the O line; it looks cut short");
  EXPECT_FALSE(read(file + "\n\n").value().truncation.has_value());
}

TEST(SurveyFileTruncation, CutInsideTheHeaderOrPropertiesIsRefused) {
  const struct {
    std::size_t length;
    int lineNumber;
  } cases[] = {
      {endOfLine(kSmallFile, 1), 1},       // only the format line
      {endOfLine(kSmallFile, 3), 3},       // before the header's blank line
      {endOfLine(kSmallFile, 4), 4},       // before Name
      {endOfLine(kSmallFile, 4) + 7, 5},   // inside Name
      {endOfLine(kSmallFile, 20), 20},     // inside the calibration
      {endOfLine(kSmallFile, 32) + 9, 33}, // inside Notes
  };
  for (const auto& c : cases) {
    const SurveyReadResult result = read(std::string_view(kSmallFile).substr(0, c.length));
    ASSERT_FALSE(result.ok()) << c.length;
    EXPECT_EQ(result.error().lineNumber, c.lineNumber) << c.length;
    EXPECT_NE(result.error().message.find("on line " + std::to_string(c.lineNumber)), std::string::npos)
        << result.error().message;
  }
}

// Every survey file of the tests and the examples that loads, loads without
// a warning.
TEST(SurveyFileTruncation, WholeFilesNeverWarn) {
  namespace fs = std::filesystem;
  int loaded = 0;
  for (const std::string& folder :
       {std::string(CORVANTA_TEST_DATA_DIR), std::string(CORVANTA_TEST_DATA_DIR) + "/../../examples"}) {
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
      if (entry.path().extension() != ".cvs") continue;
      for (const SurveyFlavour flavour : {SurveyFlavour::SurveyProgram, SurveyFlavour::ReportProgram}) {
        const SurveyReadResult result = readSurveyFile(entry.path().string(), flavour);
        if (!result.ok()) continue;  // the files made to be refused
        ++loaded;
        EXPECT_FALSE(result.value().truncation.has_value())
            << entry.path() << ": " << result.value().truncation->message;
      }
    }
  }
  EXPECT_GE(loaded, 2 * 19);
}

// What a cut file loads is the start of the whole survey: the points before
// the cut as they were, the last one perhaps without its later readings and
// sweeps.
void expectStartOf(const Survey& cut, const Survey& whole, std::size_t offset) {
  ASSERT_LE(cut.points.size(), whole.points.size()) << offset;
  for (std::size_t i = 0; i + 1 < cut.points.size(); ++i) {
    ASSERT_EQ(cut.points[i], whole.points[i]) << "offset " << offset << ", point " << i;
  }
  if (cut.points.empty()) return;
  const DataPoint& last = cut.points.back();
  DataPoint expected = whole.points[cut.points.size() - 1];
  ASSERT_LE(last.readings.size(), expected.readings.size()) << offset;
  expected.readings.resize(last.readings.size());
  if (!last.sweep24) expected.sweep24.reset();
  if (!last.sweep5) expected.sweep5.reset();
  if (!last.sweep24 && !last.sweep5) expected.flags &= ~kFlagSpectrum;
  EXPECT_EQ(last, expected) << "offset " << offset;
}

void checkCut(const std::string& whole, const Survey& wholeSurvey, std::size_t offset) {
  const SurveyReadResult result = read(std::string_view(whole).substr(0, offset));
  if (!result.ok()) {
    // Cut inside the first line: not a survey file at all; elsewhere the
    // message names the line.
    if (offset <= whole.find('\n')) {
      EXPECT_EQ(result.error().message, "This is not a valid survey data file.") << offset;
    } else {
      EXPECT_GT(result.error().lineNumber, 0) << offset;
      EXPECT_NE(result.error().message.find(" line "), std::string::npos) << offset;
    }
    return;
  }
  ASSERT_TRUE(result.value().truncation.has_value()) << "offset " << offset << " loaded silently";
  EXPECT_GT(result.value().truncation->lineNumber, 0) << offset;
  EXPECT_NE(result.value().truncation->message.find(" line " + std::to_string(result.value().truncation->lineNumber)),
            std::string::npos)
      << result.value().truncation->message;
  expectStartOf(result.value().survey, wholeSurvey, offset);
}

Survey wholeSurvey(const std::string& text) {
  SurveyReadResult result = read(text);
  EXPECT_TRUE(result.ok()) << result.error().message;
  EXPECT_FALSE(result.ok() && result.value().truncation.has_value());
  return result.ok() ? std::move(result).value().survey : Survey{};
}

TEST(SurveyFileTruncation, ExampleCutAnywhereNeverLoadsSilently) {
  const std::string whole = fileContent(kExamplePath);
  ASSERT_GT(whole.size(), 1000000u);
  const Survey survey = wholeSurvey(whole);
  // Offsets spread over the file, the one of the report among them.
  const std::size_t dataStart = whole.find("\nD:") + 1;
  for (std::size_t offset = dataStart; offset < whole.size(); offset += 9973) checkCut(whole, survey, offset);
  checkCut(whole, survey, 600000);
  for (std::size_t offset = whole.size() - 3; offset < whole.size(); ++offset) checkCut(whole, survey, offset);

  // Every offset of the example's header, properties and access points, and
  // of its last three data points with their readings, sweeps, segment end
  // and closing blank line, put together as one small file (reading the
  // whole example once per offset would take long).
  std::size_t lastPoints = whole.size();
  for (int point = 0; point < 3; ++point) lastPoints = whole.rfind("\nD:", lastPoints - 1);
  const std::string small = whole.substr(0, dataStart) + whole.substr(lastPoints + 1);
  const Survey smallSurvey = wholeSurvey(small);
  ASSERT_GE(smallSurvey.points.size(), 4u);
  for (std::size_t offset = 0; offset < small.size(); ++offset) checkCut(small, smallSurvey, offset);
}

}  // namespace
}  // namespace corvanta
