// Drives the report file reader and the clipboard parser with arbitrary
// bytes. Beyond "no crash, no hang, bounded memory" it checks that what
// loads saves a file that loads again, not looking cut short, and saves the
// same bytes, and that every clipboard item that reads writes a block that
// reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "report/document/report_clipboard.h"
#include "report/document/report_file.h"

namespace {

using namespace corvanta;

const LocalDateTime kNow{2026, 3, 9, 14, 30};

[[noreturn]] void fail(const char* what, const std::string& first, const std::string& second) {
  std::fprintf(stderr, "%s\n%s\n----\n%s\n", what, first.c_str(), second.c_str());
  std::abort();
}

void checkReportRoundTrip(std::string_view data) {
  MemoryByteSource source(data);
  const ReportReadResult loaded = readReport(source);
  if (!loaded.ok()) return;
  if (!loaded.value().empty() && loaded.value().front().item->kind() != ReportItemKind::Properties) {
    fail("a report was loaded whose first item is not the properties item", std::string(data), "");
  }
  const std::string saved = reportText(loaded.value(), kNow);
  MemoryByteSource again(saved);
  const LoadedReportResult reloaded = loadReport(again);
  if (!reloaded.ok()) fail("a saved report was refused:", reloaded.error().message, saved);
  if (reloaded.value().truncation) fail("a saved report looks cut short:", reloaded.value().truncation->message, saved);
  const std::string savedAgain = reportText(reloaded.value().rows, kNow);
  if (saved != savedAgain) fail("save and load changed the report:", saved, savedAgain);
}

void checkClipboard(std::string_view data) {
  const std::vector<ClipboardRecord> records = parseClipboardRecords(data);
  if (parseClipboardRecords(writeClipboardRecords(records)) != records) {
    fail("clipboard records did not survive writing", std::string(data), writeClipboardRecords(records));
  }
  for (const ClipboardRecord& record : records) {
    auto item = readItemBlock(record.itemBlock);
    if (!item.ok()) continue;
    const std::string block = item.value()->textBlock(kNow);
    auto again = readItemBlock(block);
    if (!again.ok()) fail("a written item block was refused:", again.error().message, block);
    if (again.value()->textBlock(kNow) != block) fail("an item block changed:", block, again.value()->textBlock(kNow));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  checkReportRoundTrip(text);
  checkClipboard(text);
  return 0;
}
