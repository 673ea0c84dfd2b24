// Survey files cut short (a copy that stopped early, a full disk) load with
// a warning that says what was seen, or are refused with a line-numbered
// message; they never load as if they were whole. Whole files never warn.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/survey_file.h"
#include "common/survey_line_reader.h"

namespace corvanta {
namespace {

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

// --- Every cut of every survey file -------------------------------------

// The number of the last line of `text`, whole or cut; 0 for no text.
int lastLineNumber(std::string_view text) {
  const auto feeds = std::count(text.begin(), text.end(), '\n');
  return static_cast<int>(feeds) + (!text.empty() && text.back() != '\n' ? 1 : 0);
}

const char* notValidMessage(SurveyFlavour flavour) {
  return flavour == SurveyFlavour::SurveyProgram ? "This is not a valid survey data file." : "This is not a valid data file.";
}

// Cuts one survey file at chosen offsets and checks each cut: it is refused
// with a message that names its line, or it loads the start of the whole
// survey with a warning that names the file's last line. A cut never loads
// silently: the file's last byte is the blank line's line feed.
//
// Reading a large file once per offset would take minutes, so a cut far into
// the data points can be read "spliced": the header, properties and markers,
// then the file from the second point line before the cut up to the cut.
// The reader keeps nothing of a point but the last one (its readings wait
// for the next point line), so the spliced cut ends as the real one does;
// only its line numbers are smaller. Offsets around the reader's 64 KiB
// blocks are read from the real file.
class SurveyCutter {
 public:
  SurveyCutter(std::string whole, SurveyFlavour flavour) : whole_(std::move(whole)), flavour_(flavour) {
    SurveyReadResult result = read(whole_, flavour_);
    if (!result.ok()) {
      ADD_FAILURE() << "the whole file is refused: " << result.error().message;
      return;
    }
    EXPECT_FALSE(result.value().truncation.has_value()) << "the whole file warns";
    survey_ = std::move(result).value().survey;
    // The data points begin after the blank line that ends the markers (and
    // for versions up to 2 the O line and its blank line).
    for (std::size_t at = 0; at < whole_.size(); at = whole_.find('\n', at) + 1) {
      const char kind = whole_[at];
      const bool pointLine = (kind == 'D' || kind == 'S') && at + 1 < whole_.size() && whole_[at + 1] == ':';
      const bool blankBefore = at >= 2 && whole_[at - 1] == '\n' && whole_[at - 2] == '\n';
      if (pointLine && (blankBefore || !pointStarts_.empty())) {
        if (pointStarts_.empty()) dataStart_ = at;
        pointStarts_.push_back(at);
      }
      if (whole_.find('\n', at) == std::string::npos) break;
    }
    if (pointStarts_.empty()) dataStart_ = whole_.size();
    valid_ = pointStarts_.size() == survey_.points.size();
    EXPECT_TRUE(valid_) << pointStarts_.size() << " point lines found for " << survey_.points.size() << " points";
  }

  bool valid() const { return valid_; }
  std::size_t size() const { return whole_.size(); }
  const std::string& text() const { return whole_; }

  // Reads the file up to `offset` as it is.
  void checkDirect(std::size_t offset) { check(std::string_view(whole_).substr(0, offset), 0, offset); }

  // Reads the file up to `offset`, spliced when the cut lies past the
  // second point line.
  void checkSpliced(std::size_t offset) {
    const auto after = std::upper_bound(pointStarts_.begin(), pointStarts_.end(), offset == 0 ? 0 : offset - 1);
    const auto lastBefore = after - pointStarts_.begin();
    if (lastBefore < 2) return checkDirect(offset);
    const auto first = static_cast<std::size_t>(lastBefore - 2);
    spliced_.assign(whole_, 0, dataStart_);
    spliced_.append(whole_, pointStarts_[first], offset - pointStarts_[first]);
    check(spliced_, first, offset);
  }

  int cutsChecked() const { return cutsChecked_; }
  int cutsLoaded() const { return cutsLoaded_; }

 private:
  void check(std::string_view cut, std::size_t firstPoint, std::size_t offset) {
    ++cutsChecked_;
    const SurveyReadResult result = read(cut, flavour_);
    if (!result.ok()) {
      const SurveyReadError& error = result.error();
      ASSERT_EQ(error.kind, SurveyReadError::Kind::Format) << "offset " << offset;
      if (cut.find('\n') == std::string_view::npos) {
        // Cut inside the first line: not a survey file at all.
        EXPECT_EQ(error.message, notValidMessage(flavour_)) << "offset " << offset;
        return;
      }
      EXPECT_LT(offset, dataStart_) << "a cut among the data points is refused: " << error.message;
      EXPECT_GT(error.lineNumber, 0) << "offset " << offset << ": " << error.message;
      EXPECT_LE(error.lineNumber, lastLineNumber(cut)) << "offset " << offset;
      EXPECT_NE(error.message.find("line " + std::to_string(error.lineNumber)), std::string::npos)
          << "offset " << offset << ": " << error.message;
      return;
    }
    ++cutsLoaded_;
    const LoadedSurvey& loaded = result.value();
    ASSERT_TRUE(loaded.truncation.has_value()) << "offset " << offset << " loaded silently";
    EXPECT_EQ(loaded.truncation->lineNumber, lastLineNumber(cut)) << "offset " << offset;
    EXPECT_NE(loaded.truncation->message.find(" line " + std::to_string(loaded.truncation->lineNumber)),
              std::string::npos)
        << loaded.truncation->message;
    expectStartOfWhole(loaded.survey, firstPoint, offset);
  }

