/*
 * Implements the report document and the per-view selection that its list commands work on.
 * CReportDoc owns the rows, with the properties item at row 0, and the survey loaded from the file
 * that item names. ReportSelection holds one flag per row plus an optional focus. Each command
 * fits the selection to the row count, works on the selected rows with row 0 filtered out, and
 * keeps the selection in step by calling its insertRows or removeRow for each change to rows_.
 * Duplicates and pastes go through item text blocks read back with readItemBlock, so an item whose
 * block does not read back is not duplicated or pasted.
 */
#include "report/document/report_document.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "common/named_files.h"
#include "report/document/report_clipboard.h"

namespace corvanta {

namespace {

// Builds row 0 of a new or empty document: a properties item, with its default row text as the row
// text.
ReportRow propertiesRow() {
  auto item = std::make_unique<PropertiesItem>();
  std::string text = item->defaultRowText();
  return {std::move(text), std::move(item)};
}

}  // namespace

// --- The selection ---

ReportSelection::ReportSelection(std::size_t rows) : selected_(std::max<std::size_t>(rows, 1), false) {
  // The flag vector has at least one entry, so row 0 exists to select and focus even when zero
  // rows are asked for.
  selected_[0] = true;
  focus_ = 0;
}

void ReportSelection::setSelected(std::size_t row, bool selected) {
  if (row < selected_.size()) selected_[row] = selected;
}

void ReportSelection::clear() { std::fill(selected_.begin(), selected_.end(), false); }

void ReportSelection::selectOnly(std::size_t row) {
  clear();
  // A row outside the list leaves nothing selected and no focus, rather than a focus with no
  // selected row.
  if (row >= selected_.size()) {
    focus_.reset();
    return;
  }
  selected_[row] = true;
  focus_ = row;
}

// Indices come out ascending; removeRows needs that order, and duplicateSelection takes the last
// entry as the highest selected row.
std::vector<std::size_t> ReportSelection::rows() const {
  std::vector<std::size_t> rows;
  for (std::size_t row = 0; row < selected_.size(); ++row) {
    if (selected_[row]) rows.push_back(row);
  }
  return rows;
}

void ReportSelection::setFocus(std::optional<std::size_t> row) {
  // An out-of-range row becomes no focus instead of an index past the end.
  if (row && *row >= selected_.size()) row.reset();
  focus_ = row;
}

// Rows added by growing start unselected, and a focus that no longer fits is dropped; for example,
// a focus of 4 with fit(3) leaves no focus.
void ReportSelection::fit(std::size_t rows) {
  if (rows == selected_.size()) return;
  selected_.resize(rows, false);
  if (focus_ && *focus_ >= rows) focus_.reset();
}

void ReportSelection::insertRows(std::size_t position, std::size_t count, bool selected) {
  // The position is clamped to the end, and the focus moves with its row: with focus 2 and 3 rows
  // inserted at 1 the focus becomes 5, while a focus of 0 stays.
  position = std::min(position, selected_.size());
  selected_.insert(selected_.begin() + static_cast<std::ptrdiff_t>(position), count, selected);
  if (focus_ && *focus_ >= position) *focus_ += count;
}

void ReportSelection::removeRow(std::size_t row) {
  if (row >= selected_.size()) return;
  selected_.erase(selected_.begin() + static_cast<std::ptrdiff_t>(row));
  // The focus follows its row: removing row 1 moves a focus of 3 to 2, and removing the focused
  // row itself leaves no focus.
  if (focus_) {
    if (*focus_ == row) {
      focus_.reset();
    } else if (*focus_ > row) {
      --*focus_;
    }
  }
}

// --- The document ---

CReportDoc::CReportDoc(ReportItemDefaults defaults) : defaults_(defaults) { rows_.push_back(propertiesRow()); }

// A loaded list without items still gets a properties row, so row 0 exists for properties().
CReportDoc::CReportDoc(std::vector<ReportRow> rows, ReportItemDefaults defaults)
    : rows_(std::move(rows)), defaults_(defaults) {
  if (rows_.empty()) rows_.push_back(propertiesRow());
}

Result<CReportDoc, ReportReadError> CReportDoc::open(const std::string& path, ReportItemDefaults defaults) {
  std::string error;
  const std::unique_ptr<FileByteSource> source = FileByteSource::open(path, error);
  if (!source) return ReportReadError{ReportReadError::Kind::Open, error, 0};
  return openFrom(*source, path, defaults);
}

Result<CReportDoc, ReportReadError> CReportDoc::openFrom(ByteSource& source, const std::string& reportPath,
                                                                 ReportItemDefaults defaults) {
  LoadedReportResult loaded = loadReport(source);
  if (!loaded) return loaded.error();
  CReportDoc document(std::move(loaded.value().rows), defaults);
  document.reportTruncation_ = std::move(loaded.value().truncation);
  document.path_ = reportPath;
  // Runs after path_ is set, so a relative survey name resolves beside the report file; a survey
  // that fails to load sets surveyError_ instead of failing the open.
  document.reloadSurvey();
  return document;
}

std::optional<std::string> CReportDoc::save(const std::string& path) {
  // The path and the modified flag change only after a successful save; on failure the document
  // keeps its old path and stays modified.
  if (auto failure = saveReportFile(rows(), path)) return failure;
  path_ = path;
  modified_ = false;
  return std::nullopt;
}

std::string CReportDoc::text(const LocalDateTime& now) const { return reportText(rows(), now); }

// The static_cast relies on row 0 holding the properties item, which loading enforces and which no
// command moves or removes, since movableSelection drops row 0.
PropertiesItem& CReportDoc::properties() { return static_cast<PropertiesItem&>(*rows_.front().item); }

const PropertiesItem& CReportDoc::properties() const {
  return static_cast<const PropertiesItem&>(*rows_.front().item);
}

// Ends the program instead of throwing; findItem() is the lookup that tolerates a missing row.
std::size_t CReportDoc::checkedRow(std::size_t row) const {
  if (row >= rows_.size()) {
    std::fprintf(stderr, "corvanta: report row %zu asked for, the report has %zu\n", row, rows_.size());
    std::abort();
  }
  return row;
}

void CReportDoc::setChecked(std::size_t row, bool checked) {
  ReportItem& target = item(row);
  // Setting the state the item already has does not mark the document modified.
  if (target.checked == checked) return;
  target.checked = checked;
  modified_ = true;
}

void CReportDoc::itemEdited(std::size_t row) {
  ReportRow& target = rows_[checkedRow(row)];
  // The row text is recomputed from the item: its title, or an untitled image's file, or the
  // item's default row text.
  target.text = rowTextAfterEdit(*target.item, target.item->defaultRowText());
  modified_ = true;
}

std::vector<std::size_t> CReportDoc::movableSelection(const ReportSelection& selection) const {
  std::vector<std::size_t> rows = selection.rows();
  // Row 0 is removed here, so no command that uses this list moves, copies, duplicates or deletes
  // the properties item.
  std::erase(rows, std::size_t{0});
  return rows;
}

void CReportDoc::insertRows(std::size_t position, std::vector<ReportRow> newRows, ReportSelection* selection) {
  const auto count = newRows.size();
  const auto at = static_cast<std::ptrdiff_t>(position);
  rows_.insert(rows_.begin() + at, std::make_move_iterator(newRows.begin()), std::make_move_iterator(newRows.end()));
  // New rows enter the selection as selected; the flags of existing rows shift with their rows.
  if (selection != nullptr) selection->insertRows(position, count, true);
  if (count > 0) modified_ = true;
}

void CReportDoc::removeRows(const std::vector<std::size_t>& ascendingRows, ReportSelection& selection) {
  // Erasing from the highest index down keeps the lower indices still to be erased valid; for rows
  // {2, 5}, row 5 goes first, then row 2.
  for (auto it = ascendingRows.rbegin(); it != ascendingRows.rend(); ++it) {
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(*it));
    selection.removeRow(*it);
  }
  if (!ascendingRows.empty()) modified_ = true;
}

