#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/job.h"
#include "common/result.h"
#include "common/survey.h"
#include "common/survey_file.h"
#include "report/document/report_file.h"
#include "report/document/report_items.h"

namespace corvanta {

inline constexpr const char* kDeleteItemsQuestion = "Are you sure you want to permanently delete the item(s)?";

// The selection and focus of a report's item list: view state, held by the
// window that shows the list (each view its own), not by the document. The
// document's list commands take it, act on the rows it selects and leave it
// selecting the rows they made. Rows outside the list are never selected;
// setting them does nothing.
class ReportSelection {
 public:
  // `rows` rows with row 0 (the properties item) selected and focused, as a
  // new or opened report shows its list.
  explicit ReportSelection(std::size_t rows = 1);

  std::size_t rowCount() const { return selected_.size(); }
  void setSelected(std::size_t row, bool selected);
  bool isSelected(std::size_t row) const { return row < selected_.size() && selected_[row]; }
  void clear();
  // Selects exactly this row and focuses it.
  void selectOnly(std::size_t row);
  std::vector<std::size_t> rows() const;
  std::optional<std::size_t> focus() const { return focus_; }
  void setFocus(std::optional<std::size_t> row);

  // Duplicate, Delete, Copy and Cut act when the focused row is not row 0.
  bool canEdit() const { return focus_ && *focus_ != 0; }
  // "Title Page" may be inserted while fewer than two rows are selected.
  bool canInsertTitlePage() const { return rows().size() < 2; }

  // For the document: a list of `rows` rows, keeping what fits; rows
  // `count` rows inserted at `position`, selected or not; a row removed.
  void fit(std::size_t rows);
  void insertRows(std::size_t position, std::size_t count, bool selected);
  void removeRow(std::size_t row);

 private:
  std::vector<bool> selected_;  // one per row
  std::optional<std::size_t> focus_;
};

// A report: the ordered item list and the survey that the properties item
// names. Row 0 always holds the properties item; no operation moves, copies
// or deletes it.
//
// The list operations are those of the item list pane, as model operations:
// the pane asks its questions and moves the clipboard bytes, this class does
// the rest; the pane's selection and focus are its own (ReportSelection).
// Each operation that changes the list marks the document modified.
// Everything here runs on one thread.
//
// Work on other threads (report generation, graphs) takes snapshots: copies
// of the items (ReportItemHtml) and surveySnapshot().
class CReportDoc {
 public:
  // A new document: one properties item with its defaults.
  explicit CReportDoc(ReportItemDefaults defaults = {});
  // Opens a report file. A survey named by the properties item that cannot
  // be read does not fail the opening: surveyError() then holds the survey
  // reader's error and the survey is empty. A file without items gets a
  // properties item with its defaults.
  static Result<CReportDoc, ReportReadError> open(const std::string& path, ReportItemDefaults defaults = {});
  // As open(), from bytes; `reportPath` (may be empty) is where relative
  // survey file names are looked up.
  static Result<CReportDoc, ReportReadError> openFrom(ByteSource& source, const std::string& reportPath,
                                                          ReportItemDefaults defaults = {});

  // Saves atomically as version 12 and clears the modified flag; returns the
  // reason of a failure.
  std::optional<std::string> save(const std::string& path);
  std::string text(const LocalDateTime& now = currentLocalDateTime()) const;

  // --- The rows ---
  // A row beyond rowCount() is a fault of the caller: it ends the program
  // with a message instead of throwing (see findItem() for a row that may
  // be gone).
  std::size_t rowCount() const { return rows_.size(); }
  const std::string& rowText(std::size_t row) const { return rows_[checkedRow(row)].text; }
  ReportItem& item(std::size_t row) { return *rows_[checkedRow(row)].item; }
  const ReportItem& item(std::size_t row) const { return *rows_[checkedRow(row)].item; }
  // The item of `row`, or null when there is no such row.
  ReportItem* findItem(std::size_t row) { return row < rows_.size() ? rows_[row].item.get() : nullptr; }
  const ReportItem* findItem(std::size_t row) const { return row < rows_.size() ? rows_[row].item.get() : nullptr; }
  PropertiesItem& properties();
  const PropertiesItem& properties() const;
  std::span<const ReportRow> rows() const { return rows_; }

  // Sets a row's check box and its item's checked flag.
  void setChecked(std::size_t row, bool checked);
  // After the property pane changed an item: the row text becomes its title,
  // or for an untitled image its image file, or the default row text.
  void itemEdited(std::size_t row);

  // --- Commands ---
  // Each command acts on `selection` (fitted to the list first) and leaves
  // it selecting and focusing what the command made.

