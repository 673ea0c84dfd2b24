/*
 * Converts between the stored "|n|n" channel text and channel lists, and describes or validates a
 * SpectrumSelection. Parsing keeps only channels found in the channel table, so the other
 * functions can look each parsed channel up without a null check. The summary drops ignored bands,
 * then compares the table-ordered channels with named sets built from the table and the regional
 * lists, falling back to a list in selected order. Range edges typed in GHz become whole MHz with
 * saturation.
 */
#include "spectrum/channel_selection.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

#include "common/number_text.h"
#include "spectrum/channel_table.h"
#include "spectrum/spectrum_statistics.h"

namespace corvanta {
namespace {

// Position of a channel in the table; channels the table lacks sort last.
std::size_t tableIndex(int channel) {
  // The row pointer lies in the same array channelTable() exposes, so the pointer difference is
  // the row's index; a channel not found gets size(), after every row.
  const ChannelRow* row = lookupChannel(channel);
  return row ? static_cast<std::size_t>(row - channelTable().data()) : channelTable().size();
}

std::vector<int> inTableOrder(std::vector<int> channels) {
  // Stable, so channels with equal keys, such as several missing from the table, keep their given
  // order.
  std::stable_sort(channels.begin(), channels.end(),
                   [](int a, int b) { return tableIndex(a) < tableIndex(b); });
  return channels;
}

template <typename Keep>
std::vector<int> filtered(std::span<const int> channels, Keep keep) {
  std::vector<int> kept;
  std::copy_if(channels.begin(), channels.end(), std::back_inserter(kept), keep);
  return kept;
}

template <typename Keep>
std::vector<int> tableChannels(Keep keepRow) {
  std::vector<int> channels;
  for (const ChannelRow& row : channelTable()) {
    if (keepRow(row)) channels.push_back(row.channel);
  }
  return channels;
}

bool is24(int channel) { return isChannel24(channel); }
// The complement of is24, so every channel that is not a 2.4 GHz channel counts as 5 GHz here.
bool is5(int channel) { return !isChannel24(channel); }

// The name of a channel set, or "" when the channels (in table order) form
// none of the named sets.
std::string channelSetName(const std::vector<int>& channels, const SpectrumSelection& selection) {
  const std::span<const int> us = usCanadianChannels();
  const std::span<const int> europe = europeanChannels();
  struct NamedSet {
    bool applies;
    std::vector<int> channels;
    const char* name;
  };
  // Sets are tried in this order and the first match names the selection; the regional one-band
  // sets apply only when the other band is ignored, so "|36|40|...|140|1" with ignore24 reads
  // "European 5GHz".
  const NamedSet sets[] = {
      {true, tableChannels([](const ChannelRow& row) { return isBand5Row(row); }), "5GHz"},
      {true, tableChannels([](const ChannelRow& row) { return !isBand5Row(row); }), "2.4GHz"},
      {true, tableChannels([](const ChannelRow&) { return true; }), "All"},
      {true, std::vector<int>(us.begin(), us.end()), "All US/Canadian"},
      {true, std::vector<int>(europe.begin(), europe.end()), "All European"},
      {selection.ignore24, filtered(europe, is5), "European 5GHz"},
      {selection.ignore24, filtered(us, is5), "US/Canadian 5GHz"},
      {selection.ignore5, filtered(europe, is24), "European 2.4GHz"},
      {selection.ignore5, filtered(us, is24), "US/Canadian 2.4GHz"},
  };
  for (const NamedSet& set : sets) {
    if (set.applies && inTableOrder(set.channels) == channels) return set.name;
  }
  return {};
}

}  // namespace

std::vector<int> parseChannelSelection(std::string_view text) {
  std::vector<int> channels;
  // Scanning starts at the first '|', so any text before it is never read; each field runs to the
  // next '|' or to the end.
  std::size_t bar = text.find('|');
  while (bar != std::string_view::npos) {
    const std::size_t next = text.find('|', bar + 1);
    const std::string_view field = text.substr(bar + 1, next == std::string_view::npos ? std::string_view::npos : next - bar - 1);
    bar = next;

    // Stored channels are bare digits: a sign makes the field no channel.
    if (!field.empty() && field.front() == '+') continue;
    const std::optional<int> number = parseInteger<int>(field);
    if (!number) continue;
    const int channel = *number;
    if (lookupChannel(channel) == nullptr) continue;
    // A repeat is dropped and the first position kept: "|6|6|1" gives {6, 1}.
    if (std::find(channels.begin(), channels.end(), channel) != channels.end()) continue;
    channels.push_back(channel);
  }
  return channels;
}

std::string formatChannelSelection(std::span<const int> channels) {
  std::string text;
  for (int channel : channels) {
    // For table channels this is the inverse of parsing: {1, 6, 11} gives "|1|6|11".
    text += '|';
    text += std::to_string(channel);
  }
  return text;
}

bool hasFrequencyRange(const SpectrumSelection& selection) {
  // Either edge being nonzero makes it a range, so 0 to 5000 MHz is still a range.
  return selection.startMhz != 0 || selection.endMhz != 0;
}

std::string selectionSummary(const SpectrumSelection& selection) {
  if (hasFrequencyRange(selection)) {
    return formatGhz(selection.startMhz / 1000.0) + "GHz - " + formatGhz(selection.endMhz / 1000.0) + "GHz";
  }

  const std::vector<int> selected = parseChannelSelection(selection.channels);
  // Keeps the selected order for the "Channels:" list; table order is used only to match names.
  const std::vector<int> channels = filtered(selected, [&](int channel) {
    return !(selection.ignore24 && is24(channel)) && !(selection.ignore5 && is5(channel));
  });
  if (channels.empty()) return "No channels";

  std::string name = channelSetName(inTableOrder(channels), selection);
  if (!name.empty()) return name;

  std::string text = channels.size() > 1 ? "Channels: " : "Channel: ";
  for (int channel : channels) text += std::to_string(channel) + ", ";
  // Drops the final ", "; `channels` is not empty here, so {1, 6} gives "Channels: 1, 6".
  text.resize(text.size() - 2);
  return text;
}

bool selectionAcceptable(const SpectrumSelection& selection) {
  if (hasFrequencyRange(selection)) return true;
  // Both bands ignored rejects the selection whatever channels it holds.
  if (selection.ignore24 && selection.ignore5) return false;
  bool any24 = false;
  bool any5 = false;
  for (int channel : parseChannelSelection(selection.channels)) {
    // Parsing keeps only channels the table holds.
    if (isBand5Row(*lookupChannel(channel))) {
      any5 = true;
    } else {
      any24 = true;
    }
  }
  // "|1|6" with ignore24 has no 5 GHz channel and is refused.
  if (selection.ignore24) return any5;
  if (selection.ignore5) return any24;
  return any24 || any5;
}

std::int32_t rangeEdgeMhz(double ghz) {
  if (!std::isfinite(ghz)) return 0;
  const double khz = std::round(ghz * 1e6);
  // Both bounds lie one MHz beyond the int32 range in kHz; anything inside them still truncates
  // into the range after dividing by 1000, so the int64 cast cannot overflow.
  constexpr double kAboveMaxKhz = 1000.0 * (static_cast<double>(std::numeric_limits<std::int32_t>::max()) + 1.0);
  constexpr double kBelowMinKhz = 1000.0 * (static_cast<double>(std::numeric_limits<std::int32_t>::min()) - 1.0);
  if (khz >= kAboveMaxKhz) return std::numeric_limits<std::int32_t>::max();
  if (khz <= kBelowMinKhz) return std::numeric_limits<std::int32_t>::min();
  // Integer division truncates towards zero, dropping the fraction of a MHz.
  return static_cast<std::int32_t>(static_cast<std::int64_t>(khz) / 1000);
}

std::vector<int> dialogChannels(std::string_view storedChannels) {
  // Only an empty text gets the default; a non-empty text with no valid channel gives an empty
  // list.
  if (storedChannels.empty()) {
    const std::span<const int> us = usCanadianChannels();
    return {us.begin(), us.end()};
  }
  return parseChannelSelection(storedChannels);
}

}  // namespace corvanta