// --- Commands ---

namespace {

// A new row for an item that joins the list: checked, with its row text.
ReportRow newRow(std::unique_ptr<ReportItem> item) {
  item->checked = true;
  std::string text = rowTextAfterEdit(*item, item->defaultRowText());
  return {std::move(text), std::move(item)};
}

}  // namespace

std::optional<std::size_t> CReportDoc::insertNew(ReportItemKind kind, GraphSubType subType,
                                                 ReportSelection& selection) {
  return insertItem(createReportItem(kind, subType, defaults_), selection);
}

std::optional<std::size_t> CReportDoc::insertItem(std::unique_ptr<ReportItem> item, ReportSelection& selection) {
  // A properties item is refused, so row 0 stays the only one.
  if (!item || item->kind() == ReportItemKind::Properties) return std::nullopt;
  selection.fit(rows_.size());
  const std::vector<std::size_t> selected = selection.rows();
  // Example: with rows 3 and 6 selected the new item goes to row 4; with nothing selected it is
  // appended at the end.
  const std::size_t position = selected.empty() ? rows_.size() : selected.front() + 1;
  std::vector<ReportRow> newRows;
  newRows.push_back(newRow(std::move(item)));
  // Clearing before insertRows, which inserts as selected, leaves the new row as the only selected
  // one.
  selection.clear();
  insertRows(position, std::move(newRows), &selection);
  selection.setFocus(position);
  return position;
}

