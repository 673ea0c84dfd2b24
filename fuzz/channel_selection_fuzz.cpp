// Drives the reader of stored channel selections ("|1|6|11") and the summary
// with arbitrary text: no crash, and what is read writes back to text that
// reads the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "spectrum/channel_selection.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvanta;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::vector<int> channels = parseChannelSelection(text);
  const std::string written = formatChannelSelection(channels);
  if (parseChannelSelection(written) != channels) std::abort();
  for (const bool ignore24 : {false, true}) {
    for (const bool ignore5 : {false, true}) {
      selectionSummary(SpectrumSelection{written, 0, 0, ignore24, ignore5});
      selectionAcceptable(SpectrumSelection{written, 0, 0, ignore24, ignore5});
    }
  }
  return 0;
}
