/*
 * Tests turning survey data points into graph samples. Wi-Fi points become per-access-point values
 * through wifiValue and an ApSelection built from a parsed ApFilter and the survey's access point
 * table. SampleCells orders those samples by grid cell and can reduce each cell to its strongest
 * access point; extractWifiSamples returns the surviving samples as parallel x, y and value
 * arrays. Spectrum points take a different path: buildSpectrumBinMask turns the channel or
 * frequency selection into per-band bin masks, and extractSpectrumSamples reduces each point's
 * masked sweep bins to one value. Positions in the expected arrays are relative to the graphed
 * area's lower corner.
 */
#include "analysis/value_extraction.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvanta {
namespace {

// Positions are given in metres and the graphs use metres, so display units
// are whole metres.
DataPoint wifiPoint(int xMetres, int yMetres, std::int16_t signalDbm, std::int16_t noiseDbm, std::int32_t associatedAp,
                    std::vector<ApReading> readings = {}) {
  // Positions are stored in millimetres, so wifiPoint(3, 3, ...) lies at (3000, 3000) mm. Only the
  // Wi-Fi flag is set, so the point is never a spectrum point.
  DataPoint point;
  point.position = {xMetres * 1000, yMetres * 1000};
  point.flags = kFlagWifi;
  point.signalDbm = signalDbm;
  point.noiseDbm = noiseDbm;
  point.associatedAp = associatedAp;
  point.readings = std::move(readings);
  return point;
}

// The noise default gives heard readings a noise value. Tests that plot noise or signal to noise
// from a reading depend on it.
ApReading reading(std::int32_t apNumber, std::int32_t signalDbm, std::int32_t noiseDbm = -95) {
  ApReading r;
  r.apNumber = apNumber;
  r.signalDbm = signalDbm;
  r.noiseDbm = noiseDbm;
  return r;
}

// Each key's index in the list becomes its access point number, which is what associatedAp,
// ApReading::apNumber and the selection tests refer to. The keys are what list entries of an
// ApFilter are matched against.
Survey surveyWithAccessPoints(std::vector<std::string> keys) {
  Survey survey;
  for (std::string& key : keys) survey.accessPoints.push_back(AccessPoint{std::move(key), "net", 0, 1});
  return survey;
}

// With metres as the display unit, the helper positions above map one to one onto whole display
// units.
GraphOptions wifiOptions(ValueKind kind, std::string aps, CellSamples cells = CellSamples::All) {
  GraphOptions options;
  options.displayUnit = DisplayUnit::Metres;
  options.valueToPlot = kind;
  options.apsToInclude = std::move(aps);
  options.dataPointsIncluded = cells;
  return options;
}

// The fields are x from, x to, y from, y to, as the bounds test further down shows. With step 2
// this area is six cells across, so (1, 1) is cell 0 and (5, 5) is cell 14.
const GraphedArea kArea{0, 10, 0, 10};

// Signal and noise levels are shifted by 100 and clamped at 0, so -40 dBm plots as 60. Signal to
// noise is signal minus noise, clamped at 0. The error and timing kinds ignore the dBm values.
TEST(WifiValue, FollowsTheValueKind) {
  // Each counter has its own value, so every kind shows which field it reads: receive errors 11
  // through round trip time 15.
  const WifiCounters counters{11, 12, 13, 14, 15};
  struct Case {
    ValueKind kind;
    int signal;
    int noise;
    int expected;
  };
  const std::vector<Case> cases = {
      {ValueKind::SignalToNoise, -50, -90, 40},
      {ValueKind::SignalToNoise, -90, -85, 0},    // never negative
      {ValueKind::SignalLevel, -40, -90, 60},
      {ValueKind::SignalLevel, -100, -90, 0},
      {ValueKind::SignalLevel, -120, -90, 0},     // below the floor: still 0
      {ValueKind::NoiseLevel, -40, -95, 5},
      {ValueKind::NoiseLevel, -40, -101, 0},
      {ValueKind::ReceiveErrors, -40, -90, 11},
      {ValueKind::TransmitErrors, -40, -90, 12},
      {ValueKind::Collisions, -40, -90, 13},
      {ValueKind::MultipleCollisions, -40, -90, 14},
      {ValueKind::RoundTripTime, -40, -90, 15},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wifiValue(c.kind, c.signal, c.noise, counters), c.expected)
        << "kind " << static_cast<int>(c.kind) << " signal " << c.signal << " noise " << c.noise;
  }
}