std::optional<std::size_t> CReportDoc::appendItem(std::unique_ptr<ReportItem> item) {
  if (!item || item->kind() == ReportItemKind::Properties) return std::nullopt;
  const std::size_t position = rows_.size();
  std::vector<ReportRow> newRows;
  newRows.push_back(newRow(std::move(item)));
  insertRows(position, std::move(newRows), nullptr);
  return position;
}

std::optional<std::size_t> CReportDoc::appendNew(ReportItemKind kind, GraphSubType subType) {
  return appendItem(createReportItem(kind, subType, defaults_));
}

void CReportDoc::duplicateSelection(ReportSelection& selection) {
  selection.fit(rows_.size());
  // canEdit needs a focus on a row other than 0, even when other rows are selected.
  if (!selection.canEdit()) return;
  const std::vector<std::size_t> selected = movableSelection(selection);
  if (selected.empty()) return;
  std::vector<ReportRow> copies;
  for (const std::size_t row : selected) {
    // Through the text block, as the clipboard and drag and drop go.
    auto copy = readItemBlock(rows_[row].item->textBlock());
    // A copy whose block does not read back is skipped, and the other copies are still inserted.
    if (!copy) continue;
    copy.value()->checked = rows_[row].item->checked;
    copies.push_back({rows_[row].text, std::move(copy).value()});
  }
  if (copies.empty()) return;
  // Example: with rows 2 and 4 selected, the copies land at rows 5 and 6 and the focus goes to 5.
  const std::size_t position = selected.back() + 1;
  selection.clear();
  insertRows(position, std::move(copies), &selection);
  selection.setFocus(position);
}

void CReportDoc::deleteSelection(ReportSelection& selection) {
  selection.fit(rows_.size());
  if (!selection.canEdit()) return;
  const std::vector<std::size_t> selected = movableSelection(selection);
  if (selected.empty()) return;
  removeRows(selected, selection);
  // rows_ keeps row 0, so size minus one cannot wrap. Example: with 6 rows, deleting rows 4 and 5
  // leaves 4 rows, and min(4, 3) selects row 3.
  const std::size_t next = std::min(selected.front(), rows_.size() - 1);
  selection.selectOnly(next);
}

std::string CReportDoc::copySelection(const ReportSelection& selection) const {
  // Being const, this cannot fit the selection; a selection of another size yields empty bytes,
  // which cutSelection takes as nothing to delete.
  if (selection.rowCount() != rows_.size() || !selection.canEdit()) return {};
  std::vector<ClipboardRecord> records;
  for (const std::size_t row : movableSelection(selection)) {
    records.push_back({rows_[row].text, rows_[row].item->checked, rows_[row].item->textBlock()});
  }
  return writeClipboardRecords(records);
}

std::string CReportDoc::cutSelection(ReportSelection& selection) {
  selection.fit(rows_.size());
  std::string bytes = copySelection(selection);
  // The rows are deleted only when something was copied.
  if (!bytes.empty()) deleteSelection(selection);
  return bytes;
}

