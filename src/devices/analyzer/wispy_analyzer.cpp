#include "devices/analyzer/wispy_analyzer.h"

// The reports, ID byte first as HidTransport carries them.
//
// DBx and 2.4i: configuration, a feature report of the device's feature
// report length, zero after byte 17. Sample, the 2.4 GHz band of a DBx:
//
//   53 10 0F 00 9F 24 00 6F 3E 0F 00 C0 27 09 00 54 00 04 00 ...
//
//   0-2    53 10 0F
//   3-6    start frequency in kHz, little-endian (2400000)
//   7-10   6F 3E 0F 00
//   11-14  600000 on the DBx, 300000 on the 2.4i, little-endian
//   15-16  number of points (1 MHz each), little-endian (84)
//   17     04
//
// DBx start and stop, same length: 53 89 or 53 85, then the sequence
// number's low 2 bits in bits 5-6 of byte 2 (53 89 40 00 ... is the start
// with sequence 2).
//
// DBx and 2.4i samples, 64-byte input reports:
//
//   00 3D 00 1F 20 ...
//
//   0      report ID
//   1-2    index of the report's first sample in the sweep, little-endian
//          (0, 61, 122, ...)
//   3-63   61 samples, one per point; dBm = (raw >> 1) - 134
//
// 2.4x: configuration, 17 bytes: 02 F8 E2 58 94 03 05 01 FB 02 C2 9E 24 00
// 56 14 05; a sweep begins with the input report whose bytes 1-3 are
// C2 9E 24, after which the 4-byte feature report 01 85 00 00 starts the
// samples. Input reports of 64 bytes: byte 8 the number of samples, the
// samples from byte 9; three samples per 1 MHz bin, 252 in a sweep.
//
// First generation: feature report 0, 64 bytes, asked for again and again:
//
//   00 07 2A 2B 2C 2D 2E 2F 30 ...
//
//   0      report ID 0
//   1      first bin of the report (0, 7, ..., 77)
//   2-8    7 samples for that bin and the six after it

#include <algorithm>
#include <array>
#include <vector>

#include "spectrum/channel_table.h"

