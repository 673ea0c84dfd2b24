// Texts of a survey always come back from its file: whatever bytes a text
// holds, the written file loads again. Notes and SSIDs are escaped and come
// back exactly; every other text stays on its line: a carriage return and
// line feed pair becomes one blank, any other carriage return or line feed a
// blank, and a comma in the access-point key (a field between others) a
// blank. Texts too long for a line are cut.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/survey_file.h"
#include "common/survey_line_reader.h"
#include "common/survey_text_codec.h"

namespace corvanta {
namespace {

// How the file carries a text.
enum class Carried {
  Escaped,    // Notes, SSIDs: every byte comes back
  Line,       // the rest of its line: line breaks become blanks
  Field,      // a comma-separated field between others: commas too
};

// A text of the survey, found again in a survey read back (markers by their
// number, whatever their order).
struct TextField {
  const char* name;
  Carried carried;
  std::function<std::string&(Survey&)> text;
  bool surveyProgramOnly = false;  // the report program does not keep it
};

MapMarker& markerNumbered(MarkerList& list, std::int32_t number) {
  for (MapMarker& marker : list.markers()) {
    if (marker.number == number) return marker;
  }
  ADD_FAILURE() << "no marker " << list.tag() << number;
  static MapMarker none;
  return none;
}

AccessPoint& tableEntry(Survey& survey, std::size_t index) {
  if (index < survey.accessPoints.size()) return survey.accessPoints[index];
  ADD_FAILURE() << "no access point " << index;
  static AccessPoint none;
  return none;
}

const std::vector<TextField>& textFields() {
  static const std::vector<TextField> fields = {
      {"Name", Carried::Line, [](Survey& s) -> std::string& { return s.properties.name; }},
      {"Company", Carried::Line, [](Survey& s) -> std::string& { return s.properties.company; }},
      {"Contact", Carried::Line, [](Survey& s) -> std::string& { return s.properties.contact; }},
      {"Surveyor", Carried::Line, [](Survey& s) -> std::string& { return s.properties.surveyor; }},
      {"Date", Carried::Line, [](Survey& s) -> std::string& { return s.properties.date; }},
      {"Time", Carried::Line, [](Survey& s) -> std::string& { return s.properties.time; }},
      {"Address", Carried::Line, [](Survey& s) -> std::string& { return s.properties.address; }},
      {"Building", Carried::Line, [](Survey& s) -> std::string& { return s.properties.building; }},
      {"Floor", Carried::Line, [](Survey& s) -> std::string& { return s.properties.floor; }},
      {"Area", Carried::Line, [](Survey& s) -> std::string& { return s.properties.area; }},
      {"Notes", Carried::Escaped, [](Survey& s) -> std::string& { return s.properties.notes; }},
      {"Image", Carried::Line, [](Survey& s) -> std::string& { return s.calibration.image; }},
      {"APsChecked", Carried::Line, [](Survey& s) -> std::string& { return s.treeSettings.apsChecked; }, true},
      {"reference point name", Carried::Line,
       [](Survey& s) -> std::string& { return markerNumbered(s.referencePoints, 4).name; }},
      {"access-point location name", Carried::Line,
       [](Survey& s) -> std::string& { return markerNumbered(s.apLocations, 2).name; }},
      {"key of a placed access point", Carried::Field, [](Survey& s) -> std::string& { return tableEntry(s, 0).key; }},
      {"SSID of a placed access point", Carried::Escaped,
       [](Survey& s) -> std::string& { return tableEntry(s, 0).ssid; }},
      {"key of an access point without a place", Carried::Field,
       [](Survey& s) -> std::string& { return tableEntry(s, 1).key; }},
      {"SSID of an access point without a place", Carried::Escaped,
       [](Survey& s) -> std::string& { return tableEntry(s, 1).ssid; }},
  };
  return fields;
}

// A survey with one text of each kind and one closed segment, so that
// writing it changes nothing in memory.
Survey smallSurvey() {
  Survey survey;
  SurveyProperties& p = survey.properties;
  p.name = "Office";
  p.company = "Velnor";
  p.contact = "Jo";
  p.surveyor = "Kim";
  p.date = "2026/03/09";
  p.time = "14:30";
  p.address = "1 Quay Street";
  p.building = "B";
  p.floor = "2";
  p.area = "North";
  p.notes = "notes";
  survey.calibration.image = "plan.png";
  survey.treeSettings.apsChecked = "0,1";
  survey.referencePoints.append(MapMarker{4, {10, 20}, "Door", -1});
  survey.accessPoints.push_back(AccessPoint{"00:11:22:33:44:55/Ch6", "Lobby", 3, 1});
  survey.accessPoints.push_back(AccessPoint{"00:11:22:33:44:66/Ch11", "Guest", 0, 1});
  survey.apLocations.append(MapMarker{2, {30, 40}, "Lobby AP", 0});
  DataPoint point;
  point.position = {100, 200};
  point.id = 0;
  point.flags = kFlagWifi;
  point.signalDbm = -61;
  point.noiseDbm = -95;
  point.associatedAp = 0;
  point.readings.push_back(ApReading{1, -70, -95, 11, 0, 0, 54});
  survey.appendPoint(point);
  survey.appendPoint(DataPoint::segmentEnd());
  survey.nextPointId = 1;
  return survey;
}

// The text as the file gives it back.
std::string carriedText(const std::string& text, Carried carried) {
  if (carried == Carried::Escaped) return text;
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      out += ' ';
      ++i;
    } else if (c == '\r' || c == '\n' || (c == ',' && carried == Carried::Field)) {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

std::vector<std::string> allTexts(Survey& survey, SurveyFlavour flavour) {
  std::vector<std::string> texts;
  for (const TextField& field : textFields()) {
    if (field.surveyProgramOnly && flavour != SurveyFlavour::SurveyProgram) continue;
    texts.push_back(field.text(survey));
  }
  return texts;
}

struct RoundTrip {
  bool loaded = false;
  std::string message;
  Survey survey;
};

RoundTrip writeAndRead(Survey& survey, SurveyFlavour flavour) {
  StringByteSink sink;
  writeSurvey(survey, sink, flavour);
  const std::string text = sink.take();
  MemoryByteSource source(text);
  SurveyReadResult result = readSurvey(source, flavour);
  if (!result.ok()) return {false, result.error().message, {}};
  EXPECT_FALSE(result.value().truncation.has_value()) << result.value().truncation->message;
  return {true, {}, std::move(result).value().survey};
}

// Writes the survey with `text` in `field`, reads it back, and checks that
// the file loads, that the field holds what the file carries, and that every
// other text and the data points are untouched.
void checkText(const TextField& field, const std::string& text, SurveyFlavour flavour, const std::string& label) {
  Survey survey = smallSurvey();
  field.text(survey) = text;
  const Survey before = survey;
  Survey expected = survey;
  field.text(expected) = carriedText(text, field.carried);

  RoundTrip read = writeAndRead(survey, flavour);
  EXPECT_EQ(survey, before) << field.name << ", " << label << ": the writer changed the survey";
  ASSERT_TRUE(read.loaded) << field.name << ", " << label << ": " << read.message;
  EXPECT_EQ(allTexts(read.survey, flavour), allTexts(expected, flavour)) << field.name << ", " << label;
  ASSERT_EQ(read.survey.points.size(), 2u) << field.name << ", " << label;
  EXPECT_EQ(read.survey.points[0].signalDbm, -61) << field.name << ", " << label;
  EXPECT_EQ(read.survey.points[0].readings, before.points[0].readings) << field.name << ", " << label;
  EXPECT_EQ(read.survey.accessPoints.size(), 2u) << field.name << ", " << label;
}

class SurveyFileTexts : public testing::TestWithParam<SurveyFlavour> {};

TEST_P(SurveyFileTexts, EveryByteValueInEveryTextReadsBack) {
  for (const TextField& field : textFields()) {
    if (field.surveyProgramOnly && GetParam() != SurveyFlavour::SurveyProgram) continue;
    for (int value = 0; value < 256; ++value) {
      const char byte = static_cast<char>(value);
      checkText(field, std::string("a") + byte + "b", GetParam(), "byte " + std::to_string(value) + " inside");
      checkText(field, std::string(1, byte), GetParam(), "byte " + std::to_string(value) + " alone");
    }
  }
}

TEST_P(SurveyFileTexts, LineBreaksAndSeparatorsReadBack) {
  std::string everyByte;
  for (int value = 255; value >= 0; --value) everyByte += static_cast<char>(value);
  const struct {
    const char* label;
    std::string text;
  } cases[] = {
      {"site name of two lines", "Office\nFloor 2"},
      {"Windows line break", "Office\r\nFloor 2"},
      {"line breaks at both ends", "\r\nOffice\n"},
      {"only line breaks", "\n\r\n\r"},
      {"commas and colons", "a,b:c,,d"},
      {"backslash codes", "\\n\\r\\;\\\\,\\"},
      {"every byte value", everyByte},
      {"empty", ""},
  };
  for (const TextField& field : textFields()) {
    if (field.surveyProgramOnly && GetParam() != SurveyFlavour::SurveyProgram) continue;
    for (const auto& c : cases) checkText(field, c.text, GetParam(), c.label);
  }
}

// A text far longer than a line may be: the file still loads, and the text
// comes back as a long start of the original, never cut inside a UTF-8
// sequence.
TEST_P(SurveyFileTexts, TextsLongerThanALineAreCut) {
  const std::size_t length = SurveyLineReader::kMaxLineLength + 4096;
  const std::string accented = [&] {
    std::string text;
    while (text.size() < length) text += "\xc3\xa9";  // é
    return text;
  }();
  const std::string breaks(length, '\n');
  for (const TextField& field : textFields()) {
    if (field.surveyProgramOnly && GetParam() != SurveyFlavour::SurveyProgram) continue;
    for (const std::string* text : {&accented, &breaks}) {
      Survey survey = smallSurvey();
      field.text(survey) = *text;
      RoundTrip read = writeAndRead(survey, GetParam());
      ASSERT_TRUE(read.loaded) << field.name << ": " << read.message;
      const std::string& back = field.text(read.survey);
      const std::string carried = carriedText(*text, field.carried);
      EXPECT_GE(back.size(), SurveyTextCodec::kMaxTextLength / 2) << field.name;
      EXPECT_LT(back.size(), text->size()) << field.name;
      EXPECT_EQ(back, carried.substr(0, back.size())) << field.name;
      if (text == &accented) {
        EXPECT_EQ(back.size() % 2, 0u) << field.name << ": cut inside a character";
      }
    }
  }
}

std::string flavourName(const testing::TestParamInfo<SurveyFlavour>& flavour) {
  return flavour.param == SurveyFlavour::SurveyProgram ? "SurveyProgram" : "ReportProgram";
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, SurveyFileTexts,
                         testing::Values(SurveyFlavour::SurveyProgram, SurveyFlavour::ReportProgram), flavourName);

// APsChecked is cut after a whole item, so that no AP number is cut short.
TEST(SurveyFileTexts, LongCheckedListKeepsWholeItems) {
  Survey survey = smallSurvey();
  std::string list;
  for (int number = 100000; list.size() < SurveyLineReader::kMaxLineLength + 4096; ++number) {
    list += std::to_string(number) + ",";
  }
  survey.treeSettings.apsChecked = list;
  RoundTrip read = writeAndRead(survey, SurveyFlavour::SurveyProgram);
  ASSERT_TRUE(read.loaded) << read.message;
  const std::string& back = read.survey.treeSettings.apsChecked;
  ASSERT_GT(back.size(), SurveyTextCodec::kMaxTextLength);
  EXPECT_EQ(back, list.substr(0, back.size()));
  EXPECT_EQ(list[back.size()], ',') << "the list was cut inside an AP number";
}

}  // namespace
}  // namespace corvanta
