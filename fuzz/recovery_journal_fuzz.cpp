// Drives journal recovery with arbitrary bytes. Beyond "no crash, no hang,
// bounded memory" it checks that recovery is prefix-stable: the journal cut
// just after the records that were applied recovers the same survey with
// nothing dropped.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "common/recovery_journal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvanta;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto recovered = recoverJournalBytes(bytes);
  if (!recovered.ok()) return 0;
  const RecoveredSurvey& first = recovered.value();
  if (first.droppedBytes > size || first.tornTailDropped != (first.droppedBytes > 0)) std::abort();
  auto again = recoverJournalBytes(bytes.substr(0, size - first.droppedBytes));
  if (!again.ok() || again.value().tornTailDropped || again.value().recordCount != first.recordCount ||
      !(again.value().survey == first.survey)) {
    std::fprintf(stderr, "the applied records do not recover alone the same way\n");
    std::abort();
  }
  return 0;
}