// The text is split on whitespace. The first token chooses the group only if it exactly matches
// one of the five group names; otherwise the filter is a list. Blank text is the All group with no
// entries. Either way, entries keep every token, including the group name.
TEST(ApFilter, ParsesGroupsAndLists) {
  struct Case {
    std::string text;
    ApGroup group;
    std::vector<std::string> entries;
  };
  const std::vector<Case> cases = {
      {"All", ApGroup::All, {"All"}},
      {"Associated", ApGroup::Associated, {"Associated"}},
      {"Non-Associated", ApGroup::NonAssociated, {"Non-Associated"}},
      {"Networked", ApGroup::Networked, {"Networked"}},
      {"Non-Networked", ApGroup::NonNetworked, {"Non-Networked"}},
      {"  Networked", ApGroup::Networked, {"Networked"}},
      {"", ApGroup::All, {}},
      {"   ", ApGroup::All, {}},
      {"associated", ApGroup::List, {"associated"}},   // group names are exact
      {"00:11:22:33:44:55/Ch6  00:11:22:33:44:66/Ch11 ",
       ApGroup::List,
       {"00:11:22:33:44:55/Ch6", "00:11:22:33:44:66/Ch11"}},
      {"Associated 00:11:22:33:44:55", ApGroup::Associated, {"Associated", "00:11:22:33:44:55"}},
  };
  for (const Case& c : cases) {
    const ApFilter filter = ApFilter::parse(c.text);
    EXPECT_EQ(filter.group(), c.group) << '"' << c.text << '"';
    EXPECT_EQ(filter.entries(), c.entries) << '"' << c.text << '"';
  }
}

// Only a list with exactly one entry names a single access point; a group name or two MACs do not.
TEST(ApFilter, NamesOneAccessPointOnlyByASingleMacEntry) {
  EXPECT_TRUE(ApFilter::parse("00:11:22:33:44:55").namesOneAccessPoint());
  EXPECT_TRUE(ApFilter::parse("00:11:22:33:44:55/Ch6").namesOneAccessPoint());
  EXPECT_FALSE(ApFilter::parse("00:11:22:33:44:55 00:11:22:33:44:66").namesOneAccessPoint());
  EXPECT_FALSE(ApFilter::parse("Associated").namesOneAccessPoint());
  EXPECT_FALSE(ApFilter::parse("").namesOneAccessPoint());
}

// Access point 0 is associated at a Wi-Fi point, 1 only at a point without
// Wi-Fi, 2 never; 3 is associated at a Wi-Fi point too.
class ApSelectionTest : public ::testing::Test {
 protected:
  // Access point 1's only association is at a spectrum-only point, which separates "associated
  // somewhere" from networked.
  void SetUp() override {
    survey = surveyWithAccessPoints({"00:00:00:00:00:00/Ch1", "00:00:00:00:00:01/Ch6", "00:00:00:00:00:02/Ch11",
                                     "00:00:00:00:00:03/Ch?"});
    survey.appendPoint(wifiPoint(0, 0, -50, -90, 0));
    DataPoint spectrumOnly = wifiPoint(1, 0, -50, -90, 1);
    spectrumOnly.flags = kFlagSpectrum;
    survey.appendPoint(spectrumOnly);
    survey.appendPoint(wifiPoint(2, 0, -50, -90, 3));
    survey.appendPoint(DataPoint::segmentEnd());
  }
  Survey survey;
};

// Indices outside the table, negative or too large, must answer false rather than index out of
// bounds.
TEST_F(ApSelectionTest, NetworkedSetHoldsAssociatedAccessPointsOfWifiPoints) {
  const NetworkedSet networked = NetworkedSet::of(survey);
  EXPECT_TRUE(networked.contains(0));
  EXPECT_FALSE(networked.contains(1));
  EXPECT_FALSE(networked.contains(2));
  EXPECT_TRUE(networked.contains(3));
  EXPECT_FALSE(networked.contains(-1));
  EXPECT_FALSE(networked.contains(1000));
}

