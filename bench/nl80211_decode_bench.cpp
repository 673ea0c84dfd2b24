// How long the survey takes to turn a kernel's scan dump into a scan list:
// 300 BSSs as a crowded floor gives them (SSID, rates, RSN, HT, VHT and HE
// elements, a few vendor elements; 2.4 GHz, 5 GHz and some 6 GHz), built
// with libnl's message API. The dump is decoded as the adapter does it:
// attributes, IE walks for SSID, security and rate, the scan-list rules.
#include <benchmark/benchmark.h>

#include "support/nl80211_messages.h"
#include "survey/acquisition/nl80211_decode.h"

namespace {

using namespace corvanta;
using namespace corvanta::nl80211_messages;

std::vector<NetlinkMessage> crowdedScanDump(int count) {
  static const int k24[] = {2412, 2437, 2462};
  static const int k5[] = {5180, 5200, 5220, 5240, 5500, 5520, 5745, 5765};
  const Bytes vendor = element(221, {0x00, 0x50, 0xF2, 0x02, 0x01, 0x01, 0x80, 0x00, 0x03, 0xA4, 0x00, 0x00, 0x27,
                                     0xA4, 0x00, 0x00, 0x42, 0x43, 0x5E, 0x00, 0x62, 0x32, 0x2F, 0x00});
  std::vector<NetlinkMessage> messages;
  for (int i = 0; i < count; ++i) {
    Bss bss;
    bss.bssid = MacAddress{0x02, 0x10, 0x20, static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i), 0x01};
    const bool five = i % 3 != 0;
    const bool six = i % 25 == 0;
    bss.frequencyMhz = static_cast<std::uint32_t>(six ? 5955 + 20 * (i % 10) : five ? k5[i % 8] : k24[i % 3]);
    bss.signalMbm = -3000 - 100 * (i % 60);
    bss.capability = i % 11 == 0 ? 0x0001 : 0x0011;
    bss.seenMsAgo = static_cast<std::uint32_t>(100 * (i % 40));
    const std::string ssid = "corvanta-floor-" + std::to_string(i % 40);
    Bytes ies = concat({ssidElement(ssid), rates11g(), rsnElement({0x04}, {0x02, 0x08}),
                        htCapabilities(0x006E, 2), htOperation(static_cast<std::uint8_t>(36 + 4 * (i % 8)), 0x05)});
    if (five) ies = concat({ies, vhtCapabilities(0x03800032, 0xFFFA), vhtOperation(1, 42, 0)});
    if (i % 2 == 0) ies = concat({ies, heCapabilities(0x04, 0xFFFA)});
    ies = concat({ies, vendor, vendor});
    bss.ies = std::move(ies);
    messages.push_back(scanResult(bss));
  }
  return messages;
}

void BM_DecodeScanDump(benchmark::State& state) {
  const std::vector<NetlinkMessage> messages = crowdedScanDump(static_cast<int>(state.range(0)));
  std::size_t bytes = 0;
  for (const NetlinkMessage& message : messages) bytes += message.size();
  const MacAddress associated{0x02, 0x10, 0x20, 0x00, 0x05, 0x01};
  for (auto _ : state) {
    const ScanDump dump = decodeScanDump(messages, associated, 36, 10000u);
    benchmark::DoNotOptimize(dump.list.entries.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_DecodeScanDump)->Arg(300)->ArgName("bss")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
