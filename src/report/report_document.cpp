/*
 * Keeps an editable report as a list of rows (text plus owned item) together with a parallel
 * selected_ flag per row, an optional focus index, a modified flag and the shared survey.
 * properties() casts row 0 to the properties item, and no command moves or removes it:
 * movableSelection drops row 0, and insertions land after an existing row or at the end. Every
 * command goes through insertRows and removeRows, which keep selected_ the same length as rows_
 * and shift the focus. The survey is read from the properties' survey file, resolved beside the
 * report path, so the path must be set before reloadSurvey.
 */
#include "report/report_document.h"

#include <algorithm>

#include "report/report_clipboard.h"

namespace corvanta {

namespace {

// The row text is the item's own default text.
ReportRow propertiesRow() {
  auto item = std::make_unique<PropertiesItem>();
  std::string text = item->defaultRowText();
  return {std::move(text), std::move(item)};
}

}  // namespace

// A new document holds only the properties row, which is selected and focused.
CReportDoc::CReportDoc(ReportItemDefaults defaults) : defaults_(defaults) {
  rows_.push_back(propertiesRow());
  selected_.push_back(true);
  focus_ = 0;
}

// Read rows start with only row 0 selected; an empty list still gets a properties row so row 0
// exists.
CReportDoc::CReportDoc(std::vector<ReportRow> rows, ReportItemDefaults defaults)
    : rows_(std::move(rows)), defaults_(defaults) {
  if (rows_.empty()) rows_.push_back(propertiesRow());
  selected_.assign(rows_.size(), false);
  selected_[0] = true;
  focus_ = 0;
}

// A file that cannot be opened yields an Open error carrying the opener's message. Otherwise
// reading proceeds as for any byte source.
Result<CReportDoc, ReportReadError> CReportDoc::open(const std::string& path, ReportItemDefaults defaults) {
  std::string error;
  const std::unique_ptr<FileByteSource> source = FileByteSource::open(path, error);
  if (!source) return ReportReadError{ReportReadError::Kind::Open, error, 0};
  return openFrom(*source, path, defaults);
}

// path_ is set before reloadSurvey because the survey file is resolved beside it. A survey that
// fails to load does not fail the open; it is kept in surveyError_.
Result<CReportDoc, ReportReadError> CReportDoc::openFrom(ByteSource& source, const std::string& reportPath,
                                                                 ReportItemDefaults defaults) {
  ReportReadResult rows = readReport(source);
  if (!rows) return rows.error();
  CReportDoc document(std::move(rows).value(), defaults);
  document.path_ = reportPath;
  document.reloadSurvey();
  return document;
}

// On failure the message is returned and both path_ and modified_ stay as they were.
std::optional<std::string> CReportDoc::save(const std::string& path) {
  if (auto failure = saveReportFile(rows(), path)) return failure;
  path_ = path;
  modified_ = false;
  return std::nullopt;
}

std::string CReportDoc::text(const LocalDateTime& now) const { return reportText(rows(), now); }

PropertiesItem& CReportDoc::properties() { return static_cast<PropertiesItem&>(*rows_.front().item); }

const PropertiesItem& CReportDoc::properties() const {
  return static_cast<const PropertiesItem&>(*rows_.front().item);
}

// An unchanged state returns early, so the document is not marked modified.
void CReportDoc::setChecked(std::size_t row, bool checked) {
  ReportItem& target = item(row);
  if (target.checked == checked) return;
  target.checked = checked;
  modified_ = true;
}

// Recomputes the shown text from the edited item's default text; rows_.at rejects a row out of
// range.
void CReportDoc::itemEdited(std::size_t row) {
  ReportRow& target = rows_.at(row);
  target.text = rowTextAfterEdit(*target.item, target.item->defaultRowText());
  modified_ = true;
}

// --- Selection ---

void CReportDoc::setSelected(std::size_t row, bool selected) { selected_.at(row) = selected; }

void CReportDoc::clearSelection() { std::fill(selected_.begin(), selected_.end(), false); }

// Also moves the focus to the row.
void CReportDoc::selectOnly(std::size_t row) {
  clearSelection();
  selected_.at(row) = true;
  focus_ = row;
}

std::vector<std::size_t> CReportDoc::selectedRows() const {
  std::vector<std::size_t> rows;
  for (std::size_t row = 0; row < selected_.size(); ++row) {
    if (selected_[row]) rows.push_back(row);
  }
  return rows;
}

// A focus past the last row is stored as no focus.
void CReportDoc::setFocus(std::optional<std::size_t> row) {
  if (row && *row >= rows_.size()) row.reset();
  focus_ = row;
}

std::vector<std::size_t> CReportDoc::movableSelection() const {
  std::vector<std::size_t> rows = selectedRows();
  std::erase(rows, std::size_t{0});
  return rows;
}

// New rows arrive selected, and callers clear the selection first so only the new rows end up
// selected. A focus at or after the position shifts by the count, e.g. focus 3 with 2 rows
// inserted at 3 becomes 5.
void CReportDoc::insertRows(std::size_t position, std::vector<ReportRow> newRows) {
  const auto count = static_cast<std::ptrdiff_t>(newRows.size());
  const auto at = static_cast<std::ptrdiff_t>(position);
  rows_.insert(rows_.begin() + at, std::make_move_iterator(newRows.begin()), std::make_move_iterator(newRows.end()));
  selected_.insert(selected_.begin() + at, newRows.size(), true);
  if (focus_ && *focus_ >= position) *focus_ += static_cast<std::size_t>(count);
  if (count > 0) modified_ = true;
}

// Erases from the last index back so earlier indices stay valid. A focused row that is removed
// loses the focus; a focus below a removed row moves up by one.
void CReportDoc::removeRows(const std::vector<std::size_t>& ascendingRows) {
  for (auto it = ascendingRows.rbegin(); it != ascendingRows.rend(); ++it) {
    const auto at = static_cast<std::ptrdiff_t>(*it);
    rows_.erase(rows_.begin() + at);
    selected_.erase(selected_.begin() + at);
    if (focus_) {
      if (*focus_ == *it) {
        focus_.reset();
      } else if (*focus_ > *it) {
        --*focus_;
      }
    }
  }
  if (!ascendingRows.empty()) modified_ = true;
}

// --- Commands ---

std::optional<std::size_t> CReportDoc::insertNew(ReportItemKind kind, GraphSubType subType) {
  return insertItem(createReportItem(kind, subType, defaults_));
}

// Inserts after the first selected row, or at the end, e.g. selection {2, 5} gives position 3. A
// properties item is refused so row 0 stays the only one.
std::optional<std::size_t> CReportDoc::insertItem(std::unique_ptr<ReportItem> item) {
  if (!item || item->kind() == ReportItemKind::Properties) return std::nullopt;
  const std::vector<std::size_t> selection = selectedRows();
  const std::size_t position = selection.empty() ? rows_.size() : selection.front() + 1;
  item->checked = true;
  std::string text = rowTextAfterEdit(*item, item->defaultRowText());
  std::vector<ReportRow> newRows;
  newRows.push_back({std::move(text), std::move(item)});
  clearSelection();
  insertRows(position, std::move(newRows));
  focus_ = position;
  return position;
}

// Copies land after the last selected row and become the selection. A block that fails to read
// back is skipped.
void CReportDoc::duplicateSelection() {
  if (!canEditSelection()) return;
  const std::vector<std::size_t> selection = movableSelection();
  if (selection.empty()) return;
  std::vector<ReportRow> copies;
  for (const std::size_t row : selection) {
    // Through the text block, as the clipboard and drag and drop go.
    auto copy = readItemBlock(rows_[row].item->textBlock());
    if (!copy) continue;
    copy.value()->checked = rows_[row].item->checked;
    copies.push_back({rows_[row].text, std::move(copy).value()});
  }
  if (copies.empty()) return;
  const std::size_t position = selection.back() + 1;
  clearSelection();
  insertRows(position, std::move(copies));
  focus_ = position;
}

// Row 0 is never removed, so rows_.size() - 1 is valid. Example: rows 0-4 with {3, 4} deleted
// leave 3 rows, and row min(3, 2) = 2 is selected.
void CReportDoc::deleteSelection() {
  if (!canEditSelection()) return;
  const std::vector<std::size_t> selection = movableSelection();
  if (selection.empty()) return;
  removeRows(selection);
  const std::size_t next = std::min(selection.front(), rows_.size() - 1);
  selectOnly(next);
}

// Each record keeps the row text, the check state and the item block, row 0 excluded.
std::string CReportDoc::copySelection() const {
  if (!canEditSelection()) return {};
  std::vector<ClipboardRecord> records;
  for (const std::size_t row : movableSelection()) {
    records.push_back({rows_[row].text, rows_[row].item->checked, rows_[row].item->textBlock()});
  }
  return writeClipboardRecords(records);
}

// The selection is deleted only when something was copied.
std::string CReportDoc::cutSelection() {
  std::string bytes = copySelection();
  if (!bytes.empty()) deleteSelection();
  return bytes;
}

// Reading stops at the first block that fails, keeping the rows read before it. They go after the
// focused row, or at the end, and the count is returned.
std::size_t CReportDoc::paste(std::string_view clipboardBytes) {
  std::vector<ReportRow> pasted;
  for (ClipboardRecord& record : parseClipboardRecords(clipboardBytes)) {
    auto item = readItemBlock(record.itemBlock);
    if (!item) break;
    item.value()->checked = record.checked;
    pasted.push_back({std::move(record.rowText), std::move(item).value()});
  }
  if (pasted.empty()) return 0;
  const std::size_t count = pasted.size();
  const std::size_t position = focus_ ? *focus_ + 1 : rows_.size();
  clearSelection();
  insertRows(position, std::move(pasted));
  focus_ = position;
  return count;
}

// Rows are found again by item pointer because the erasures shift the indices. Example: rows 0-5
// with {2, 4} selected and target 4: the anchor steps to 3. After removal the rows are [0, 1, 3,
// 5], and inserting after item 3 gives [0, 1, 3, 2, 4, 5]. The focus follows its item, even if
// that item moved.
bool CReportDoc::moveSelectionAfter(std::size_t targetRow) {
  if (targetRow >= rows_.size()) return false;
  const std::vector<std::size_t> selection = movableSelection();
  if (selection.empty()) return false;
  // The nearest row at or above the target that stays; row 0 always does.
  std::size_t anchor = targetRow;
  while (anchor > 0 && selected_[anchor]) --anchor;
  const ReportItem* anchorItem = rows_[anchor].item.get();
  const ReportItem* focusItem = focus_ ? rows_[*focus_].item.get() : nullptr;

  std::vector<ReportRow> moved;
  for (const std::size_t row : selection) moved.push_back(std::move(rows_[row]));
  std::vector<std::size_t> descending(selection.rbegin(), selection.rend());
  for (const std::size_t row : descending) {
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(row));
    selected_.erase(selected_.begin() + static_cast<std::ptrdiff_t>(row));
  }
  std::size_t anchorRow = 0;
  while (rows_[anchorRow].item.get() != anchorItem) ++anchorRow;
  const auto at = static_cast<std::ptrdiff_t>(anchorRow + 1);
  const std::size_t count = moved.size();
  rows_.insert(rows_.begin() + at, std::make_move_iterator(moved.begin()), std::make_move_iterator(moved.end()));
  selected_.insert(selected_.begin() + at, count, true);
  focus_.reset();
  for (std::size_t row = 0; row < rows_.size(); ++row) {
    if (rows_[row].item.get() == focusItem) focus_ = row;
  }
  modified_ = true;
  return true;
}