// Associated and Non-Associated look only at whether the sample comes from the point's associated
// AP. Networked and Non-Networked look only at NetworkedSet membership. A list ignores association
// and matches a table key exactly, or matches its MAC part before the '/'. So "…:03/Ch?/x" is
// longer than the key "…:03/Ch?" and fails.
TEST_F(ApSelectionTest, GroupsAcceptTheirSamples) {
  struct Case {
    std::string text;
    bool associated;
    std::int32_t ap;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"All", true, 0, true},
      {"All", false, 2, true},
      {"Associated", true, 2, true},
      {"Associated", false, 0, false},
      {"Non-Associated", false, 0, true},
      {"Non-Associated", true, 0, false},
      {"Networked", false, 0, true},   // networked whether associated here or not
      {"Networked", true, 1, false},
      {"Networked", false, 2, false},
      {"Non-Networked", false, 2, true},
      {"Non-Networked", true, 1, true},
      {"Non-Networked", false, 3, false},
      {"00:00:00:00:00:02/Ch11", false, 2, true},
      {"00:00:00:00:00:02/Ch11", true, 2, true},
      {"00:00:00:00:00:02/Ch11", true, 0, false},
      {"00:00:00:00:00:02", false, 2, true},        // a bare MAC matches the key with its suffix
      {"00:00:00:00:00:02/Ch6", false, 2, false},   // a different suffix does not
      {"00:00:00:00:00:0A", false, 2, false},
      {"00:00:00:00:00:03/Ch?/x", false, 3, false},
      {"junk 00:00:00:00:00:01/Ch6", false, 1, true},   // any entry of the list
      {"00:00:00:00:00:01/Ch6", false, -1, false},
  };
  for (const Case& c : cases) {
    // The selection needs the survey both for the table keys that list entries are matched against
    // and for the networked set.
    const ApSelection selection(ApFilter::parse(c.text), survey);
    EXPECT_EQ(accepts(selection, c.associated, c.ap), c.accepted)
        << '"' << c.text << "\" associated " << c.associated << " ap " << c.ap;
  }
}

TEST(ApSelection, ListComparisonIsCaseSensitive) {
  const Survey survey = surveyWithAccessPoints({"aa:bb:cc:dd:ee:ff/Ch1"});
  // An upper-case entry does not match the lower-case key, so matching does no case folding.
  EXPECT_FALSE(ApSelection(ApFilter::parse("AA:BB:CC:DD:EE:FF"), survey).accepts(false, 0));
  EXPECT_TRUE(ApSelection(ApFilter::parse("aa:bb:cc:dd:ee:ff"), survey).accepts(false, 0));
}

std::vector<std::int32_t> apOrder(const std::vector<ValueSample>& samples) {
  std::vector<std::int32_t> order;
  for (const ValueSample& sample : samples) order.push_back(sample.apIndex);
  return order;
}

std::vector<float> valueOrder(const std::vector<ValueSample>& samples) {
  std::vector<float> order;
  for (const ValueSample& sample : samples) order.push_back(sample.value);
  return order;
}

// Position is left at zero, because SampleCells tests care only about cell, access point, value
// and signal.
ValueSample sampleOf(std::int32_t ap, float value, std::int32_t signal = -50) {
  return ValueSample{0.0f, 0.0f, value, signal, ap};
}

// Trace: 7:1 → head 8:2, 7:1 → 8:2, 7:1, 7:3 → 8:2, 7:1, 7:4, 7:3 → 8:2, 8:5, 7:1, 7:4, 7:3 → head
// 9:6. A run's later samples therefore follow its first sample in reverse insertion order.
TEST(SampleCells, KeepsEachAccessPointTogetherBehindItsFirstSample) {
  SampleCells cells;
  cells.insert(0, sampleOf(7, 1));
  cells.insert(0, sampleOf(8, 2));   // new access point: to the head
  cells.insert(0, sampleOf(7, 3));   // directly behind the first 7
  cells.insert(0, sampleOf(7, 4));   // directly behind the first 7 again
  cells.insert(0, sampleOf(8, 5));
  cells.insert(0, sampleOf(9, 6));
  EXPECT_EQ(apOrder(cells.samples()), (std::vector<std::int32_t>{9, 8, 8, 7, 7, 7}));
  EXPECT_EQ(valueOrder(cells.samples()), (std::vector<float>{6, 2, 5, 1, 4, 3}));
}

