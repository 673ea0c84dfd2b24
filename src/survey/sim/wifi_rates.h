#pragma once

#include <optional>
#include <span>

#include "survey/sim/site.h"

namespace corvanta::sim {

// Data rates of 802.11a/g, n and ac, and the signal-to-noise ratio each needs.
//
// An HT or VHT rate is the data bits of one OFDM symbol over the symbol's
// duration: data subcarriers (52 at 20 MHz, 108 at 40, 234 at 80) x coded
// bits per subcarrier x coding rate x spatial streams, over 4 us (3.6 us with
// the short guard interval). This reproduces the standard's MCS tables to
// the 100 kbit/s they are printed with (MCS 7, 20 MHz, one stream: 65 and
// 72.2 Mbit/s). Combinations whose bits per symbol are not whole (VHT MCS 9
// at 20 MHz with 1, 2 or 4 streams) and VHT MCS 6 at 80 MHz with 3 streams
// do not exist.
//
// The SNR an MCS needs is the standard's minimum receiver input sensitivity
// for it over the noise of a receiver with a 10 dB noise figure in 20 MHz
// (-174 dBm/Hz + 73 dB + 10 dB = -91 dBm). Sensitivity grows 3 dB for every
// doubling of the width (the signal spreads over more noise), and the SNR
// that is measured against the noise of one 20 MHz channel then has to be
// 3 dB higher too:
//
//   MCS             0   1   2   3   4   5   6   7   8   9
//   HT / VHT dB     9  12  14  17  21  25  26  27  32  34   (+3 at 40 MHz, +6 at 80)
//   802.11a/g dB    9  10  12  14  17  21  25  26           (6 to 54 Mbit/s)

// MCS index per stream (0 to 7 for HT, 0 to 9 for VHT; 0 to 7 for the eight
// 802.11a/g rates), its rate and the SNR it needs.
struct RateStep {
  int mcs = 0;
  int rate100kbps = 0;
  double minimumSnrDb = 0.0;
};

// The rate of an MCS, in 100 kbit/s; none for a combination that does not
// exist (or an index, width or stream count out of range).
std::optional<int> mcsRate100kbps(PhyStandard standard, int mcs, int widthMhz, int streams, bool shortGuardInterval);

// The SNR (against the noise of a 20 MHz channel) an MCS needs at a width.
double minimumSnrDb(PhyStandard standard, int mcs, int widthMhz);

// The rate an adapter settles at over a link to an access point with these
// capabilities, for a client of `clientStreams` streams, at this SNR: the
// fastest MCS whose SNR is reached, or the slowest when none is (the link
// still stands, losing frames).
RateStep rateForSnr(const RadioCapabilities& radio, int clientStreams, double snrDb);

// The fastest rate the access point offers, as its beacons advertise it.
int maxRate100kbps(const RadioCapabilities& radio);

// Whole Mbit/s, rounded as drivers report them (halves up).
constexpr int toMbps(int rate100kbps) { return (rate100kbps + 5) / 10; }

}  // namespace corvanta::sim
