// Feeds arbitrary report streams to each Wi-Spy model's sweep through a
// scripted HID device, and arbitrary bytes to the HID report descriptor
// parser: no crash, no read outside a report, the read limits hold, and
// every bin a sweep could not have measured stays at -127.
//
// Input: byte 0 picks the model (low 2 bits) and the program state
// (bit 2: the 2.4i already configured; bits 3-4: the sequence counter);
// bytes 1 and 2 the channel range (minus 16); byte 3 the feature report
// length; byte 4 the length of a report descriptor that follows; then
// steps, each led by one byte:
//   0x00-0xEF  a report of (byte % 80) bytes taken from the input
//   0xF0-0xFB  a well-formed 64-byte sample report with index (byte - 0xF0) * 61,
//              every sample the next input byte
//   0xFC       the next feature report send fails
//   0xFD       a failed read, 0xFE the device unplugged, 0xFF a time-out
// The same steps answer input reads and, for the first generation, feature
// report gets.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "devices/analyzer/wispy_analyzer.h"
#include "devices/transport/hid_report_descriptor.h"
#include "spectrum/channel_table.h"
#include "support/scripted_hid_transport.h"

namespace {

using namespace corvanta;
using testing::Bytes;
using testing::HidExchange;
using testing::HidStep;

constexpr std::array<std::pair<std::uint16_t, std::uint16_t>, 4> kIds = {
    {{0x1DD5, 0x5000}, {0x1781, 0x083F}, {0x1DD5, 0x2400}, {0x04B4, 0x0BAD}}};

void checkDescriptor(std::span<const std::uint8_t> descriptor) {
  const auto layout = parseReportDescriptor(descriptor);
  if (!layout) return;
  for (const std::size_t length :
       {layout->inputReportLength, layout->outputReportLength, layout->featureReportLength}) {
    if (length > kMaxHidReportBytes + 1) std::abort();
  }
}

// Turns the steps into the device's input and feature reports.
void script(testing::HidScript& device, const std::uint8_t* data, std::size_t size) {
  std::size_t at = 0;
  while (at < size) {
    const std::uint8_t lead = data[at++];
    HidStep step;
    if (lead == 0xFF) {
      step.status = TransportStatus::TimedOut;
    } else if (lead == 0xFE) {
      step.status = TransportStatus::Closed;
    } else if (lead == 0xFD) {
      step.status = TransportStatus::Failed;
    } else if (lead == 0xFC) {
      device.sendResults.push_back(TransportStatus::Failed);
      continue;
    } else if (lead >= 0xF0) {
      const std::size_t index = (lead - 0xF0u) * 61u;
      const std::uint8_t sample = at < size ? data[at++] : 0;
      step.report.assign(64, sample);
      step.report[0] = 0;
      step.report[1] = static_cast<std::uint8_t>(index & 0xFF);
      step.report[2] = static_cast<std::uint8_t>(index >> 8);
    } else {
      const std::size_t length = std::min<std::size_t>(lead % 80u, size - at);
      step.report.assign(data + at, data + at + length);
      at += length;
    }
    device.inputReports.push_back(step);
    device.featureReports.push_back(step);
  }
}

bool allUnmeasured(std::span<const std::int8_t> bins) {
  return std::all_of(bins.begin(), bins.end(), [](std::int8_t v) { return v == kUnmeasuredDbm; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  const std::size_t descriptorBytes = std::min<std::size_t>(data[4], size - 5);
  checkDescriptor({data + 5, descriptorBytes});

  const auto [vendor, product] = kIds[data[0] & 3u];
  testing::ScriptedHidBus bus;
  const auto device = bus.attach(vendor, product);
  device->featureReportLength = data[3];
  const std::size_t stepsAt = 5 + descriptorBytes;
  script(*device, data + stepsAt, size - stepsAt);

  WispyProgramState state;
  state.configured24i = (data[0] & 4u) != 0;
  state.sequence = (data[0] >> 3) & 3u;
  WispyAnalyzer analyzer(bus, state);
  if (!analyzer.connect()) std::abort();

  const int lowChannel = data[1] - 16;
  const int highChannel = data[2] - 16;
  std::array<std::int8_t, kSweepBins24> bins24{};
  std::array<std::int8_t, kSweepBins5> bins5{};
  const bool complete = analyzer.sweep(lowChannel, highChannel, bins24, bins5);
  if (complete != analyzer.lastError().empty()) std::abort();

  const WispyVariant variant = *analyzer.variant();
  const int reads = device->count(HidExchange::Kind::ReadInput);
  const int gets = device->count(HidExchange::Kind::GetFeature);
  switch (variant) {
    case WispyVariant::Dbx: {
      // Two bands, each at most its reads and its drain.
      if (reads > 2 * (WispyAnalyzer::kReadLimit + WispyAnalyzer::kDrainLimit)) std::abort();
      const bool swept5 = highChannel >= lowChannel;
      const FrequencyRangeMhz range = sweepRange5Mhz(lowChannel, highChannel);
      if (range.startMhz < 5160 || range.endMhz > 5835 || range.startMhz > range.endMhz) std::abort();
      for (std::size_t bin = 0; bin < bins5.size(); ++bin) {
        const int mhz = 5160 + static_cast<int>(bin);
        const bool inside = swept5 && mhz >= range.startMhz && mhz <= range.endMhz;
        if (!inside && bins5[bin] != kUnmeasuredDbm) std::abort();
        if (bins5[bin] < kUnmeasuredDbm) std::abort();
      }
      break;
    }
    case WispyVariant::Wispy24i:
      if (reads > WispyAnalyzer::kReadLimit) std::abort();
      if (!allUnmeasured(bins5)) std::abort();
      break;
    case WispyVariant::Wispy24x:
      if (reads > 2 * WispyAnalyzer::kAttemptLimit) std::abort();
      if (!allUnmeasured(bins5)) std::abort();
      break;
    case WispyVariant::FirstGeneration:
      if (gets > WispyAnalyzer::kAttemptLimit || reads != 0) std::abort();
      if (!allUnmeasured(bins5)) std::abort();
      break;
  }
  if (variant != WispyVariant::FirstGeneration) {
    for (const std::int8_t dbm : bins24) {
      if (dbm < kUnmeasuredDbm) std::abort();
    }
  }
  return 0;
}