// Cells 12, 3 and 7 come out as 3, 7, 12 whatever order they were filled in.
TEST(SampleCells, ListsCellsInAscendingNumber) {
  SampleCells cells;
  cells.insert(12, sampleOf(1, 1));
  cells.insert(3, sampleOf(1, 2));
  cells.insert(7, sampleOf(1, 3));
  EXPECT_EQ(valueOrder(cells.samples()), (std::vector<float>{2, 3, 1}));
}

// Cell 0: ap 1 at -60 loses, and ap 2 and ap 3 tie at -55, so ap 2, nearer the head, wins. Cell 1:
// ap 3 at -80 beats ap 1 at -90.
TEST(SampleCells, StrongestAccessPointWinsItsCellAndTheEarlierRunWinsATie) {
  SampleCells cells;
  // Inserted last, so at the head: the list order is -60, -55 (ap 2), -55 (ap 3).
  cells.insert(0, sampleOf(3, 30, -55));
  cells.insert(0, sampleOf(2, 20, -55));
  cells.insert(0, sampleOf(1, 10, -60));
  // Another cell is reduced on its own.
  cells.insert(1, sampleOf(3, 31, -80));
  cells.insert(1, sampleOf(1, 11, -90));
  cells.keepStrongestAccessPoint();
  EXPECT_EQ(apOrder(cells.samples()), (std::vector<std::int32_t>{2, 3}));
}

TEST(SampleCells, RunStrengthIsTheMeanTruncatedTowardsZero) {
  SampleCells cells;
  // Access point 5: -55 and -56 average -55.5, truncated to -55, which ties
  // with access point 6 (-55). Ap 5 is nearer the head and wins; a mean
  // rounded down (-56) would have let 6 win.
  cells.insert(0, sampleOf(6, 60, -55));
  cells.insert(0, sampleOf(5, 50, -55));
  cells.insert(0, sampleOf(5, 51, -56));
  cells.keepStrongestAccessPoint();
  // All samples of the winning run stay, so the reduction drops whole runs, not single samples.
  EXPECT_EQ(apOrder(cells.samples()), (std::vector<std::int32_t>{5, 5}));
}

class WifiExtractionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    survey = surveyWithAccessPoints({"00:00:00:00:00:00/Ch1", "00:00:00:00:00:01/Ch6", "00:00:00:00:00:02/Ch11"});
  }
  Survey survey;
};

// The point's own signalDbm is used, not its reading of access point 0 (-45): -40 → 60 and -70 →
// 30. Readings of other access points are dropped by the Associated group.
TEST_F(WifiExtractionTest, AssociatedGivesOneSamplePerPointFromItsOwnValues) {
  survey.appendPoint(wifiPoint(1, 1, -40, -90, 0, {reading(0, -45), reading(1, -60), reading(2, -70)}));
  survey.appendPoint(wifiPoint(5, 5, -70, -90, 1, {reading(0, -80), reading(1, -75)}));
  const SampleArrays samples = extractWifiSamples(survey, wifiOptions(ValueKind::SignalLevel, "Associated"), kArea, 2);
  EXPECT_EQ(samples.value, (std::vector<float>{60, 30}));
  EXPECT_EQ(samples.x, (std::vector<float>{1, 5}));
  EXPECT_EQ(samples.y, (std::vector<float>{1, 5}));
}

// Readings carry no counters, so heard access points give no counter sample at all: Non-Associated
// yields nothing, and All yields only the associated 17.
TEST_F(WifiExtractionTest, CounterValuesComeOnlyFromTheAssociatedAccessPoint) {
  DataPoint point = wifiPoint(1, 1, -40, -90, 0, {reading(1, -60), reading(2, -70)});
  point.rxErrors = 17;
  survey.appendPoint(point);
  EXPECT_EQ(extractWifiSamples(survey, wifiOptions(ValueKind::ReceiveErrors, "Non-Associated"), kArea, 2).size(), 0u);
  EXPECT_EQ(extractWifiSamples(survey, wifiOptions(ValueKind::ReceiveErrors, "All"), kArea, 2).value,
            (std::vector<float>{17}));
}