  // Inserts a new item with its defaults (a graph of `subType`) after the
  // first selected row, or at the end when none is; it alone is selected and
  // focused, and checked. Returns its row. A properties item is not inserted
  // (returns nothing).
  std::optional<std::size_t> insertNew(ReportItemKind kind, GraphSubType subType, ReportSelection& selection);
  // Inserts an item made elsewhere, as insertNew() does.
  std::optional<std::size_t> insertItem(std::unique_ptr<ReportItem> item, ReportSelection& selection);
  // Appends an item, checked, at the end of the list (a document being
  // built, not shown).
  std::optional<std::size_t> appendItem(std::unique_ptr<ReportItem> item);
  std::optional<std::size_t> appendNew(ReportItemKind kind, GraphSubType subType = GraphSubType::Contour2D);

  // Copies the selected rows but row 0 through their text blocks, right
  // after the highest selected row; the copies become the selection and the
  // first of them gets the focus.
  void duplicateSelection(ReportSelection& selection);
  // Deletes the selected rows but row 0 (after the user said Yes to
  // kDeleteItemsQuestion); then the row at the lowest deleted index, or the
  // last row when that is past the end, is selected and focused.
  void deleteSelection(ReportSelection& selection);
  // The clipboard bytes of the selected rows but row 0; empty when none.
  std::string copySelection(const ReportSelection& selection) const;
  // As copySelection(), then deletes those rows without asking.
  std::string cutSelection(ReportSelection& selection);
  // Inserts the items of clipboard bytes after the focused row (at the end
  // when none is focused): the selection is cleared, the pasted rows become
  // it and the first gets the focus. Records are taken in order until one
  // does not read as an item (a properties item does not). Returns the
  // number of pasted rows.
  std::size_t paste(std::string_view clipboardBytes, ReportSelection& selection);
  // Drag and drop: the selected rows but row 0 are moved right after
  // `targetRow`. When the target is itself one of the moved rows they go
  // after the nearest row above it that is not moved. They stay selected
  // and the focus stays on its item. Returns false (and does nothing) for a
  // target outside the list or when nothing is selected to move.
  bool moveSelectionAfter(std::size_t targetRow, ReportSelection& selection);

  // --- Survey ---
  // What the opening saw when the report file looks cut short (its last
  // line has no line break); the report then holds what the file holds, its
  // last line as it stands (a warning to show).
  const std::optional<ReportTruncation>& reportTruncation() const { return reportTruncation_; }

  // The survey as it is now; a reload replaces it (see surveySnapshot()).
  const Survey& survey() const { return *survey_; }
  // The survey as it is now, for a job: it never changes, and a reload
  // gives the document a new one instead of changing this.
  std::shared_ptr<const Survey> surveySnapshot() const { return survey_; }
  // The error of the last survey load, when it failed.
  const std::optional<SurveyReadError>& surveyError() const { return surveyError_; }
  // What the last survey load saw when the file looks cut short; the survey
  // then holds what the file holds up to there (a warning to show).
  const std::optional<SurveyTruncation>& surveyTruncation() const { return surveyTruncation_; }
  // The survey file as it was opened: relative names are taken from the
  // report file's folder.
  std::string resolvedSurveyPath() const;
  // The report's survey map image ("FloorPlanImageReport") by the same
  // rule; empty when the report names none.
  std::string resolvedMapImagePath() const;
  // Clears the survey and loads the properties item's survey file, when it
  // names one (after the file was opened, or the pane changed the name).
  void reloadSurvey();
  // The same in two halves, for a window that loads a large survey off its
  // main thread: loadReportSurvey() reads the file (any thread), then
  // adoptSurvey() gives the document what it read (the document's thread).
  // A load that was cancelled is not to be adopted: the survey stays.
  struct SurveyLoad {
    std::shared_ptr<const Survey> survey;
    std::optional<SurveyReadError> error;
    std::optional<SurveyTruncation> truncation;
  };
  // Reads the survey file at `path` (an empty path gives an empty survey),
  // its progress over the file's bytes on `job`.
  static SurveyLoad loadReportSurvey(const std::string& path, Job& job);
  void adoptSurvey(SurveyLoad loaded);
  // Sets the survey file of the properties item and loads it.
  void setSurveyFile(const std::string& path);

  bool modified() const { return modified_; }
  void setModified(bool modified) { modified_ = modified; }
  const std::string& path() const { return path_; }

 private:
  std::size_t checkedRow(std::size_t row) const;
  CReportDoc(std::vector<ReportRow> rows, ReportItemDefaults defaults);
  std::vector<std::size_t> movableSelection(const ReportSelection& selection) const;
  // Inserts rows at `position`, selected in `selection` when there is one.
  void insertRows(std::size_t position, std::vector<ReportRow> newRows, ReportSelection* selection);
  void removeRows(const std::vector<std::size_t>& ascendingRows, ReportSelection& selection);

  std::vector<ReportRow> rows_;
  ReportItemDefaults defaults_;
  std::shared_ptr<const Survey> survey_ = std::make_shared<const Survey>();
  std::optional<SurveyReadError> surveyError_;
  std::optional<SurveyTruncation> surveyTruncation_;
  std::optional<ReportTruncation> reportTruncation_;
  std::string path_;
  bool modified_ = false;
};

}  // namespace corvanta
