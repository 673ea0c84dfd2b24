/*
 * Turns a survey's data points into interpolation samples for one graph. For Wi-Fi, the
 * APsToInclude text becomes an ApFilter, which is bound once to the survey as an ApSelection.
 * extractWifiSamples then files each accepted sample into SampleCells by grid cell, can reduce
 * each cell to its strongest access point, and flattens the cells into SampleArrays. For spectrum,
 * buildSpectrumBinMask picks sweep bins from a frequency range or a channel list, and
 * extractSpectrumSamples reduces each point's selected amplitudes to one value. An ApSelection
 * answers only for the access-point numbering of the survey it was built from.
 */
#include "analysis/value_extraction.h"

#include <algorithm>
#include <span>

#include "spectrum/channel_table.h"

namespace corvanta {
namespace {

// Readings may name numbers outside the table, so readingOf is indexed only after this check.
bool isInTable(const Survey& survey, std::int32_t apIndex) {
  return apIndex >= 0 && static_cast<std::size_t>(apIndex) < survey.accessPoints.size();
}

std::int32_t clampedAtZero(std::int32_t value) { return std::max(value, 0); }

// Sets the bins first..last of `band` that exist; a range reaching beyond the
// band keeps only its part inside.
template <std::size_t N>
void setBins(std::array<bool, N>& band, long first, long last) {
  // Example with N = 10: a range of -5..3 sets bins 0..3. When first ends up above last after
  // clamping, the loop sets nothing.
  first = std::max(first, 0L);
  last = std::min(last, static_cast<long>(N) - 1);
  for (long bin = first; bin <= last; ++bin) band[static_cast<std::size_t>(bin)] = true;
}

// Whole MHz of a frequency in GHz, rounded to the nearest.
long megahertz(double ghz) { return static_cast<long>(ghz * 1000.0 + 0.5); }

}  // namespace

ApFilter ApFilter::parse(std::string_view apsToInclude) {
  ApFilter filter;
  std::size_t position = 0;
  while (position < apsToInclude.size()) {
    // When no further space is found, find returns npos and min turns it into the text size. The
    // last piece then runs to the end, and position passes the end, which stops the loop.
    const std::size_t end = std::min(apsToInclude.find(' ', position), apsToInclude.size());
    // Consecutive spaces give empty pieces, which are skipped: "k1  k2" yields exactly two
    // entries.
    if (end > position) filter.entries_.emplace_back(apsToInclude.substr(position, end - position));
    position = end + 1;
  }
  // A text made only of spaces also ends up here.
  if (filter.entries_.empty()) {
    filter.group_ = ApGroup::All;
    return filter;
  }
  // Only the first entry is compared with the group names, case-sensitively. A group name that
  // appears later in the text is kept as an ordinary entry.
  const std::string& first = filter.entries_.front();
  if (first == "All") {
    filter.group_ = ApGroup::All;
  } else if (first == "Associated") {
    filter.group_ = ApGroup::Associated;
  } else if (first == "Non-Associated") {
    filter.group_ = ApGroup::NonAssociated;
  } else if (first == "Networked") {
    filter.group_ = ApGroup::Networked;
  } else if (first == "Non-Networked") {
    filter.group_ = ApGroup::NonNetworked;
  } else {
    filter.group_ = ApGroup::List;
  }
  return filter;
}

bool ApFilter::namesOneAccessPoint() const {
  return entries_.size() == 1 && entries_.front().find(':') != std::string::npos;
}

NetworkedSet NetworkedSet::of(const Survey& survey) {
  NetworkedSet set;
  set.members_.assign(survey.accessPoints.size(), false);
  for (const DataPoint& point : survey.points) {
    // Trail breaks, points without Wi-Fi and negative associated numbers never mark an access
    // point.
    if (!point.isData() || !point.hasWifi() || point.associatedAp < 0) continue;
    const auto index = static_cast<std::size_t>(point.associatedAp);
    // The reader bounds access-point numbers, so the set stays small even for
    // an associated number beyond the table.
    if (index >= set.members_.size()) set.members_.resize(index + 1, false);
    set.members_[index] = true;
  }
  return set;
}

bool NetworkedSet::contains(std::int32_t apIndex) const {
  // Numbers that are negative or lie beyond the set count as not networked, so NonNetworked
  // accepts them.
  return apIndex >= 0 && static_cast<std::size_t>(apIndex) < members_.size() &&
         members_[static_cast<std::size_t>(apIndex)];
}

ApSelection::ApSelection(const ApFilter& filter, const Survey& survey) : group_(filter.group()) {
  // Only these groups need survey data. For All, Associated and NonAssociated, both members stay
  // empty and accepts reads neither.
  if (group_ == ApGroup::Networked || group_ == ApGroup::NonNetworked) {
    networked_ = NetworkedSet::of(survey);
  } else if (group_ == ApGroup::List) {
    matched_.assign(survey.accessPoints.size(), false);
    for (std::size_t index = 0; index < survey.accessPoints.size(); ++index) {
      const std::string& key = survey.accessPoints[index].key;
      // accessPointKeysMatch decides what counts as a match between an entry and a table key.
      matched_[index] = std::any_of(filter.entries().begin(), filter.entries().end(),
                                    [&](const std::string& entry) { return accessPointKeysMatch(entry, key); });
    }
  }
}

bool ApSelection::accepts(bool associated, std::int32_t apIndex) const {
  switch (group_) {
    case ApGroup::All: return true;
    case ApGroup::Associated: return associated;
    case ApGroup::NonAssociated: return !associated;
    case ApGroup::Networked: return networked_.contains(apIndex);
    case ApGroup::NonNetworked: return !networked_.contains(apIndex);
    case ApGroup::List:
      // A List never accepts a number outside the table.
      return apIndex >= 0 && static_cast<std::size_t>(apIndex) < matched_.size() &&
             matched_[static_cast<std::size_t>(apIndex)];
  }
  // Reached only for a value outside the enumerators.
  return false;
}

WifiCounters countersOf(const DataPoint& point) {
  return WifiCounters{point.rxErrors, point.txErrors, point.collisions, point.multiCollisions, point.rttMs};
}

std::int32_t wifiValue(ValueKind kind, std::int32_t signalDbm, std::int32_t noiseDbm, const WifiCounters& counters) {
  switch (kind) {
    // Example: signal -60 and noise -95 give 35. A noise above the signal gives 0.
    case ValueKind::SignalToNoise: return clampedAtZero(signalDbm - noiseDbm);
    // Example: -60 dBm gives 40, and anything at or below -100 dBm gives 0.
    case ValueKind::SignalLevel: return clampedAtZero(signalDbm + 100);
    case ValueKind::NoiseLevel: return clampedAtZero(noiseDbm + 100);
    case ValueKind::ReceiveErrors: return counters.receiveErrors;
    case ValueKind::TransmitErrors: return counters.transmitErrors;
    case ValueKind::Collisions: return counters.collisions;
    case ValueKind::MultipleCollisions: return counters.multipleCollisions;
    case ValueKind::RoundTripTime: return counters.roundTripMs;
  }
  return 0;
}

void SampleCells::insert(std::int64_t cell, const ValueSample& sample) {
  // operator[] creates an empty run list for a cell seen for the first time.
  std::vector<Run>& runs = cells_[cell];
  // An access point has at most one run in a cell.
  for (Run& run : runs) {
    if (run.apIndex == sample.apIndex) {
      run.samples.push_back(sample);
      return;
    }
  }
  // A new run goes to the back of the vector, which is the head. forEachSample walks the runs from
  // the back, so this run is emitted first.
  runs.push_back(Run{sample.apIndex, {sample}});
}

void SampleCells::keepStrongestAccessPoint() {
  for (auto& [cell, runs] : cells_) {
    if (runs.size() < 2) continue;
    std::size_t strongest = runs.size() - 1;   // the head
    std::int64_t strongestSignal = 0;
    // Runs are walked from the head towards the oldest. Because the test is a strict >, a later
    // run with an equal average never displaces one nearer the head.
    for (std::size_t k = runs.size(); k-- > 0;) {
      std::int64_t sum = 0;
      for (const ValueSample& sample : runs[k].samples) sum += sample.signalDbm;
      // Every run is created with one sample, so the divisor is at least 1. The division truncates
      // toward zero: a sum of -121 over 2 samples gives -60.
      const std::int64_t average = sum / static_cast<std::int64_t>(runs[k].samples.size());
      // The first run visited always becomes the candidate, so the starting value of 0 never
      // competes with real negative averages.
      if (k == runs.size() - 1 || average > strongestSignal) {
        strongest = k;
        strongestSignal = average;
      }
    }
    Run kept = std::move(runs[strongest]);
    runs.clear();
    runs.push_back(std::move(kept));
  }
}

template <typename Visit>
void SampleCells::forEachSample(Visit&& visit) const {
  // std::map visits cells in ascending cell number.
  for (const auto& [cell, runs] : cells_) {
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
      // The first sample of a run stays in front; every later one was put
      // directly behind it, so they follow newest first.
      visit(run->samples.front());
      // Example: samples stored as s1, s2, s3 are visited as s1, s3, s2.
      for (std::size_t k = run->samples.size(); k-- > 1;) visit(run->samples[k]);
    }
  }
}