// Associated 0: -50/-90 → 50, 10, 40. Heard 1: -62/-93 → 38, 7, 31. Unheard 2 → 0 for every kind.
// Each access point starts a new run at the head, so the cell lists them 2, 1, 0.
TEST_F(WifiExtractionTest, EveryAcceptedAccessPointGivesASampleAndAMissingOneIsZero) {
  // Associated with 0; 1 heard; 2 not heard at all.
  survey.appendPoint(wifiPoint(3, 3, -50, -90, 0, {reading(1, -62, -93)}));
  struct Case {
    ValueKind kind;
    std::vector<float> values;   // in cell order: 2 (head), 1, 0
  };
  const std::vector<Case> cases = {
      {ValueKind::SignalLevel, {0, 38, 50}},
      {ValueKind::NoiseLevel, {0, 7, 10}},
      {ValueKind::SignalToNoise, {0, 31, 40}},
  };
  for (const Case& c : cases) {
    const SampleArrays samples = extractWifiSamples(survey, wifiOptions(c.kind, "All"), kArea, 2);
    EXPECT_EQ(samples.value, c.values) << static_cast<int>(c.kind);
  }
}

// Unlike the previous test, no zero samples appear for unheard access points when the point has no
// readings at all.
TEST_F(WifiExtractionTest, APointWithoutReadingsGivesOnlyItsAssociatedSample) {
  survey.appendPoint(wifiPoint(3, 3, -50, -90, 0));
  EXPECT_EQ(extractWifiSamples(survey, wifiOptions(ValueKind::SignalLevel, "All"), kArea, 2).value,
            (std::vector<float>{50}));
}

// With step 2, (3, 3) and (2, 2) both fall in cell column 1, row 1. Run strengths: ap 1 averages
// -51, ap 0 averages -71, and unheard ap 2 is weaker still. So both ap 1 samples, 50 and 48,
// remain in insertion order.
TEST_F(WifiExtractionTest, StrongestAccessPointOfACellRemains) {
  // One cell: associated 0 at -70, 1 heard at -50, 2 not heard (-100).
  survey.appendPoint(wifiPoint(3, 3, -70, -90, 0, {reading(1, -50)}));
  survey.appendPoint(wifiPoint(2, 2, -72, -90, 0, {reading(1, -52)}));
  const SampleArrays samples = extractWifiSamples(
      survey, wifiOptions(ValueKind::SignalLevel, "All", CellSamples::StrongestAccessPoint), kArea, 2);
  EXPECT_EQ(samples.value, (std::vector<float>{50, 48}));
  EXPECT_EQ(samples.x, (std::vector<float>{3, 2}));
}

TEST_F(WifiExtractionTest, CellsAreNumberedRowByRowFromTheOrigin) {
  // Step 2 over 0..4 x 0..4: three cells across. (4, 0) is cell 2 and
  // (0, 2) cell 3, so (4, 0) comes first although it was surveyed last.
  const GraphedArea area{0, 4, 0, 4};
  survey.appendPoint(wifiPoint(0, 2, -50, -90, 0));
  survey.appendPoint(wifiPoint(4, 0, -60, -90, 0));
  survey.appendPoint(wifiPoint(1, 1, -70, -90, 0));   // cell 0
  const SampleArrays samples = extractWifiSamples(survey, wifiOptions(ValueKind::SignalLevel, "Associated"), area, 2);
  // The signals -70, -60, -50 plot as 30, 40, 50, in the order of cells 0, 2, 3.
  EXPECT_EQ(samples.value, (std::vector<float>{30, 40, 50}));
}

