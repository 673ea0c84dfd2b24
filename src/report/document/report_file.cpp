/*
 * Reads and writes report files and single item text blocks. loadReport drives a ReportKeyReader
 * through the header lines, then reads items one after another: readItemHeader makes each item
 * from its type, and the item reads its own keys. readItemBlock reuses readItemHeader for
 * duplicate and clipboard text. Every failure passes through failureOf, so a caller gets a
 * ReportReadError with a message and a line number. reportText writes the header, then each row's
 * Item and Checked keys followed by the item's own block, and saving hands that text to
 * replaceFileAtomically.
 */
#include "report/document/report_file.h"

#include "common/atomic_file.h"

namespace corvanta {

namespace {

ReportReadError failureOf(const ReportKeyReader& reader) {
  // An error message that the reader itself produced is returned in preference to the generic
  // format message.
  if (reader.failed()) return reader.error();
  // The reader showed no message of its own (a key missing at the end of
  // the file, a line where the end should be).
  return {ReportReadError::Kind::Format, kUnexpectedReportFormatMessage, reader.lineNumber()};
}

// Reads "Type" and, for a graph, "SubType", and makes the item. Nothing when
// a key is missing or the type or subtype is unknown (refused).
std::unique_ptr<ReportItem> readItemHeader(ReportKeyReader& reader) {
  std::string type;
  if (!reader.readText("Type", type)) return nullptr;
  const std::optional<ReportItemKind> kind = reportItemKindOf(type);
  if (!kind) {
    reader.refuse(kNotAReportFileMessage);
    return nullptr;
  }
  GraphSubType subType = GraphSubType::Contour2D;
  if (*kind == ReportItemKind::Graph) {
    std::int32_t number = 0;
    if (!reader.readInteger("SubType", number)) return nullptr;
    // The range check keeps the cast to GraphSubType within the known subtypes; a negative or too
    // large number is refused.
    if (number < 0 || number >= kGraphSubTypeCount) {
      reader.refuse(kNotAReportFileMessage);
      return nullptr;
    }
    subType = static_cast<GraphSubType>(number);
  }
  // The item starts from empty defaults; its stored keys are then read into it by the caller.
  return createReportItem(*kind, subType, ReportItemDefaults{});
}

}  // namespace

std::string rowTextAfterEdit(const ReportItem& item, std::string fallback) {
  // Example: an untitled image item whose file is "plan.png" gets the row text "plan.png".
  if (!item.title.empty()) return item.title;
  if (item.kind() == ReportItemKind::Image) {
    const auto& image = static_cast<const ImageItem&>(item);
    if (!image.imageFile.empty()) return image.imageFile;
  }
  return fallback;
}

LoadedReportResult loadReport(ByteSource& source) {
  ReportKeyReader reader(source, "report");
  const auto fail = [&]() -> LoadedReportResult { return failureOf(reader); };
  const auto refuse = [&](const char* message) -> LoadedReportResult {
    reader.refuse(message);
    return failureOf(reader);
  };

  std::string_view first;
  if (!reader.readLine(first)) return fail();
  // An empty first line is refused as not a report file.
  if (first.empty()) return refuse(kNotAReportFileMessage);
  // Older files begin with the product line.
  if (!first.starts_with("Product:")) {
    // A first line that is not the product line must be exactly the FileType line, and the Product
    // line must then follow.
    if (first != "FileType: SSREPORT") return refuse(kNotAReportFileMessage);
    std::string product;
    if (!reader.readText("Product", product)) return fail();
  }
  std::int32_t version = 0;
  if (!reader.readInteger("FileVersion", version)) return fail();
  // Newer versions are refused; setFileVersion tells the reader which version's keys the items
  // hold.
  if (version > kReportFileVersion) return refuse(kNewerReportFileMessage);
  reader.setFileVersion(version);

  std::vector<ReportRow> rows;
  for (;;) {
    std::string rowText;
    // A failed Item read with no message from the reader ends the item list; one with a message
    // fails the load.
    if (!reader.readText("Item", rowText)) {
      if (reader.failed()) return fail();
      break;
    }
    std::string checked;
    if (!reader.readText("Checked", checked)) return fail();
    std::unique_ptr<ReportItem> item = readItemHeader(reader);
    if (!item) return fail();
    // Row 0 is the properties item and no other row is.
    if ((item->kind() == ReportItemKind::Properties) != rows.empty()) return refuse(kNotAReportFileMessage);
    // Only the exact value "1" checks the item.
    item->checked = checked == "1";
    if (!item->readKeys(reader)) return fail();
    // The row text from the file serves only as the fallback: a titled item shows its title
    // instead.
    rowText = rowTextAfterEdit(*item, std::move(rowText));
    rows.push_back({std::move(rowText), std::move(item)});
  }
  std::string_view last;
  if (!reader.readLine(last)) return fail();
  // After the last item, only an empty line may follow.
  if (!last.empty()) return fail();
  LoadedReport loaded{std::move(rows), std::nullopt};
  // The rows are still returned; the truncation only carries a warning, with the number of the
  // last line.
  if (reader.endedInsideLine()) {
    const std::string line = std::to_string(reader.lineNumber());
    loaded.truncation = ReportTruncation{"the file ends inside line " + line +
                                             ", without the line break that ends every line of a saved report; it "
                                             "may have been cut short",
                                         reader.lineNumber()};
  }
  return loaded;
}

LoadedReportResult loadReportFile(const std::string& path) {
  std::string error;
  const std::unique_ptr<FileByteSource> source = FileByteSource::open(path, error);
  if (!source) return ReportReadError{ReportReadError::Kind::Open, error, 0};
  return loadReport(*source);
}

namespace {

ReportReadResult rowsOf(LoadedReportResult loaded) {
  if (!loaded) return loaded.error();
  // The truncation warning is dropped here, for readers that only want the rows.
  return std::move(loaded).value().rows;
}

}  // namespace

ReportReadResult readReport(ByteSource& source) { return rowsOf(loadReport(source)); }

ReportReadResult readReportFile(const std::string& path) { return rowsOf(loadReportFile(path)); }

std::string reportText(std::span<const ReportRow> rows, const LocalDateTime& now) {
  std::string out;
  ReportKeyWriter keys(out);
  // The header lines are appended directly; FileVersion and every item key go through the key
  // writer.
  out += "FileType: SSREPORT\n";
  out += "Product: ";
  out += kReportProductName;
  out += ", ";
  out += kReportProductVersion;
  out += '\n';
  keys.writeInteger("FileVersion", kReportFileVersion);
  ReportItemWriteContext context{keys, now};
  for (const ReportRow& row : rows) {
    keys.writeText("Item", row.text);
    keys.writeText("Checked", row.item->checked ? "1" : "0");
    row.item->writeBlock(context);
  }
  return out;
}

void writeReport(std::span<const ReportRow> rows, ByteSink& sink, const LocalDateTime& now) {
  sink.write(reportText(rows, now));
}

std::optional<std::string> saveReportFile(std::span<const ReportRow> rows, const std::string& path,
                                          const LocalDateTime& now) {
  return replaceFileAtomically(path, reportText(rows, now));
}

Result<std::unique_ptr<ReportItem>, ReportReadError> readItemBlock(std::string_view block) {
  MemoryByteSource source(block);
  ReportKeyReader reader(source, "report");
  std::unique_ptr<ReportItem> item = readItemHeader(reader);
  if (!item) return failureOf(reader);
  // A properties item is refused after its header, before any of its keys are read.
  if (item->kind() == ReportItemKind::Properties) {
    reader.refuse(kNotAReportFileMessage);
    return failureOf(reader);
  }
  if (!item->readKeys(reader)) return failureOf(reader);
  return item;
}

}  // namespace corvanta