  // What a cut loads is the start of the whole survey (from `firstPoint` for
  // a spliced cut): the points before the cut as they were, the last one
  // perhaps without its later readings and sweeps.
  void expectStartOfWhole(const Survey& cut, std::size_t firstPoint, std::size_t offset) {
    ASSERT_LE(firstPoint + cut.points.size(), survey_.points.size()) << "offset " << offset;
    if (firstPoint == 0) {
      EXPECT_EQ(cut.properties, survey_.properties) << "offset " << offset;
      if (offset > dataStart_) {
        EXPECT_EQ(cut.accessPoints, survey_.accessPoints) << "offset " << offset;
      }
    }
    for (std::size_t i = 0; i < cut.points.size(); ++i) {
      DataPoint expected = survey_.points[firstPoint + i];
      const DataPoint& point = cut.points[i];
      if (firstPoint != 0) expected.id = point.id;  // a spliced file numbers its points from 0
      if (i + 1 == cut.points.size()) {
        ASSERT_LE(point.readings.size(), expected.readings.size()) << "offset " << offset;
        expected.readings.resize(point.readings.size());
        if (!point.sweep24) expected.sweep24.reset();
        if (!point.sweep5) expected.sweep5.reset();
        if (!point.sweep24 && !point.sweep5) expected.flags &= ~kFlagSpectrum;
        if (!expected.hasWifi()) {
          // A spectrum-only point's signal is the largest amplitude of the
          // sweeps it kept.
          if (point.hasSpectrum()) {
            EXPECT_EQ(point.signalDbm, point.largestSweepAmplitude()) << "offset " << offset;
          }
          expected.signalDbm = point.signalDbm;
          expected.noiseDbm = point.noiseDbm;
        }
      }
      ASSERT_EQ(point, expected) << "offset " << offset << ", point " << firstPoint + i;
    }
  }

  std::string whole_;
  SurveyFlavour flavour_;
  Survey survey_;
  std::size_t dataStart_ = 0;
  std::vector<std::size_t> pointStarts_;  // offsets of the D and S lines
  std::string spliced_;
  bool valid_ = false;
  int cutsChecked_ = 0;
  int cutsLoaded_ = 0;
};

// Every survey file of the tests and the examples that loads: a small one
// cut at every byte, in both flavours; a large one (the example) at every
// byte of its first and last 4 KiB, two bytes either side of every line
// end and every 997th byte, and read whole up to a few offsets (two bytes
// either side of the reader's first block boundaries among them).
TEST(SurveyFileTruncation, EveryCutLoadsTheStartWithAWarningOrIsRefusedWithItsLine) {
  namespace fs = std::filesystem;
  constexpr std::size_t kLarge = 64 * 1024;
  constexpr std::size_t kEnds = 4096;
  int files = 0;
  int largeFiles = 0;
  for (const std::string& folder :
       {std::string(CORVANTA_TEST_DATA_DIR), std::string(CORVANTA_TEST_DATA_DIR) + "/../../examples"}) {
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
      if (entry.path().extension() != ".cvs") continue;
      const std::string text = fileContent(entry.path().string());
      if (!read(text).ok()) continue;  // the files made to be refused
      SCOPED_TRACE(entry.path().string());
      ++files;
      if (text.size() < kLarge) {
        for (const SurveyFlavour flavour : {SurveyFlavour::SurveyProgram, SurveyFlavour::ReportProgram}) {
          SurveyCutter cutter(text, flavour);
          ASSERT_TRUE(cutter.valid());
          for (std::size_t offset = 0; offset < text.size(); ++offset) cutter.checkDirect(offset);
          EXPECT_GT(cutter.cutsLoaded(), 0);
        }
        continue;
      }
      ++largeFiles;
      SurveyCutter cutter(text, SurveyFlavour::SurveyProgram);
      ASSERT_TRUE(cutter.valid());
      const std::size_t size = text.size();
      for (std::size_t offset = 0; offset < kEnds; ++offset) cutter.checkDirect(offset);
      for (std::size_t offset = size - kEnds; offset < size; ++offset) cutter.checkSpliced(offset);
      for (std::size_t feed = text.find('\n'); feed != std::string::npos; feed = text.find('\n', feed + 1)) {
        for (std::size_t offset = feed - 1; offset <= feed + 3 && offset < size; ++offset) {
          cutter.checkSpliced(offset);
        }
      }
      for (std::size_t offset = kEnds; offset < size; offset += 997) cutter.checkSpliced(offset);
      // Read whole up to the cut (each read costs a read of the file): the
      // first two block boundaries, a cut in the middle and the last bytes.
      for (const std::size_t block : {SurveyLineReader::kBlockSize, 2 * SurveyLineReader::kBlockSize}) {
        for (std::size_t offset = block - 2; offset <= block + 2; ++offset) cutter.checkDirect(offset);
      }
      cutter.checkDirect(600000);
      for (std::size_t offset = size - 3; offset < size; ++offset) cutter.checkDirect(offset);
      EXPECT_GT(cutter.cutsChecked(), 5 * 8000);
    }
  }
  EXPECT_GE(files, 19);
  EXPECT_GE(largeFiles, 1);
}

}  // namespace
}  // namespace corvanta
