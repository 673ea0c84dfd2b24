#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta {

// Which part of the spectrum the user looks at: either a frequency range or
// a list of channels, the latter optionally limited to one band.
struct SpectrumSelection {
  // Channel numbers in the order they were selected, each preceded by '|':
  // "|1|6|11".
  std::string channels;
  // The range in MHz; both 0 when the channels are used.
  std::int32_t startMhz = 0;
  std::int32_t endMhz = 0;
  bool ignore24 = false;   // leave out the channels of 2.4 GHz (13 and below)
  bool ignore5 = false;    // leave out the channels of 5 GHz (14 and above)
  friend bool operator==(const SpectrumSelection&, const SpectrumSelection&) = default;
};

// The channels of a stored channel text, in their order. Each field that
// follows a '|' is a channel when it is a decimal number the channel table
// holds; anything else (text before the first '|', empty fields, signs,
// letters, numbers out of range, 14, 144) is skipped, and of a repeated
// channel only the first stays. Never fails.
std::vector<int> parseChannelSelection(std::string_view text);

// The stored text of a channel list: every number preceded by '|', in the
// given order. An empty list gives "".
std::string formatChannelSelection(std::span<const int> channels);

// Whether the selection is a frequency range rather than channels.
bool hasFrequencyRange(const SpectrumSelection& selection);

// One line describing the selection:
// - a range as "2.412GHz - 2.432GHz";
// - channels, after the ignore flags have removed a band, by name when they
//   are exactly one of the known sets in any order: "5GHz", "2.4GHz", "All",
//   "All US/Canadian", "All European", and with one band ignored the
//   region's channels of the other band ("European 5GHz", "US/Canadian
//   5GHz", "European 2.4GHz", "US/Canadian 2.4GHz"). The names are tried in
//   that order, so the European 2.4 GHz channels, which are all 2.4 GHz
//   channels, read "2.4GHz";
// - otherwise the channels in their selected order: "Channels: 1, 6, 11",
//   "Channel: 6";
// - "No channels" when none is left.
std::string selectionSummary(const SpectrumSelection& selection);

// Whether the frequency dialog may be confirmed with this selection: always
// with a range; with channels when at least one channel is selected of a band
// that is not ignored (so not with both bands ignored).
bool selectionAcceptable(const SpectrumSelection& selection);

// A range edge typed in GHz as whole MHz, the fraction of a MHz dropped
// (2.4125 -> 2412). The value is first rounded to whole kHz so that a typed
// 2.412, which binary floating point holds as 2.41199999..., still gives
// 2412, also when it passed through single precision. 0 for a value that is
// not finite; values beyond the 32-bit range saturate.
std::int32_t rangeEdgeMhz(double ghz);

// The channels the frequency dialog starts with: those of the stored text,
// or the US/Canadian list when the stored text is empty.
std::vector<int> dialogChannels(std::string_view storedChannels);

}  // namespace corvanta