std::size_t CReportDoc::paste(std::string_view clipboardBytes, ReportSelection& selection) {
  selection.fit(rows_.size());
  std::vector<ReportRow> pasted;
  for (ClipboardRecord& record : parseClipboardRecords(clipboardBytes)) {
    auto item = readItemBlock(record.itemBlock);
    // Stops at the first record that does not read as an item; later records are dropped even when
    // they would read.
    if (!item) break;
    item.value()->checked = record.checked;
    pasted.push_back({std::move(record.rowText), std::move(item).value()});
  }
  if (pasted.empty()) return 0;
  const std::size_t count = pasted.size();
  const std::optional<std::size_t> focus = selection.focus();
  // The insert position comes from the focus, not the selection: with the focus on row 2, pasted
  // rows start at row 3.
  const std::size_t position = focus ? *focus + 1 : rows_.size();
  selection.clear();
  insertRows(position, std::move(pasted), &selection);
  selection.setFocus(position);
  return count;
}

bool CReportDoc::moveSelectionAfter(std::size_t targetRow, ReportSelection& selection) {
  selection.fit(rows_.size());
  if (targetRow >= rows_.size()) return false;
  const std::vector<std::size_t> selected = movableSelection(selection);
  if (selected.empty()) return false;
  // The nearest row at or above the target that stays; row 0 always does.
  std::size_t anchor = targetRow;
  while (anchor > 0 && selection.isSelected(anchor)) --anchor;
  // The anchor is found again by its item pointer, because indices shift as the moved rows are
  // erased. Example: rows 0 to 5 with 2 and 3 selected and target 3 give anchor 1, and the moved
  // rows land at rows 2 and 3.
  const ReportItem* anchorItem = rows_[anchor].item.get();
  const std::optional<std::size_t> focus = selection.focus();
  // The focused item is remembered by pointer so the focus can be restored to it at its new row.
  const ReportItem* focusItem = focus ? rows_[*focus].item.get() : nullptr;

  std::vector<ReportRow> moved;
  for (const std::size_t row : selected) moved.push_back(std::move(rows_[row]));
  for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(*it));
    selection.removeRow(*it);
  }
  std::size_t anchorRow = 0;
  while (rows_[anchorRow].item.get() != anchorItem) ++anchorRow;
  const std::size_t at = anchorRow + 1;
  const std::size_t count = moved.size();
  rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(at), std::make_move_iterator(moved.begin()),
               std::make_move_iterator(moved.end()));
  selection.insertRows(at, count, true);
  // The focus is cleared, then set on whichever row now holds the previously focused item.
  selection.setFocus(std::nullopt);
  for (std::size_t row = 0; row < rows_.size(); ++row) {
    if (rows_[row].item.get() == focusItem) selection.setFocus(row);
  }
  modified_ = true;
  return true;
}

// --- Survey ---

std::string CReportDoc::resolvedSurveyPath() const { return fileBesideReport(path_, properties().surveyFile); }

std::string CReportDoc::resolvedMapImagePath() const { return fileBesideReport(path_, properties().mapImage); }

void CReportDoc::reloadSurvey() {
  // The Job takes progress that nothing reads; an empty survey file name gives an empty path, and
  // so an empty survey with no error.
  Job silent;
  adoptSurvey(loadReportSurvey(properties().surveyFile.empty() ? std::string() : resolvedSurveyPath(), silent));
}

CReportDoc::SurveyLoad CReportDoc::loadReportSurvey(const std::string& path, Job& job) {
  SurveyLoad load;
  if (path.empty()) {
    load.survey = std::make_shared<const Survey>();
    return load;
  }
  SurveyReadResult loaded = readSurveyFile(path, SurveyFlavour::ReportProgram, job);
  if (!loaded) {
    load.survey = std::make_shared<const Survey>();
    load.error = loaded.error();
    return load;
  }
  load.survey = std::make_shared<const Survey>(std::move(loaded.value().survey));
  load.truncation = std::move(loaded.value().truncation);
  return load;
}

void CReportDoc::adoptSurvey(SurveyLoad loaded) {
  // A new survey replaces the pointer; a job that took the previous one
  // keeps reading it, unchanged.
  survey_ = loaded.survey != nullptr ? std::move(loaded.survey) : std::make_shared<const Survey>();
  // The error and truncation are replaced, not merged, so a successful load clears an earlier
  // error.
  surveyError_ = std::move(loaded.error);
  surveyTruncation_ = std::move(loaded.truncation);
}

void CReportDoc::setSurveyFile(const std::string& path) {
  properties().surveyFile = path;
  modified_ = true;
  // The document is marked modified before the reload, so the new name is kept and saved even when
  // that survey fails to load.
  reloadSurvey();
}

}  // namespace corvanta