std::size_t SampleCells::size() const {
  std::size_t count = 0;
  for (const auto& [cell, runs] : cells_) {
    for (const Run& run : runs) count += run.samples.size();
  }
  return count;
}

std::vector<ValueSample> SampleCells::samples() const {
  std::vector<ValueSample> list;
  list.reserve(size());
  forEachSample([&](const ValueSample& sample) { list.push_back(sample); });
  return list;
}

SampleArrays SampleCells::sampleArrays() const {
  SampleArrays arrays;
  const std::size_t count = size();
  arrays.x.reserve(count);
  arrays.y.reserve(count);
  arrays.value.reserve(count);
  forEachSample([&](const ValueSample& sample) { arrays.add(sample.x, sample.y, sample.value); });
  return arrays;
}

SampleArrays extractWifiSamples(const Survey& survey, const GraphOptions& options, const GraphedArea& area,
                                std::int32_t step) {
  // A step below 1 is raised to 1, so the divisions below stay valid.
  step = std::max(step, 1);
  const ApSelection selection(ApFilter::parse(options.apsToInclude), survey);
  const ValueKind kind = options.valueToPlot;
  const bool otherAccessPoints = kind == ValueKind::SignalToNoise || kind == ValueKind::SignalLevel ||
                                 kind == ValueKind::NoiseLevel;
  // Cells are numbered row by row. With width 10 and step 3 there are 4 cells across, so relative
  // position (7, 5) falls in cell 1 * 4 + 2 = 6.
  const std::int64_t cellsAcross = (area.width() + step - 1) / step;

  SampleCells cells;
  // Reading of each table entry at the current point, -1 for none.
  std::vector<std::int32_t> readingOf(survey.accessPoints.size(), -1);

  for (const DataPoint& point : survey.points) {
    if (!point.isData() || !point.hasWifi()) continue;
    const std::int32_t x = toDisplayUnitsRounded(point.position.x, options.displayUnit);
    const std::int32_t y = toDisplayUnitsRounded(point.position.y, options.displayUnit);
    if (x < area.xMin || x > area.xMax || y < area.yMin || y > area.yMax) continue;
    const std::int64_t relativeX = static_cast<std::int64_t>(x) - area.xMin;
    const std::int64_t relativeY = static_cast<std::int64_t>(y) - area.yMin;
    const std::int64_t cell = (relativeY / step) * cellsAcross + relativeX / step;
    // Samples keep their own relative position; the cell only groups them.
    const auto sampleX = static_cast<float>(relativeX);
    const auto sampleY = static_cast<float>(relativeY);

    // The point's own sample is offered as associated, so the Associated group takes it whatever
    // its number. Only this sample carries the error and round-trip counters.
    if (selection.accepts(true, point.associatedAp)) {
      const std::int32_t value = wifiValue(kind, point.signalDbm, point.noiseDbm, countersOf(point));
      cells.insert(cell, ValueSample{sampleX, sampleY, static_cast<float>(value), point.signalDbm, point.associatedAp});
    }

    // The counter kinds end here, because readings carry no counters.
    if (!otherAccessPoints || point.readings.empty()) continue;
    // The loop runs backwards, so when several readings name the same access point, the earliest
    // reading's index is written last and wins.
    for (std::size_t r = point.readings.size(); r-- > 0;) {
      const std::int32_t ap = point.readings[r].apNumber;
      if (isInTable(survey, ap)) readingOf[static_cast<std::size_t>(ap)] = static_cast<std::int32_t>(r);
    }
    // Every accepted table entry other than the associated one gets a sample, heard or not. An
    // unheard entry keeps value 0 and signal -100.
    for (std::size_t index = 0; index < survey.accessPoints.size(); ++index) {
      const auto ap = static_cast<std::int32_t>(index);
      if (ap == point.associatedAp || !selection.accepts(false, ap)) continue;
      ValueSample sample{sampleX, sampleY, 0.0f, -100, ap};
      if (readingOf[index] >= 0) {
        const ApReading& reading = point.readings[static_cast<std::size_t>(readingOf[index])];
        // Only the signal and noise kinds reach this point, so empty counters are enough.
        sample.value = static_cast<float>(wifiValue(kind, reading.signalDbm, reading.noiseDbm, WifiCounters{}));
        sample.signalDbm = reading.signalDbm;
      }
      cells.insert(cell, sample);
    }
    // Only the entries that were set are cleared, which leaves readingOf all -1 for the next point
    // without refilling the whole table.
    for (const ApReading& reading : point.readings) {
      if (isInTable(survey, reading.apNumber)) readingOf[static_cast<std::size_t>(reading.apNumber)] = -1;
    }
  }

  // This runs only after every point has been inserted, because a run's average depends on all of
  // its samples.
  if (options.dataPointsIncluded == CellSamples::StrongestAccessPoint) cells.keepStrongestAccessPoint();

  return cells.sampleArrays();
}

