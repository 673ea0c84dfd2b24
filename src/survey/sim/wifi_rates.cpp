/*
 * Computes 802.11a/g, n and ac data rates from OFDM symbol arithmetic and picks the rate a link
 * settles at for a given SNR. mcsRate100kbps is the one source of rates and rejects a combination
 * by returning none. minimumSnrDb turns the sensitivity tables into the SNR each MCS needs.
 * rateForSnr and maxRate100kbps both walk every MCS of the standard through mcsRate100kbps,
 * skipping or zeroing the ones that do not exist.
 */
#include "survey/sim/wifi_rates.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace corvanta::sim {
namespace {

// One entry per MCS: coded bits per subcarrier and the coding rate as a fraction, so data bits
// stay integers until the final rate division.
struct Modulation {
  int bitsPerSubcarrier;
  int codeNumerator;
  int codeDenominator;
};

// BPSK 1/2 ... 256-QAM 5/6.
constexpr std::array<Modulation, 10> kModulations{{
    {1, 1, 2}, {2, 1, 2}, {2, 3, 4}, {4, 1, 2}, {4, 3, 4}, {6, 2, 3}, {6, 3, 4}, {6, 5, 6}, {8, 3, 4}, {8, 5, 6}}};

// Minimum receiver input sensitivity at 20 MHz, dBm.
constexpr std::array<int, 10> kHtSensitivityDbm{-82, -79, -77, -74, -70, -66, -65, -64, -59, -57};
constexpr std::array<int, 8> kLegacySensitivityDbm{-82, -81, -79, -77, -74, -70, -66, -65};
// Legacy rates are looked up here, not computed; the index is the MCS, already bounded by mcsCount
// (8).
constexpr std::array<int, 8> kLegacyRates100kbps{60, 90, 120, 180, 240, 360, 480, 540};

// Noise of a receiver with a 10 dB noise figure in 20 MHz, dBm.
constexpr double kReferenceNoiseDbm = -91.0;

// An unknown width gives 0, which mcsRate100kbps treats as a combination that does not exist.
int dataSubcarriers(int widthMhz) {
  switch (widthMhz) {
    case 20: return 52;
    case 40: return 108;
    case 80: return 234;
    default: return 0;
  }
}

int mcsCount(PhyStandard standard) { return standard == PhyStandard::Vht ? 10 : 8; }

}  // namespace

std::optional<int> mcsRate100kbps(PhyStandard standard, int mcs, int widthMhz, int streams, bool shortGuardInterval) {
  if (mcs < 0 || mcs >= mcsCount(standard)) return std::nullopt;
  if (standard == PhyStandard::Legacy) {
    // 802.11a/g has one stream and 20 MHz whatever the radio could do.
    if (widthMhz != 20) return std::nullopt;
    return kLegacyRates100kbps[static_cast<std::size_t>(mcs)];
  }
  if (streams < 1 || streams > 4) return std::nullopt;
  if (standard == PhyStandard::Ht && widthMhz == 80) return std::nullopt;
  const int subcarriers = dataSubcarriers(widthMhz);
  if (subcarriers == 0) return std::nullopt;
  const Modulation& modulation = kModulations[static_cast<std::size_t>(mcs)];
  const long codedBits = static_cast<long>(subcarriers) * modulation.bitsPerSubcarrier * streams;
  // Rejects codes whose data bits per symbol are not whole. VHT MCS 9, 20 MHz, one stream: 52 x 8
  // = 416 coded bits, and 416 x 5 = 2080 is not divisible by 6. With three streams, 6240 divides
  // and the rate exists.
  if (codedBits * modulation.codeNumerator % modulation.codeDenominator != 0) return std::nullopt;
  // This combination passes the divisibility test (234 x 6 x 3 = 4212 coded bits, 4212 x 3
  // divisible by 4), so it is excluded by name.
  if (standard == PhyStandard::Vht && widthMhz == 80 && mcs == 6 && streams == 3) return std::nullopt;
  const long dataBits = codedBits * modulation.codeNumerator / modulation.codeDenominator;
  // Bits per symbol over 4 us (3.6 us), in 100 kbit/s.
  const double rate = shortGuardInterval ? static_cast<double>(dataBits) * 100.0 / 36.0
                                         : static_cast<double>(dataBits) * 10.0 / 4.0;
  // MCS 7, 20 MHz, one stream: 312 coded bits give 260 data bits. That is 650 with the long guard
  // interval and lround(722.2) = 722 with the short one.
  return static_cast<int>(std::lround(rate));
}

double minimumSnrDb(PhyStandard standard, int mcs, int widthMhz) {
  // An out-of-range MCS is clamped onto the table's first or last entry instead of failing, and
  // widths below 20 MHz add nothing. HT MCS 7 at 40 MHz: -64 + 91 + 3 = 30 dB.
  const auto index = static_cast<std::size_t>(std::clamp(mcs, 0, mcsCount(standard) - 1));
  const int sensitivity = standard == PhyStandard::Legacy ? kLegacySensitivityDbm[index] : kHtSensitivityDbm[index];
  // 3 dB for every doubling of the width, as the sensitivity table has it.
  return sensitivity - kReferenceNoiseDbm + 3.0 * std::log2(static_cast<double>(std::max(widthMhz, 20)) / 20.0);
}

RateStep rateForSnr(const RadioCapabilities& radio, int clientStreams, double snrDb) {
  // Legacy always uses one stream. Otherwise the code takes the fewer of the access point's and
  // the client's streams, forced into 1..4 so mcsRate100kbps never rejects the count.
  const int streams = radio.standard == PhyStandard::Legacy ? 1 : std::clamp(std::min(radio.streams, clientStreams), 1, 4);
  RateStep best;
  bool found = false;
  for (int mcs = 0; mcs < mcsCount(radio.standard); ++mcs) {
    const std::optional<int> rate = mcsRate100kbps(radio.standard, mcs, radio.widthMhz, streams, radio.shortGuardInterval);
    if (!rate) continue;
    const RateStep step{mcs, *rate, minimumSnrDb(radio.standard, mcs, radio.widthMhz)};
    // The slowest MCS stands even when its SNR is not reached.
    if (!found || (snrDb >= step.minimumSnrDb && step.rate100kbps > best.rate100kbps)) best = step;
    found = true;
  }
  return best;
}

int maxRate100kbps(const RadioCapabilities& radio) {
  int best = 0;
  for (int mcs = 0; mcs < mcsCount(radio.standard); ++mcs) {
    // Streams are passed unclamped, so an HT or VHT stream count outside 1..4 yields none for
    // every MCS and a result of 0.
    best = std::max(best, mcsRate100kbps(radio.standard, mcs, radio.widthMhz, radio.streams, radio.shortGuardInterval)
                              .value_or(0));
  }
  return best;
}

}  // namespace corvanta::sim
