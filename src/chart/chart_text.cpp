#include <cstddef>

#include "chart/chart_internal.h"
#include "common/text_helpers.h"

namespace corvanta::chart_detail {

std::wstring mglText(std::string_view text) {
  std::wstring out;
  out.reserve(text.size());
  std::size_t position = 0;
  while (position < text.size()) {
    const Utf8Sequence decoded = utf8SequenceAt(text, position);
    // A surrogate is no character: its bytes are read one by one.
    if (decoded.length == 0 || (decoded.character >= 0xD800 && decoded.character <= 0xDFFF)) {
      out.push_back(static_cast<wchar_t>(windows1252Character(static_cast<unsigned char>(text[position]))));
      ++position;
      continue;
    }
    out.push_back(static_cast<wchar_t>(decoded.character));
    position += decoded.length;
  }
  return out;
}

}  // namespace corvanta::chart_detail