// --- Survey ---

std::string CReportDoc::resolvedSurveyPath() const { return fileBesideReport(path_, properties().surveyFile); }

std::string CReportDoc::resolvedMapImagePath() const { return fileBesideReport(path_, properties().mapImage); }

// On no survey file, or on a read failure, the document gets an empty survey rather than a null
// pointer. The error and the truncation are cleared first so neither outlives this load.
void CReportDoc::reloadSurvey() {
  // A new survey replaces the pointer; a job that took the previous one
  // keeps reading it, unchanged.
  surveyError_.reset();
  surveyTruncation_.reset();
  if (properties().surveyFile.empty()) {
    survey_ = std::make_shared<const Survey>();
    return;
  }
  SurveyReadResult loaded = readSurveyFile(resolvedSurveyPath(), SurveyFlavour::ReportProgram);
  if (!loaded) {
    survey_ = std::make_shared<const Survey>();
    surveyError_ = loaded.error();
    return;
  }
  survey_ = std::make_shared<const Survey>(std::move(loaded.value().survey));
  surveyTruncation_ = std::move(loaded.value().truncation);
}

// The document is marked modified and the survey is reloaded at once from the new path.
void CReportDoc::setSurveyFile(const std::string& path) {
  properties().surveyFile = path;
  modified_ = true;
  reloadSurvey();
}

}  // namespace corvanta
