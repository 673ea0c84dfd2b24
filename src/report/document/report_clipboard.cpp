#include "report/document/report_clipboard.h"


namespace corvanta {

std::string writeClipboardRecords(std::span<const ClipboardRecord> records) {
  std::string data;
  for (const ClipboardRecord& record : records) {
    // The row text is one line of the data: a line feed in it would end the
    // record early, so it is written as a blank. Every other byte (a
    // carriage return included) is kept, so that what was read from
    // clipboard data is written back as it was.
    for (const char c : record.rowText) data += c == '\n' ? ' ' : c;
    data += '\n';
    data += record.checked ? '1' : '0';
    data += '\n';
    data += record.itemBlock;
    data += '\n';
  }
  return data;
}

std::vector<ClipboardRecord> parseClipboardRecords(std::string_view data) {
  std::vector<ClipboardRecord> records;
  std::size_t at = 0;
  while (at < data.size()) {
    const std::size_t rowEnd = data.find('\n', at);
    if (rowEnd == std::string_view::npos) break;
    const std::size_t stateEnd = data.find('\n', rowEnd + 1);
    if (stateEnd == std::string_view::npos) break;
    const std::size_t blockEnd = data.find("\n\n", stateEnd + 1);
    if (blockEnd == std::string_view::npos) break;
    ClipboardRecord record;
    record.rowText.assign(data.substr(at, rowEnd - at));
    record.checked = data[rowEnd + 1] == '1';
    record.itemBlock.assign(data.substr(stateEnd + 1, blockEnd + 1 - (stateEnd + 1)));
    records.push_back(std::move(record));
    at = blockEnd + 2;
  }
  return records;
}

}  // namespace corvanta
