#pragma once

// Wi-Spy USB spectrum analyzers (MetaGeek): finding one among the HID
// devices, and one sweep of the 2.4 GHz band (and, on the DBx, of the
// 5 GHz band) in dBm per 1 MHz bin. The report formats are described in
// wispy_analyzer.cpp.
//
// Models, probed in this order:
//
//   Wi-Spy DBx (2.4 and 5 GHz)   1dd5:5000
//   Wi-Spy 2.4x                  1781:083f
//   Wi-Spy 2.4i                  1dd5:2400
//   Wi-Spy, first generation     1781:083e and 04b4:0bad

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "common/survey.h"
#include "devices/transport/hid_transport.h"

namespace corvanta {

// The analyzer families, numbered as a measurement's spectrum kind stores
// them.
enum class WispyFamily : std::int32_t {
  FirstGeneration = 1,  // the first Wi-Spy and the 2.4i: 2.4 GHz only
  Wispy24x = 2,         // 2.4 GHz only
  Dbx = 3,              // 2.4 and 5 GHz
};

// Which protocol a model speaks.
enum class WispyVariant { Dbx, Wispy24x, Wispy24i, FirstGeneration };

WispyFamily familyOf(WispyVariant variant);

struct WispyModel {
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
  WispyVariant variant = WispyVariant::FirstGeneration;
  const char* name = "";
};

// The five models in the order they are probed.
std::span<const WispyModel> wispyModels();

// What lives for the whole program run, not for one analyzer object: the
// program owns one and hands it to every WispyAnalyzer it makes. Used by
// one thread at a time (the acquisition worker).
struct WispyProgramState {
  // The 2.4i keeps its configuration while powered, and the program sends
  // it once per run, even when the analyzer is unplugged and plugged in
  // again (a read time-out still sends it again, see sweep()).
  bool configured24i = false;
  // Numbers the DBx's start and stop reports; only its low 2 bits are
  // sent.
  std::uint32_t sequence = 0;
};

// An inclusive range of whole MHz.
struct FrequencyRangeMhz {
  int startMhz = 0;
  int endMhz = 0;
  friend bool operator==(const FrequencyRangeMhz&, const FrequencyRangeMhz&) = default;
};

// The part of the 5 GHz band (5160 to 5835 MHz) a DBx sweeps for a channel
// range: from the low edge of lowChannel to the high edge of highChannel,
// each edge rounded to whole MHz as the channel table's bins are. A channel
// that is not a 5 GHz row of the channel table (-1, 14, 144, a 2.4 GHz
// channel) keeps the band's own edge. Always inside the band, start <= end.
FrequencyRangeMhz sweepRange5Mhz(int lowChannel, int highChannel);

// A DBx, 2.4i or 2.4x sample: (raw >> 1) - 134 dBm, never below -127
// (raw 13 or less gives -127, raw 255 gives -7).
std::int8_t wispySampleDbm(std::uint8_t raw);

// A first-generation sample: raw + (raw + 1) / 2 - 97 in 8-bit arithmetic
// (each step wraps modulo 256, the result is a signed byte): raw 0 gives
// -97 dBm, 64 gives -1; raw above 149 has no place in a signed byte and
// wraps (255 gives -98).
std::int8_t firstGenerationSampleDbm(std::uint8_t raw);

// One analyzer for one measurement: made, connected, swept, dropped. Used
// on one thread; every report exchange has a time-out, and a sweep gives
// up after kSilentReadLimit reads in a row bring nothing, so a silent
// analyzer costs seconds, not minutes.
class WispyAnalyzer {
 public:
  static constexpr std::chrono::milliseconds kReportTimeout{500};
  static constexpr std::chrono::milliseconds kDrainTimeout{50};
  // Input reads of one band of a DBx or 2.4i sweep, and of its drain.
  static constexpr int kReadLimit = 1000;
  static constexpr int kDrainLimit = 1000;
  // Reads of the 2.4x's start search and of its sweep; feature reports
  // asked of a first-generation analyzer.
  static constexpr int kAttemptLimit = 100;
  // Time-outs in a row after which a DBx, 2.4i or 2.4x sweep gives up.
  static constexpr int kSilentReadLimit = 10;
  // The DBx, 2.4i and 2.4x input report; the first generation's feature
  // report.
  static constexpr std::size_t kReportBytes = 64;

  // `bus` and `state` must outlive the analyzer.
  WispyAnalyzer(HidBus& bus, WispyProgramState& state);

  // Probes the models in table order and keeps the first that opens.
  // False when none did; lastError() then says why: no analyzer attached,
  // or one attached that this user may not open (naming its device file
  // and the fix), which connectStatus() tells apart.
  bool connect();
  TransportStatus connectStatus() const { return connectStatus_; }

  // The family of the connected analyzer (FirstGeneration before connect).
  WispyFamily model() const;
  // The model's protocol; none before connect.
  std::optional<WispyVariant> variant() const { return variant_; }

  // One sweep: every bin of both bands is first set to -127, then the
  // 2.4 GHz band is swept, and on a DBx, when highChannel >= lowChannel,
  // the 5 GHz range sweepRange5Mhz(lowChannel, highChannel) into its bins
  // (from 5160 MHz). True when every band asked for completed; false on a
  // device failure, after the read limits, or when not connected
  // (lastError() says which).
  bool sweep(int lowChannel, int highChannel, std::span<std::int8_t, kSweepBins24> bins24,
             std::span<std::int8_t, kSweepBins5> bins5);

  // Why the last connect() or sweep() failed; empty after a success.
  const std::string& lastError() const { return lastError_; }

 private:
  struct Band {
    int startMhz = 0;
    std::span<std::int8_t> bins;  // one per point
  };

  bool sweepBand(const Band& band);
  bool readBand(const Band& band, std::span<const std::uint8_t> configuration);
  void stopAndDrain();
  bool sweep24x(std::span<std::int8_t, kSweepBins24> bins24);
  bool sweepFirstGeneration(std::span<std::int8_t, kSweepBins24> bins24);
  bool send(std::span<const std::uint8_t> report, const char* what);
  bool sendDbxControl(std::uint8_t command, const char* what);
  bool failWith(std::string message);
  bool failFromDevice(const char* what);

  HidBus& bus_;
  WispyProgramState& state_;
  std::unique_ptr<HidTransport> device_;
  std::optional<WispyVariant> variant_;
  TransportStatus connectStatus_ = TransportStatus::NotFound;
  std::string lastError_;
};

}  // namespace corvanta