// Bounds are inclusive on both edges. Sample positions subtract the area origin, so (6, 4) becomes
// (4, 7) and (2, -3) becomes (0, 0). The last point is excluded by its SegmentEnd kind even though
// it carries the Wi-Fi flag.
TEST_F(WifiExtractionTest, OnlyWifiDataPointsInsideTheAreaBoundsIncludedCount) {
  const GraphedArea area{2, 6, -3, 4};
  survey.appendPoint(wifiPoint(6, 4, -41, -90, 0));    // on the far corner: in
  survey.appendPoint(wifiPoint(2, -3, -42, -90, 0));   // on the origin: in
  survey.appendPoint(wifiPoint(7, 0, -43, -90, 0));    // right of the area
  survey.appendPoint(wifiPoint(3, 5, -44, -90, 0));    // above it
  DataPoint noWifi = wifiPoint(3, 0, -45, -90, 0);
  noWifi.flags = kFlagSpectrum;
  survey.appendPoint(noWifi);
  survey.appendPoint(DataPoint::segmentEnd());   // at (0, 0), outside anyway
  DataPoint brokenTrail = wifiPoint(3, 0, -46, -90, 0);
  brokenTrail.kind = PointKind::SegmentEnd;
  survey.appendPoint(brokenTrail);
  const SampleArrays samples = extractWifiSamples(survey, wifiOptions(ValueKind::SignalLevel, "Associated"), area, 1);
  EXPECT_EQ(samples.value, (std::vector<float>{58, 59}));
  EXPECT_EQ(samples.x, (std::vector<float>{0, 4}));
  EXPECT_EQ(samples.y, (std::vector<float>{0, 7}));
}

// Wi-Fi sample positions are rounded to whole display units: 1371 mm is 4.498 ft and becomes 4.
// The spectrum test at the end shows exact positions instead.
TEST_F(WifiExtractionTest, PositionsAreRoundedToDisplayUnits) {
  DataPoint point = wifiPoint(0, 0, -50, -90, 0);
  point.position = {1524, 1371};   // 5.0 and 4.498 feet
  survey.appendPoint(point);
  GraphOptions options = wifiOptions(ValueKind::SignalLevel, "Associated");
  options.displayUnit = DisplayUnit::Feet;
  const SampleArrays samples = extractWifiSamples(survey, options, kArea, 1);
  EXPECT_EQ(samples.x, (std::vector<float>{5}));
  EXPECT_EQ(samples.y, (std::vector<float>{4}));
}

// Only access point 2's reading (-70 → 30) passes. The associated access point 0 is not in the
// list, so its sample is dropped.
TEST_F(WifiExtractionTest, ABareMacListEntrySelectsItsAccessPoint) {
  survey.appendPoint(wifiPoint(3, 3, -50, -90, 0, {reading(1, -60), reading(2, -70)}));
  const SampleArrays samples =
      extractWifiSamples(survey, wifiOptions(ValueKind::SignalLevel, "00:00:00:00:00:02"), kArea, 2);
  EXPECT_EQ(samples.value, (std::vector<float>{30}));
}

GraphOptions spectrumOptions(SpectrumSelection selection, SpectrumReduction reduction = SpectrumReduction::Maximum) {
  GraphOptions options;
  options.displayUnit = DisplayUnit::Metres;
  options.source = ValueSource::Spectrum;
  options.spectrum = std::move(selection);
  options.spectrumReduction = reduction;
  return options;
}

// Lists the indices of the set bins, so masks compare as plain index lists.
std::vector<std::size_t> setBins(std::span<const bool> band) {
  std::vector<std::size_t> bins;
  for (std::size_t bin = 0; bin < band.size(); ++bin) {
    if (band[bin]) bins.push_back(bin);
  }
  return bins;
}

// Both ends are included: binRange(1, 23) is 23 bins.
std::vector<std::size_t> binRange(std::size_t first, std::size_t last) {
  std::vector<std::size_t> bins;
  for (std::size_t bin = first; bin <= last; ++bin) bins.push_back(bin);
  return bins;
}