SpectrumBinMask buildSpectrumBinMask(const GraphOptions& options) {
  SpectrumBinMask mask;
  const SpectrumSelection& selection = options.spectrum;
  // A non-zero start selects range mode, and the channel list is then ignored.
  if (selection.startMhz != 0) {
    const long start = selection.startMhz;
    const long end = selection.endMhz;
    // A reversed range selects no bins.
    if (end < start) return mask;
    // The start alone chooses the band, and the whole range goes into that band. A bin is the MHz
    // offset from that band's sweep start.
    if (start > 2483) {
      setBins(mask.band5, start - kSweepStartMhz5, end - kSweepStartMhz5);
    } else {
      setBins(mask.band24, start - kSweepStartMhz24, end - kSweepStartMhz24);
    }
    return mask;
  }
  // Channels that lookupChannel does not know are skipped. Channels that overlap set the same bins
  // again, which changes nothing.
  for (const int channel : parseChannelSelection(selection.channels)) {
    const ChannelRow* row = lookupChannel(channel);
    if (row == nullptr) continue;
    const long low = megahertz(row->lowGhz);
    const long high = megahertz(row->highGhz);
    // The channel's low edge chooses the band.
    if (low > 2483) {
      setBins(mask.band5, low - kSweepStartMhz5, high - kSweepStartMhz5);
    } else {
      setBins(mask.band24, low - kSweepStartMhz24, high - kSweepStartMhz24);
    }
  }
  return mask;
}

