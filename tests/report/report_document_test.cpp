// The report document: the item list operations on selections, the
// clipboard bytes, opening and saving, and loading the named survey.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/job.h"
#include "report/document/report_clipboard.h"
#include "report/document/report_document.h"
#include "report_test_support.h"

namespace corvanta {
namespace {

const LocalDateTime kNow{2026, 3, 9, 14, 30};

std::string dataPath(const std::string& name) { return std::string(CORVANTA_TEST_DATA_DIR) + "/report/" + name; }

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A document with rows: Global Properties, A, B, C, D (text items titled by
// their letter), and a view of it with nothing selected or focused.
struct Listed {
  CReportDoc document;
  ReportSelection selection;
};

Listed lettered() {
  Listed list{CReportDoc(ReportItemDefaults{DisplayUnit::Feet, kNow}), ReportSelection()};
  for (const char* title : {"A", "B", "C", "D"}) {
    const std::size_t row = list.document.appendNew(ReportItemKind::Text).value();
    list.document.item(row).title = title;
    list.document.itemEdited(row);
  }
  list.selection = ReportSelection(list.document.rowCount());
  list.selection.clear();
  list.selection.setFocus(std::nullopt);
  list.document.setModified(false);
  return list;
}

std::string rowsOf(const CReportDoc& document, const ReportSelection& selection) {
  std::string rows;
  for (std::size_t row = 0; row < document.rowCount(); ++row) {
    if (row != 0) rows += ' ';
    rows += row == 0 ? std::string("P") : document.rowText(row);
    if (selection.isSelected(row)) rows += '*';
    if (selection.focus() == row) rows += '^';
  }
  return rows;
}

void select(ReportSelection& selection, std::initializer_list<std::size_t> rows, std::size_t focus) {
  selection.clear();
  for (const std::size_t row : rows) selection.setSelected(row, true);
  selection.setFocus(focus);
}

TEST(CReportDoc, NewDocumentHoldsOnlyTheProperties) {
  const CReportDoc document;
  const ReportSelection selection;
  ASSERT_EQ(document.rowCount(), 1u);
  EXPECT_EQ(document.item(0).kind(), ReportItemKind::Properties);
  EXPECT_EQ(document.rowText(0), "Global Properties");
  EXPECT_EQ(document.properties().footer, "@PAGE of @PAGES");
  EXPECT_EQ(rowsOf(document, selection), "P*^");
  EXPECT_FALSE(document.modified());
  EXPECT_FALSE(selection.canEdit());
}

// A row that is not there gives no item to find, and asking for its item
// ends the program with a message rather than throwing through the caller.
TEST(CReportDocDeathTest, ARowThatIsNotThere) {
  CReportDoc document;
  EXPECT_NE(document.findItem(0), nullptr);
  EXPECT_EQ(document.findItem(1), nullptr);
  EXPECT_DEATH((void)document.item(1), "report row 1 asked for, the report has 1");
  EXPECT_DEATH((void)document.rowText(7), "report row 7");
}

TEST(CReportDoc, InsertAfterTheFirstSelectedRowOrAtTheEnd) {
  auto [document, selection] = lettered();
  EXPECT_EQ(rowsOf(document, selection), "P A B C D");
  document.insertNew(ReportItemKind::Table, GraphSubType::Contour2D, selection);
  EXPECT_EQ(rowsOf(document, selection), "P A B C D Table*^");
  EXPECT_TRUE(document.modified());

  select(selection, {3, 1}, 3);
  EXPECT_FALSE(selection.canInsertTitlePage());
  document.insertNew(ReportItemKind::Graph, GraphSubType::AreaPlot, selection);
  EXPECT_EQ(rowsOf(document, selection), "P A Area Plot*^ B C D Table");
  EXPECT_TRUE(document.item(2).checked);
  EXPECT_TRUE(selection.canInsertTitlePage());

  selection.clear();
  selection.setSelected(0, true);
  EXPECT_EQ(document.insertNew(ReportItemKind::TitlePage, GraphSubType::Contour2D, selection), 1u);
  EXPECT_EQ(rowsOf(document, selection), "P Title Page*^ A Area Plot B C D Table");
  EXPECT_FALSE(document.insertNew(ReportItemKind::Properties, GraphSubType::Contour2D, selection).has_value());
  EXPECT_EQ(document.rowCount(), 8u);
}

TEST(CReportDoc, DuplicateCopiesSelectedRowsAfterTheHighest) {
  auto [document, selection] = lettered();
  select(selection, {0, 1, 3}, 1);
  document.item(3).checked = false;
  document.duplicateSelection(selection);
  // Row 0 is not copied; the copies keep row text and check state.
  EXPECT_EQ(rowsOf(document, selection), "P A B C A*^ C* D");
  EXPECT_FALSE(document.item(5).checked);
  EXPECT_EQ(document.item(4).textBlock(kNow), document.item(1).textBlock(kNow));
  EXPECT_NE(&document.item(4), &document.item(1));

  // Not while the focus is on row 0.
  select(selection, {0, 2}, 0);
  document.duplicateSelection(selection);
  EXPECT_EQ(document.rowCount(), 7u);
}

TEST(CReportDoc, DeleteSelectsTheRowAtTheLowestDeletedIndex) {
  struct Case {
    std::initializer_list<std::size_t> selected;
    std::size_t focus;
    const char* after;
  };
  const Case cases[] = {
      {{2, 3}, 2, "P A D*^"},
      {{0, 1, 4}, 4, "P B*^ C"},      // row 0 stays
      {{3, 4}, 3, "P A B*^"},          // past the end: the new last row
      {{1, 2, 3, 4}, 1, "P*^"},
      {{0, 2}, 0, "P*^ A B* C D"},     // focus on row 0: nothing happens
  };
  for (const Case& c : cases) {
    auto [document, selection] = lettered();
    select(selection, c.selected, c.focus);
    document.deleteSelection(selection);
    EXPECT_EQ(rowsOf(document, selection), c.after);
  }
}

TEST(CReportDoc, CopyAndCutMakeTheClipboardBytes) {
  auto [document, selection] = lettered();
  document.item(2).checked = false;
  select(selection, {0, 2, 4}, 2);
  const std::string bytes = document.copySelection(selection);
  EXPECT_EQ(bytes, "B\n0\n" + document.item(2).textBlock() + "\n" + "D\n1\n" + document.item(4).textBlock() + "\n");
  EXPECT_EQ(bytes.substr(0, 15), "B\n0\nType: Text\n");
  EXPECT_EQ(document.rowCount(), 5u);

  const std::string cut = document.cutSelection(selection);
  EXPECT_EQ(cut, bytes);
  EXPECT_EQ(rowsOf(document, selection), "P A C*^");

  select(selection, {0}, 0);
  EXPECT_EQ(document.copySelection(selection), "");
}

TEST(CReportDoc, PasteAfterTheFocusedRow) {
  auto [source, sourceSelection] = lettered();
  source.item(1).checked = false;
  select(sourceSelection, {1, 3}, 1);
  const std::string bytes = source.copySelection(sourceSelection);

  auto [document, selection] = lettered();
  select(selection, {4}, 2);
  EXPECT_EQ(document.paste(bytes, selection), 2u);
  EXPECT_EQ(rowsOf(document, selection), "P A B A*^ C* C D");
  EXPECT_FALSE(document.item(3).checked);
  EXPECT_TRUE(document.item(4).checked);

  // No focus: at the end.
  selection.setFocus(std::nullopt);
  EXPECT_EQ(document.paste(bytes, selection), 2u);
  EXPECT_EQ(document.rowCount(), 9u);
  EXPECT_EQ(document.rowText(7), "A");
}

TEST(CReportDoc, PasteStopsAtARecordThatIsNotAnItem) {
  const std::string text = "T\n1\n" + TextItem().textBlock() + "\n";
  const std::string properties = "Global Properties\n1\n" + PropertiesItem().textBlock() + "\n";
  const std::string broken = "X\n1\nType: Text\nTitle: x\n\n";
  const std::string unknown = "X\n1\nType: Chart\nTitle: x\n\n";
  struct Case {
    const char* name;
    std::string bytes;
    std::size_t pasted;
  };
  const Case cases[] = {
      {"two items", text + text, 2},
      {"properties item", text + properties + text, 1},
      {"item missing keys", text + broken + text, 1},
      {"unknown type", unknown + text, 0},
      {"no blank line after the last item", text + text.substr(0, text.size() - 1), 1},
      {"empty", "", 0},
      {"garbage", "\n\n\n\n\n\n", 0},
  };
  for (const Case& c : cases) {
    auto [document, selection] = lettered();
    select(selection, {1}, 1);
    EXPECT_EQ(document.paste(c.bytes, selection), c.pasted) << c.name;
    EXPECT_EQ(document.rowCount(), 5 + c.pasted) << c.name;
    if (c.pasted == 0) {
      EXPECT_EQ(rowsOf(document, selection), "P A*^ B C D") << c.name;
      EXPECT_FALSE(document.modified()) << c.name;
    }
  }
}

TEST(CReportDoc, MoveSelectedRowsAfterTheDropRow) {
  struct Case {
    std::initializer_list<std::size_t> selected;
    std::size_t focus;
    std::size_t target;
    bool moved;
    const char* after;
  };
  const Case cases[] = {
      {{1, 2}, 1, 4, true, "P C D A*^ B*"},
      {{3, 4}, 4, 0, true, "P C* D*^ A B"},
      {{0, 4}, 4, 1, true, "P* A D*^ B C"},      // row 0 does not move
      {{2, 3}, 2, 3, true, "P A B*^ C* D"},      // dropped on a moved row
      {{1, 3}, 1, 3, true, "P B A*^ C* D"},      // after B, the nearest row that stays
      {{2}, 2, 9, false, "P A B*^ C D"},         // not a row: nothing
      {{0}, 0, 2, false, "P*^ A B C D"},         // nothing to move
  };
  for (const Case& c : cases) {
    auto [document, selection] = lettered();
    select(selection, c.selected, c.focus);
    EXPECT_EQ(document.moveSelectionAfter(c.target, selection), c.moved);
    EXPECT_EQ(rowsOf(document, selection), c.after);
    EXPECT_EQ(document.modified(), c.moved);
    EXPECT_EQ(document.item(0).kind(), ReportItemKind::Properties);
  }
}

// The selection belongs to a view of the document, not to the document:
// two views of one report select and focus apart, a command acts on the
// view it is given, and a view whose rows another view changed is fitted
// to the list before a command uses it.
TEST(CReportDoc, EachViewHasItsOwnSelection) {
  auto [document, first] = lettered();
  ReportSelection second(document.rowCount());
  select(first, {2, 3}, 2);
  select(second, {4}, 4);

  EXPECT_EQ(document.copySelection(first).substr(0, 2), "B\n");
  EXPECT_EQ(document.copySelection(second).substr(0, 2), "D\n");
  document.deleteSelection(second);
  EXPECT_EQ(rowsOf(document, second), "P A B C*^");
  EXPECT_EQ(rowsOf(document, first), "P A B*^ C*") << "the other view keeps its rows";

  // The other view was made for five rows; the list has four.
  ReportSelection stale(5);
  select(stale, {4}, 4);
  EXPECT_EQ(document.copySelection(stale), "") << "a selection of another list copies nothing";
  document.deleteSelection(stale);
  EXPECT_EQ(document.rowCount(), 4u) << "row 4 is not there: nothing is deleted";
  document.insertNew(ReportItemKind::Table, GraphSubType::Contour2D, stale);
  EXPECT_EQ(rowsOf(document, stale), "P A B C Table*^");
}

TEST(CReportDoc, RowTextFollowsEdits) {
  auto [document, selection] = lettered();
  const std::size_t image = document.insertNew(ReportItemKind::Image, GraphSubType::Contour2D, selection).value();
  EXPECT_EQ(document.rowText(image), "Image");
  static_cast<ImageItem&>(document.item(image)).imageFile = "photos/door.png";
  document.itemEdited(image);
  EXPECT_EQ(document.rowText(image), "photos/door.png");
  document.item(image).title = "Door";
  document.itemEdited(image);
  EXPECT_EQ(document.rowText(image), "Door");
  document.item(1).title.clear();
  document.itemEdited(1);
  EXPECT_EQ(document.rowText(1), "Text");
  document.setModified(false);
  document.setChecked(1, false);
  EXPECT_FALSE(document.item(1).checked);
  EXPECT_TRUE(document.modified());
}

// --- Clipboard bytes ---

TEST(ReportClipboard, WritesAndParsesRecords) {
  const std::vector<ClipboardRecord> records = {{"Intro", true, "Type: Text\nTitle: Intro\nCaption: \n"},
                                                {"", false, "Type: Image\nCaption: x\n"}};
  const std::string bytes = writeClipboardRecords(records);
  EXPECT_EQ(bytes, "Intro\n1\nType: Text\nTitle: Intro\nCaption: \n\n\n0\nType: Image\nCaption: x\n\n");
  EXPECT_EQ(parseClipboardRecords(bytes), records);
}

// A row text is one line of the clipboard data: its line feeds are written
// as blanks, so that the records after it still parse; every other byte
// stays, so records read from clipboard data write back as they were.
TEST(ReportClipboard, RowTextsWithLineBreaksKeepTheRecordsApart) {
  const std::string block = "Type: Text\nCaption: \n";
  const struct {
    const char* rowText;
    const char* written;
  } cases[] = {
      {"Two\nlines", "Two lines"},
      {"Windows\r\nline", "Windows\r line"},
      {"\r\n\r", "\r \r"},
      {"ends in a carriage return\r", "ends in a carriage return\r"},
      {"\n1\nType: Image\n\n", " 1 Type: Image  "},
  };
  for (const auto& c : cases) {
    const std::vector<ClipboardRecord> records = {{c.rowText, true, block}, {"B", false, block}};
    const std::vector<ClipboardRecord> expected = {{c.written, true, block}, {"B", false, block}};
    EXPECT_EQ(parseClipboardRecords(writeClipboardRecords(records)), expected) << c.written;
  }
}

TEST(ReportClipboard, ParsesAsTheBytesSay) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<ClipboardRecord> records;
  };
  const Case cases[] = {
      {"checked only by 1", "a\n2\nType: X\n\nb\ny\nType: Y\n\n",
       {{"a", false, "Type: X\n"}, {"b", false, "Type: Y\n"}}},
      {"no blank line ends the list", "a\n1\nType: X\n\nb\n1\nType: Y\n", {{"a", true, "Type: X\n"}}},
      {"no check line", "a\n", {}},
      {"trailing bytes", "a\n1\nType: X\n\nzz", {{"a", true, "Type: X\n"}}},
      {"empty", "", {}},
      {"a record of empty lines", "\n\n\n\n", {{"", false, "\n"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(parseClipboardRecords(c.bytes), c.records) << c.name;
}

// --- Files and the survey ---

TEST(ReportDocumentFiles, OpensWithItsSurveyAndSavesBack) {
  auto opened = CReportDoc::open(dataPath("v12.cvr"));
  ASSERT_TRUE(opened.ok()) << opened.error().message;
  CReportDoc& document = opened.value();
  EXPECT_EQ(document.rowCount(), 14u);
  EXPECT_EQ(rowsOf(document, ReportSelection(document.rowCount())).substr(0, 4), "P*^ ");
  EXPECT_FALSE(document.surveyError().has_value());
  EXPECT_EQ(document.survey().properties.name, "Warehouse, level 2");
  EXPECT_FALSE(document.survey().points.empty());
  EXPECT_FALSE(document.modified());
  EXPECT_EQ(document.text(kNow), readAll(dataPath("v12.cvr")));

  const std::string path = ::testing::TempDir() + "report_document_test.cvr";
  document.setModified(true);
  ASSERT_FALSE(document.save(path).has_value());
  EXPECT_FALSE(document.modified());
  EXPECT_EQ(document.path(), path);
  auto again = CReportDoc::open(path);
  ASSERT_TRUE(again.ok()) << again.error().message;
  EXPECT_EQ(again.value().rowCount(), 14u);
  std::remove(path.c_str());
}

TEST(ReportDocumentFiles, ASurveyThatCannotBeReadLeavesTheReportOpen) {
  const std::string report = readAll(dataPath("v12.cvr"));
  struct Case {
    const char* surveyFile;
    SurveyReadError::Kind kind;
  };
  const Case cases[] = {{"../cli/no-such-survey.cvs", SurveyReadError::Kind::Open},
                        {"../cli/broken.cvs", SurveyReadError::Kind::Format},
                        {"../cli/newer.cvs", SurveyReadError::Kind::Format}};
  for (const Case& c : cases) {
    std::string text = report;
    text.replace(text.find("../cli/sample.cvs"), 17, c.surveyFile);
    MemoryByteSource source(text);
    auto opened = CReportDoc::openFrom(source, dataPath("v12.cvr"));
    ASSERT_TRUE(opened.ok()) << c.surveyFile;
    const CReportDoc& document = opened.value();
    EXPECT_EQ(document.rowCount(), 14u);
    ASSERT_TRUE(document.surveyError().has_value()) << c.surveyFile;
    EXPECT_EQ(document.surveyError()->kind, c.kind) << c.surveyFile;
    EXPECT_FALSE(document.surveyError()->message.empty());
    EXPECT_TRUE(document.survey().points.empty());
  }
}

TEST(ReportDocumentFiles, SurveyFileChangesReload) {
  CReportDoc document;
  document.setSurveyFile(dataPath("../cli/sample.cvs"));
  EXPECT_FALSE(document.surveyError().has_value());
  EXPECT_EQ(document.survey().properties.name, "Warehouse, level 2");
  EXPECT_TRUE(document.modified());
  document.setSurveyFile(dataPath("missing.cvs"));
  EXPECT_TRUE(document.surveyError().has_value());
  EXPECT_TRUE(document.survey().points.empty());
  document.setSurveyFile("");
  EXPECT_FALSE(document.surveyError().has_value());
}

// A window loads the survey on a worker thread and hands it to the
// document: the load shows its progress over the file, a snapshot taken
// before stays as it was, and a cancelled load reports itself as such.
TEST(ReportDocumentFiles, ASurveyLoadedApartIsAdoptedWhole) {
  CReportDoc document;
  document.setSurveyFile(dataPath("../cli/sample.cvs"));
  const std::shared_ptr<const Survey> before = document.surveySnapshot();
  const std::size_t pointsBefore = before->points.size();

  testing::RecordingSink progress;
  Job job(progress);
  CReportDoc::SurveyLoad load = CReportDoc::loadReportSurvey(dataPath("../cli/sample.cvs"), job);
  ASSERT_FALSE(load.error.has_value());
  ASSERT_FALSE(progress.fractions.empty());
  EXPECT_DOUBLE_EQ(progress.fractions.back(), 1.0);
  document.adoptSurvey(std::move(load));
  EXPECT_NE(document.surveySnapshot(), before);
  EXPECT_EQ(document.survey().points.size(), pointsBefore);
  EXPECT_EQ(before->points.size(), pointsBefore);

  testing::RecordingSink cancelling;
  cancelling.cancelAfterFractions = 0;
  Job cancelled(cancelling);
  const CReportDoc::SurveyLoad stopped = CReportDoc::loadReportSurvey(dataPath("../cli/sample.cvs"), cancelled);
  ASSERT_TRUE(stopped.error.has_value());
  EXPECT_EQ(stopped.error->kind, SurveyReadError::Kind::Cancelled);

  Job silent;
  const CReportDoc::SurveyLoad none = CReportDoc::loadReportSurvey("", silent);
  ASSERT_NE(none.survey, nullptr);
  EXPECT_TRUE(none.survey->points.empty());
  EXPECT_FALSE(none.error.has_value());
}

// A survey file cut short loads as far as it goes, with its warning; the
// next load of a whole file clears the warning.
TEST(ReportDocumentFiles, KeepsTheWarningOfASurveyCutShort) {
  const std::string whole = readAll(dataPath("../cli/sample.cvs"));
  const std::string cutPath = ::testing::TempDir() + "report_document_test_cut.cvs";
  {
    std::ofstream out(cutPath, std::ios::binary);
    out << whole.substr(0, whole.rfind("\nS:0,0\n") + 5);  // inside the last segment end
  }
  CReportDoc document;
  document.setSurveyFile(cutPath);
  EXPECT_FALSE(document.surveyError().has_value());
  ASSERT_TRUE(document.surveyTruncation().has_value());
  EXPECT_NE(document.surveyTruncation()->message.find("closes the data points"), std::string::npos)
      << document.surveyTruncation()->message;
  EXPECT_FALSE(document.survey().points.empty());
  document.setSurveyFile(dataPath("../cli/sample.cvs"));
  EXPECT_FALSE(document.surveyTruncation().has_value());
  document.setSurveyFile(cutPath);
  EXPECT_TRUE(document.surveyTruncation().has_value());
  document.setSurveyFile(dataPath("missing.cvs"));
  EXPECT_FALSE(document.surveyTruncation().has_value());
  std::remove(cutPath.c_str());
}

TEST(ReportDocumentFiles, FileWithoutItemsGetsAPropertiesRow) {
  const std::string text = "FileType: SSREPORT\nProduct: x\nFileVersion: 12\n";
  MemoryByteSource source(text);
  auto opened = CReportDoc::openFrom(source, "");
  ASSERT_TRUE(opened.ok()) << opened.error().message;
  EXPECT_EQ(opened.value().rowCount(), 1u);
  EXPECT_EQ(opened.value().item(0).kind(), ReportItemKind::Properties);
}

TEST(ReportDocumentFiles, RefusedFileGivesTheReaderError) {
  const std::string text = "FileType: SSREPORT\nProduct: x\nFileVersion: 13\n";
  MemoryByteSource source(text);
  auto opened = CReportDoc::openFrom(source, "");
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error().message, kNewerReportFileMessage);
  EXPECT_EQ(CReportDoc::open(dataPath("no-such.cvr")).error().kind, ReportReadError::Kind::Open);
}

}  // namespace
}  // namespace corvanta