namespace corvanta {
namespace {

constexpr std::array<WispyModel, 5> kModels = {{
    {0x1DD5, 0x5000, WispyVariant::Dbx, "Wi-Spy DBx"},
    {0x1781, 0x083F, WispyVariant::Wispy24x, "Wi-Spy 2.4x"},
    {0x1DD5, 0x2400, WispyVariant::Wispy24i, "Wi-Spy 2.4i"},
    {0x1781, 0x083E, WispyVariant::FirstGeneration, "Wi-Spy"},
    {0x04B4, 0x0BAD, WispyVariant::FirstGeneration, "Wi-Spy"},
}};

// The configuration's fixed values: the analyzer needs them; what they
// mean to it does not matter here.
constexpr std::uint32_t kConfigurationConstant = 0x000F3E6F;
constexpr std::uint32_t kConfigurationValueDbx = 600000;
constexpr std::uint32_t kConfigurationValue24i = 300000;
constexpr std::uint8_t kConfigurationLastByte = 4;
constexpr std::size_t kConfigurationBytes = 18;

constexpr std::uint8_t kDbxStart = 0x89;
constexpr std::uint8_t kDbxStop = 0x85;

constexpr std::size_t kSamplesPerReport = 61;
constexpr std::size_t kFirstSampleByte = 3;

constexpr std::array<std::uint8_t, 17> k24xConfiguration = {0x02, 0xF8, 0xE2, 0x58, 0x94, 0x03, 0x05, 0x01, 0xFB,
                                                            0x02, 0xC2, 0x9E, 0x24, 0x00, 0x56, 0x14, 0x05};
constexpr std::array<std::uint8_t, 4> k24xStart = {0x01, 0x85, 0x00, 0x00};
constexpr std::array<std::uint8_t, 3> k24xSweepMark = {0xC2, 0x9E, 0x24};
constexpr std::size_t k24xCountByte = 8;
constexpr std::size_t k24xFirstSampleByte = 9;
constexpr std::size_t k24xSamplesPerBin = 3;
constexpr std::size_t k24xSamples = kSweepBins24 * k24xSamplesPerBin;

constexpr std::size_t kFirstGenerationSamplesPerReport = 7;
constexpr std::size_t kFirstGenerationFirstSampleByte = 2;
static_assert(kSweepBins24 % kFirstGenerationSamplesPerReport == 0,
              "a first-generation report never reaches past the last bin");

// One byte more than a report: a longer report shows as one.
using InputReport = std::array<std::uint8_t, WispyAnalyzer::kReportBytes + 1>;

void putLittleEndian(std::vector<std::uint8_t>& report, std::size_t at, std::uint32_t value, std::size_t bytes) {
  for (std::size_t i = 0; i < bytes; ++i) report[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A read that brought nothing: the time-out, or (from a device that
// reports it so) an empty report.
bool isSilent(const TransportResult& result) {
  return result.status == TransportStatus::TimedOut || (result.status == TransportStatus::Ok && result.bytes == 0);
}

std::string bytesText(std::size_t bytes) { return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes"); }

}  // namespace

WispyFamily familyOf(WispyVariant variant) {
  switch (variant) {
    case WispyVariant::Dbx: return WispyFamily::Dbx;
    case WispyVariant::Wispy24x: return WispyFamily::Wispy24x;
    case WispyVariant::Wispy24i:
    case WispyVariant::FirstGeneration: return WispyFamily::FirstGeneration;
  }
  return WispyFamily::FirstGeneration;
}

std::span<const WispyModel> wispyModels() { return kModels; }

FrequencyRangeMhz sweepRange5Mhz(int lowChannel, int highChannel) {
  constexpr int kBandEndMhz = kSweepStartMhz5 + static_cast<int>(kSweepBins5) - 1;
  FrequencyRangeMhz range{kSweepStartMhz5, kBandEndMhz};
  // The table's bins round each edge to the nearest MHz: truncating
  // instead would lose the top MHz of channels whose edge is a hair below
  // it in binary (5.230 GHz is 5229.99... MHz).
  const auto bins = [](int channel) {
    const ChannelRow* row = lookupChannel(channel);
    return row != nullptr ? channelBins5(*row) : std::nullopt;
  };
  if (const auto low = bins(lowChannel)) range.startMhz = kSweepStartMhz5 + static_cast<int>(low->first);
  if (const auto high = bins(highChannel)) range.endMhz = kSweepStartMhz5 + static_cast<int>(high->last);
  if (range.endMhz < range.startMhz) std::swap(range.startMhz, range.endMhz);
  return range;
}

std::int8_t wispySampleDbm(std::uint8_t raw) {
  return static_cast<std::int8_t>(std::max((raw >> 1) - 134, static_cast<int>(kUnmeasuredDbm)));
}

std::int8_t firstGenerationSampleDbm(std::uint8_t raw) {
  const auto half = static_cast<std::uint8_t>(static_cast<std::uint8_t>(raw + 1) / 2);
  const auto value = static_cast<std::uint8_t>(raw + half - 97);
  return static_cast<std::int8_t>(value >= 128 ? value - 256 : value);
}

WispyAnalyzer::WispyAnalyzer(HidBus& bus, WispyProgramState& state) : bus_(bus), state_(state) {}

WispyFamily WispyAnalyzer::model() const { return familyOf(variant_.value_or(WispyVariant::FirstGeneration)); }

bool WispyAnalyzer::connect() {
  device_.reset();
  variant_.reset();
  connectStatus_ = TransportStatus::NotFound;
  lastError_ = "No Wi-Spy USB spectrum analyzer was found.";
  for (const WispyModel& model : kModels) {
    HidOpenResult opened = bus_.open(model.vendorId, model.productId);
    if (opened.status == TransportStatus::Ok && opened.device) {
      device_ = std::move(opened.device);
      variant_ = model.variant;
      connectStatus_ = TransportStatus::Ok;
      lastError_.clear();
      return true;
    }
    // An analyzer this user may not open is the news worth telling, ahead
    // of one that failed otherwise; a later model may still open.
    const bool denied = opened.status == TransportStatus::PermissionDenied;
    const bool failed = opened.status != TransportStatus::NotFound;
    if ((denied && connectStatus_ != TransportStatus::PermissionDenied) ||
        (failed && connectStatus_ == TransportStatus::NotFound)) {
      connectStatus_ = opened.status;
      lastError_ = std::string(model.name) + ": " + opened.message;
    }
  }
  return false;
}

bool WispyAnalyzer::sweep(int lowChannel, int highChannel, std::span<std::int8_t, kSweepBins24> bins24,
                          std::span<std::int8_t, kSweepBins5> bins5) {
  std::fill(bins24.begin(), bins24.end(), kUnmeasuredDbm);
  std::fill(bins5.begin(), bins5.end(), kUnmeasuredDbm);
  lastError_.clear();
  if (!device_ || !variant_) return failWith("No Wi-Spy analyzer is connected.");

  switch (*variant_) {
    case WispyVariant::Wispy24x: return sweep24x(bins24);
    case WispyVariant::FirstGeneration: return sweepFirstGeneration(bins24);
    case WispyVariant::Wispy24i: return sweepBand({kSweepStartMhz24, bins24});
    case WispyVariant::Dbx: break;
  }
  if (!sweepBand({kSweepStartMhz24, bins24})) return false;
  if (highChannel < lowChannel) return true;
  const FrequencyRangeMhz range = sweepRange5Mhz(lowChannel, highChannel);
  const long first = range.startMhz - kSweepStartMhz5;
  const long points = range.endMhz - range.startMhz + 1;
  if (first < 0 || points < 1 || first + points > static_cast<long>(bins5.size())) {
    return failWith("The 5 GHz range " + std::to_string(range.startMhz) + " to " + std::to_string(range.endMhz) +
                    " MHz lies outside the band.");
  }
  return sweepBand({range.startMhz, bins5.subspan(static_cast<std::size_t>(first), static_cast<std::size_t>(points))});
}

// --- DBx and 2.4i ---------------------------------------------------------------

bool WispyAnalyzer::sweepBand(const Band& band) {
  const std::size_t length = device_->featureReportLength();
  if (length < kConfigurationBytes) {
    return failWith("The analyzer's feature report (" + bytesText(length) + ") cannot hold its configuration.");
  }
  std::vector<std::uint8_t> configuration(length, 0);
  configuration[0] = 0x53;
  configuration[1] = 0x10;
  configuration[2] = 0x0F;
  putLittleEndian(configuration, 3, static_cast<std::uint32_t>(band.startMhz) * 1000u, 4);
  putLittleEndian(configuration, 7, kConfigurationConstant, 4);
  putLittleEndian(configuration, 11,
                  *variant_ == WispyVariant::Wispy24i ? kConfigurationValue24i : kConfigurationValueDbx, 4);
  putLittleEndian(configuration, 15, static_cast<std::uint32_t>(band.bins.size()), 2);
  configuration[17] = kConfigurationLastByte;

  const bool dbx = *variant_ == WispyVariant::Dbx;
  if (dbx || !state_.configured24i) {
    if (!send(configuration, "configuration")) return false;
    if (!dbx) state_.configured24i = true;
  }
  if (dbx && !sendDbxControl(kDbxStart, "start")) return false;

  std::fill(band.bins.begin(), band.bins.end(), kUnmeasuredDbm);
  const bool complete = readBand(band, configuration);
  if (dbx) {
    // Whatever became of the sweep, the analyzer stops sending, and what
    // it sent meanwhile must not open the next sweep.
    // A stop that fails changes neither: the samples are in.
    const std::string readError = lastError_;
    stopAndDrain();
    lastError_ = readError;
  }
  return complete;
}

bool WispyAnalyzer::readBand(const Band& band, std::span<const std::uint8_t> configuration) {
  InputReport report{};
  std::size_t expectedIndex = 0;
  std::size_t point = 0;
  int silentReads = 0;
  for (int reads = 0; reads < kReadLimit; ++reads) {
    const TransportResult result = device_->readInputReport(report, kReportTimeout);
    if (isSilent(result)) {
      // The analyzer lost its configuration or its place: configure it
      // again and start the sweep over.
      if (++silentReads >= kSilentReadLimit) {
        return failWith("The analyzer sent nothing for " + std::to_string(kSilentReadLimit) + " reads in a row.");
      }
      if (!send(configuration, "configuration")) return false;
      expectedIndex = 0;
      point = 0;
      continue;
    }
    if (result.status != TransportStatus::Ok) return failFromDevice("read");
    silentReads = 0;
    if (result.bytes != kReportBytes) {
      return failWith("The analyzer sent a report of " + bytesText(result.bytes) + " instead of " +
                      bytesText(kReportBytes) + ".");
    }
    const std::size_t index = report[1] | std::size_t{report[2]} << 8;
    if (index != expectedIndex) {
      // A report was lost or the analyzer started over: so does the sweep.
      expectedIndex = 0;
      point = 0;
      continue;
    }
    expectedIndex += kSamplesPerReport;
    for (std::size_t at = kFirstSampleByte; at < kReportBytes && point < band.bins.size(); ++at) {
      band.bins[point++] = wispySampleDbm(report[at]);
    }
    if (point == band.bins.size()) return true;
  }
  return failWith("No complete sweep in " + std::to_string(kReadLimit) + " reports.");
}

void WispyAnalyzer::stopAndDrain() {
  if (!sendDbxControl(kDbxStop, "stop")) return;
  InputReport report{};
  for (int reads = 0; reads < kDrainLimit; ++reads) {
    const TransportResult result = device_->readInputReport(report, kDrainTimeout);
    if (result.status != TransportStatus::Ok || result.bytes != kReportBytes) return;
  }
}

bool WispyAnalyzer::sendDbxControl(std::uint8_t command, const char* what) {
  std::vector<std::uint8_t> report(device_->featureReportLength(), 0);
  report[0] = 0x53;
  report[1] = command;
  report[2] = static_cast<std::uint8_t>((state_.sequence & 3u) << 5);
  // The number goes with the report that was tried: the analyzer may have
  // taken a report whose send reported an error.
  ++state_.sequence;
  return send(report, what);
}

// --- 2.4x ------------------------------------------------------------------------

bool WispyAnalyzer::sweep24x(std::span<std::int8_t, kSweepBins24> bins24) {
  if (!send(k24xConfiguration, "configuration")) return false;

  InputReport report{};
  std::size_t length = 0;
  bool found = false;
  int silentReads = 0;
  for (int attempts = 0; attempts < kAttemptLimit && !found; ++attempts) {
    const TransportResult result = device_->readInputReport(report, kReportTimeout);
    if (isSilent(result)) {
      if (++silentReads >= kSilentReadLimit) break;
      continue;
    }
    if (result.status != TransportStatus::Ok) return failFromDevice("read");
    silentReads = 0;
    length = result.bytes;
    found = length >= 1 + k24xSweepMark.size() && std::equal(k24xSweepMark.begin(), k24xSweepMark.end(), &report[1]);
  }
  if (!found) return failWith("The analyzer sent no start of a sweep.");
  if (!send(k24xStart, "start")) return false;

  std::size_t sample = 0;
  for (int attempts = 0;;) {
    // The count byte is the analyzer's word; the report's length decides
    // how many samples it really holds.
    const std::size_t count = length > k24xCountByte ? report[k24xCountByte] : 0;
    const std::size_t held = length > k24xFirstSampleByte ? length - k24xFirstSampleByte : 0;
    for (std::size_t i = 0; i < std::min(count, held) && sample < k24xSamples; ++i, ++sample) {
      std::int8_t& bin = bins24[sample / k24xSamplesPerBin];
      bin = std::max(bin, wispySampleDbm(report[k24xFirstSampleByte + i]));
    }
    if (sample == k24xSamples) return true;
    if (attempts >= kAttemptLimit) break;
    const TransportResult result = device_->readInputReport(report, kReportTimeout);
    ++attempts;
    if (result.status != TransportStatus::Ok && !isSilent(result)) return failFromDevice("read");
    if (result.bytes != kReportBytes) break;
    length = result.bytes;
  }
  return failWith("The sweep ended after " + std::to_string(sample) + " of " + std::to_string(k24xSamples) +
                  " samples.");
}

// --- First generation ------------------------------------------------------------

bool WispyAnalyzer::sweepFirstGeneration(std::span<std::int8_t, kSweepBins24> bins24) {
  std::size_t nextBin = 0;
  for (int attempts = 0; attempts < kAttemptLimit; ++attempts) {
    std::array<std::uint8_t, kReportBytes> report{};
    const TransportResult result = device_->getFeatureReport(report);
    if (result.status != TransportStatus::Ok) return failFromDevice("get feature report");
    // A short report or one for another place in the sweep is passed over.
    if (result.bytes < kFirstGenerationFirstSampleByte + kFirstGenerationSamplesPerReport) continue;
    if (report[1] != nextBin) continue;
    for (std::size_t i = 0; i < kFirstGenerationSamplesPerReport; ++i) {
      bins24[nextBin + i] = firstGenerationSampleDbm(report[kFirstGenerationFirstSampleByte + i]);
    }
    nextBin += kFirstGenerationSamplesPerReport;
    if (nextBin == kSweepBins24) return true;
  }
  return failWith("No complete sweep in " + std::to_string(kAttemptLimit) + " reports.");
}

// --- Helpers -----------------------------------------------------------------------

bool WispyAnalyzer::send(std::span<const std::uint8_t> report, const char* what) {
  if (device_->sendFeatureReport(report) == TransportStatus::Ok) return true;
  return failFromDevice(what);
}

bool WispyAnalyzer::failWith(std::string message) {
  lastError_ = std::move(message);
  return false;
}

bool WispyAnalyzer::failFromDevice(const char* what) {
  const std::string detail = device_->lastError();
  return failWith(std::string("The analyzer failed (") + what + ")" + (detail.empty() ? "" : ": " + detail) + ".");
}

}  // namespace corvanta