float SelectedBinAmplitudes::value(SpectrumReduction reduction) const {
  // Example: selected amplitudes of -80 and -90 give -80 as the maximum and -85 as the mean.
  return reduction == SpectrumReduction::Maximum ? static_cast<float>(largestDbm)
                                                 : static_cast<float>(sumDbm) / static_cast<float>(count);
}

SelectedBinAmplitudes selectedBinAmplitudes(const DataPoint& point, const SpectrumBinMask& mask, bool use24,
                                            bool use5) {
  SelectedBinAmplitudes amplitudes;
  const auto collect = [&](const SpectrumSweep* sweep, std::span<const bool> bins) {
    if (sweep == nullptr) return;
    // Bins beyond the shorter of the sweep and the mask are not read.
    const std::size_t size = std::min(sweep->amplitudesDbm.size(), bins.size());
    for (std::size_t bin = 0; bin < size; ++bin) {
      if (!bins[bin]) continue;
      const int amplitude = sweep->amplitudesDbm[bin];
      // The first amplitude initialises the largest, so the default of 0 never beats real negative
      // dBm values.
      amplitudes.largestDbm = amplitudes.count == 0 ? amplitude : std::max(amplitudes.largestDbm, amplitude);
      amplitudes.sumDbm += amplitude;
      ++amplitudes.count;
    }
  };
  // Both bands add to the same totals, so the maximum and the mean span every selected bin of both
  // sweeps.
  if (use24) collect(point.sweep24.get(), mask.band24);
  if (use5) collect(point.sweep5.get(), mask.band5);
  return amplitudes;
}

SampleArrays extractSpectrumSamples(const Survey& survey, const GraphOptions& options, const GraphedArea& area,
                                    const SpectrumBinMask& mask) {
  SampleArrays arrays;
  const auto xMin = static_cast<float>(area.xMin);
  const auto xMax = static_cast<float>(area.xMax);
  const auto yMin = static_cast<float>(area.yMin);
  const auto yMax = static_cast<float>(area.yMax);
  for (const DataPoint& point : survey.points) {
    if (!point.isData() || !point.hasSpectrum()) continue;
    // Positions stay unrounded floats here, unlike the Wi-Fi path, and are compared with the
    // bounds as floats.
    const float x = toDisplayUnitsExact(point.position.x, options.displayUnit);
    const float y = toDisplayUnitsExact(point.position.y, options.displayUnit);
    // The negated form also rejects positions that are NaN.
    if (!(x >= xMin && x <= xMax && y >= yMin && y <= yMax)) continue;

    const SelectedBinAmplitudes amplitudes =
        selectedBinAmplitudes(point, mask, !options.spectrum.ignore24, !options.spectrum.ignore5);
    // Nothing measured here for this graph: a made-up value would draw
    // interference (or its absence) where none was seen.
    if (amplitudes.count == 0) continue;

    const float value = amplitudes.value(options.spectrumReduction);
    // Example: a value of -90 dBm is stored as 27.
    arrays.add(x - xMin, y - yMin, value + kSpectrumOffsetDb);
  }
  return arrays;
}

}  // namespace corvanta