// Traced from the cases: 2412 MHz lands on 2.4 GHz bin 12 and 5170 MHz on 5 GHz bin 10. Ranges are
// clipped to each band's last bin (83 and 675). A reversed range selects nothing. The first case
// shows a given range wins over the channel list "|1".
TEST(SpectrumBinMask, SelectsTheBinsOfARangeOrOfChannels) {
  struct Case {
    std::string name;
    SpectrumSelection selection;
    std::vector<std::size_t> bins24;
    std::vector<std::size_t> bins5;
  };
  // Channels 1 (bins 1..23) and 6 (26..48) together, listed in ascending order although "|6|1"
  // names 6 first.
  std::vector<std::size_t> channels1And6 = binRange(1, 23);
  for (std::size_t bin : binRange(26, 48)) channels1And6.push_back(bin);
  const std::vector<Case> cases = {
      {"range 2412..2432", {"|1", 2412, 2432}, binRange(12, 32), {}},
      {"range 5170..5190", {"", 5170, 5190}, {}, binRange(10, 30)},
      {"reversed range", {"", 2432, 2412}, {}, {}},
      {"range past the 2.4 GHz band", {"", 2470, 2500}, binRange(70, 83), {}},
      {"range past the 5 GHz band", {"", 5830, 5900}, {}, binRange(670, 675)},
      {"range between the bands", {"", 2600, 2700}, {}, {}},
      {"channel 36", {"|36"}, {}, binRange(10, 30)},
      {"channel 6", {"|6"}, binRange(26, 48), {}},
      {"channels 1 and 6", {"|6|1"}, channels1And6, {}},
      {"channel 165", {"|165"}, {}, binRange(655, 675)},
      {"channels not in the table", {"|14|144"}, {}, {}},
      {"no channels", {""}, {}, {}},
  };
  for (const Case& c : cases) {
    const SpectrumBinMask mask = buildSpectrumBinMask(spectrumOptions(c.selection));
    EXPECT_EQ(setBins(mask.band24), c.bins24) << c.name;
    EXPECT_EQ(setBins(mask.band5), c.bins5) << c.name;
  }
}

// Unlike wifiPoint, positions here are in millimetres. Every bin starts at the floor and only the
// listed bins are overwritten. A band with no listed bins gets no sweep at all, which the
// no-sample test relies on.
DataPoint spectrumPoint(int xMm, int yMm, std::vector<std::pair<std::size_t, int>> bins24,
                        std::vector<std::pair<std::size_t, int>> bins5) {
  DataPoint point;
  point.position = {xMm, yMm};
  point.flags = kFlagSpectrum;
  if (!bins24.empty()) {
    SpectrumSweep sweep{std::vector<std::int8_t>(kSweepBins24, kSweepFloorDbm)};
    for (auto [bin, dbm] : bins24) sweep.amplitudesDbm[bin] = static_cast<std::int8_t>(dbm);
    point.sweep24 = ValuePtr<SpectrumSweep>(std::move(sweep));
  }
  if (!bins5.empty()) {
    SpectrumSweep sweep{std::vector<std::int8_t>(kSweepBins5, kSweepFloorDbm)};
    for (auto [bin, dbm] : bins5) sweep.amplitudesDbm[bin] = static_cast<std::int8_t>(dbm);
    point.sweep5 = ValuePtr<SpectrumSweep>(std::move(sweep));
  }
  return point;
}

class SpectrumExtractionTest : public ::testing::Test {
 protected:
  // Channel 1 (2.4 GHz bins 1..23) and channel 36 (5 GHz bins 10..30).
  SpectrumSelection selection{"|1|36"};
  Survey survey;
};

// Maximum: bin 0 (-20) is outside channel 1, so the highest selected bin is -50, plotted as -50 +
// 117 = 67. Average: the 21 untouched 2.4 GHz bins and 20 untouched 5 GHz bins enter the sum at
// -117, across all 44 selected bins.
TEST_F(SpectrumExtractionTest, MaximumAndAverageOfTheSelectedBinsOfBothBands) {
  // Selected bins: 23 of 2.4 GHz, 21 of 5 GHz. Bin 0 lies outside channel 1.
  survey.appendPoint(spectrumPoint(1000, 2000, {{0, -20}, {5, -60}, {23, -70}}, {{10, -50}}));
  const GraphOptions maximum = spectrumOptions(selection, SpectrumReduction::Maximum);
  const GraphOptions average = spectrumOptions(selection, SpectrumReduction::Average);
  const SpectrumBinMask mask = buildSpectrumBinMask(maximum);
  const SampleArrays highest = extractSpectrumSamples(survey, maximum, kArea, mask);
  EXPECT_EQ(highest.value, (std::vector<float>{-50 + 117}));
  EXPECT_EQ(highest.x, (std::vector<float>{1}));
  EXPECT_EQ(highest.y, (std::vector<float>{2}));
  const float sum = -60.0f - 70.0f - 117.0f * 21 - 50.0f - 117.0f * 20;
  EXPECT_EQ(extractSpectrumSamples(survey, average, kArea, mask).value, (std::vector<float>{sum / 44.0f + 117.0f}));
}

// The mask is built once, with ignore24 set, and reused after the flags change. Ignoring a band is
// therefore applied by extractSpectrumSamples, not baked into the mask. 5 GHz alone gives -50 →
// 67, and 2.4 GHz alone gives -40 → 77.
TEST_F(SpectrumExtractionTest, IgnoredBandsLeaveTheirBinsOut) {
  survey.appendPoint(spectrumPoint(1000, 2000, {{5, -40}}, {{10, -50}}));
  GraphOptions options = spectrumOptions(selection);
  options.spectrum.ignore24 = true;
  const SpectrumBinMask mask = buildSpectrumBinMask(options);
  EXPECT_EQ(extractSpectrumSamples(survey, options, kArea, mask).value, (std::vector<float>{67}));
  options.spectrum.ignore24 = false;
  options.spectrum.ignore5 = true;
  EXPECT_EQ(extractSpectrumSamples(survey, options, kArea, mask).value, (std::vector<float>{77}));
}

// Channel 6 lies in the 2.4 GHz band, which this point never swept. No selected bin has a
// measurement, so neither reduction produces a value.
TEST_F(SpectrumExtractionTest, APointWithNothingSelectedMeasuredGivesNoSample) {
  survey.appendPoint(spectrumPoint(1000, 2000, {}, {{10, -50}}));   // only 5 GHz swept
  GraphOptions options = spectrumOptions(SpectrumSelection{"|6"});
  for (const SpectrumReduction reduction : {SpectrumReduction::Maximum, SpectrumReduction::Average}) {
    options.spectrumReduction = reduction;
    EXPECT_EQ(extractSpectrumSamples(survey, options, kArea, buildSpectrumBinMask(options)).size(), 0u);
  }
  // Both bands ignored: not a value of 0 dBm but no value at all.
  options = spectrumOptions(selection, SpectrumReduction::Average);
  options.spectrum.ignore24 = options.spectrum.ignore5 = true;
  EXPECT_EQ(extractSpectrumSamples(survey, options, kArea, buildSpectrumBinMask(options)).size(), 0u);
}

// 3048 mm is exactly 10 ft, the area's x edge, and is kept; 3049 mm is past it. The Wi-Fi-only
// point is skipped despite having a sweep. Spectrum positions are the unrounded converted values
// plus 2 for the area origin at -2.
TEST_F(SpectrumExtractionTest, PositionsAreExactAndTheAreaEdgeIsIn) {
  GraphOptions options = spectrumOptions(selection);
  options.displayUnit = DisplayUnit::Feet;
  const GraphedArea area{-2, 10, -2, 10};
  survey.appendPoint(spectrumPoint(3048, 1000, {{5, -40}}, {}));    // x = 10 ft exactly: on the edge
  survey.appendPoint(spectrumPoint(3049, 1000, {{5, -41}}, {}));    // just beyond
  DataPoint wifiOnly = spectrumPoint(0, 0, {{5, -42}}, {});
  wifiOnly.flags = kFlagWifi;
  survey.appendPoint(wifiOnly);
  const SampleArrays samples = extractSpectrumSamples(survey, options, area, buildSpectrumBinMask(options));
  ASSERT_EQ(samples.size(), 1u);
  EXPECT_EQ(samples.value[0], 77.0f);
  EXPECT_EQ(samples.x[0], 3048.0f * lengthFactor(LengthUnit::Millimetres, LengthUnit::Feet) + 2.0f);
  EXPECT_EQ(samples.y[0], 1000.0f * lengthFactor(LengthUnit::Millimetres, LengthUnit::Feet) + 2.0f);
}

}  // namespace
}  // namespace corvanta
