/*
 * Tests the per-cell statistics. sampleStdDev turns a count, a sum and a sum of squares into a
 * sample standard deviation, and CellStatistics accumulates such sums per Wi-Fi and spectrum value
 * from the points added to it. The tests show that a point's flags, not the fields it happens to
 * carry, decide whether it adds Wi-Fi values, spectrum values or nothing. Spectrum means are taken
 * only over points that carry that band's sweep. Counts, means, deviations and the sets of
 * distinct rates, channels and associated access points are checked, including empty cells and
 * 16-bit counter maxima.
 */
#include "analysis/cell_statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <set>
#include <vector>

namespace corvanta {
namespace {

// The expectations fit (sumOfSquares - sum^2 / count) / (count - 1). For the eight samples, (232 -
// 40^2 / 8) / 7 = 32 / 7. For NegativeNumerator, (1.9999999 - 2) / 1 is just below 0 and must give
// 0 rather than a square root of a negative.
TEST(SampleStdDev, ZeroForFewSamplesAndForRoundingBelowZero) {
  struct Case {
    const char* name;
    std::size_t count;
    double sum;
    double sumOfSquares;
    double deviation;
  };
  const std::vector<Case> cases = {
      {"NoSample", 0, 0.0, 0.0, 0.0},
      {"NoSampleWithSums", 0, 5.0, 25.0, 0.0},
      {"OneSample", 1, -60.0, 3600.0, 0.0},
      {"TwoSamples", 2, 4.0, 10.0, std::sqrt(2.0)},  // 1 and 3
      {"EightSamples", 8, 40.0, 232.0, std::sqrt(32.0 / 7.0)},  // 2 4 4 4 5 5 7 9
      {"EqualSamples", 3, -180.0, 10800.0, 0.0},  // -60 three times
      // Sums whose rounding leaves a negative variance: 0, never NaN.
      {"NegativeNumerator", 2, 2.0, 1.9999999, 0.0},
  };
  for (const Case& c : cases) {
    const double deviation = sampleStdDev(c.count, c.sum, c.sumOfSquares);
    EXPECT_FALSE(std::isnan(deviation)) << c.name;
    EXPECT_DOUBLE_EQ(deviation, c.deviation) << c.name;
  }
}

// A tolerance is used instead of exact zero because the accumulated sum and sum of squares leave a
// rounding residue. The check is that the residue stays tiny and never turns into NaN.
TEST(SampleStdDev, AccumulatedEqualFractionsGiveZero) {
  // 0.1 ten times: the sums do not cancel exactly in binary.
  ValueSums sums;
  for (int i = 0; i < 10; ++i) sums.add(0.1);
  EXPECT_FALSE(std::isnan(sums.standardDeviation(10)));
  EXPECT_NEAR(sums.standardDeviation(10), 0.0, 1e-7);
}

// Sets only the Wi-Fi flag and the two levels, so the point adds Wi-Fi values and nothing on the
// spectrum side.
DataPoint wifiPoint(std::int16_t signalDbm, std::int16_t noiseDbm) {
  DataPoint point;
  point.flags = kFlagWifi;
  point.signalDbm = signalDbm;
  point.noiseDbm = noiseDbm;
  return point;
}

// The maximum is highDbm whenever bins >= 1. With an even count, the average is the midpoint of
// the two amplitudes.
SpectrumSweep sweepOf(std::size_t bins, std::int8_t lowDbm, std::int8_t highDbm) {
  // Half the bins at the low amplitude, half at the high one.
  SpectrumSweep sweep;
  for (std::size_t i = 0; i < bins; ++i) sweep.amplitudesDbm.push_back(i < bins / 2 ? lowDbm : highDbm);
  return sweep;
}

TEST(CellStatistics, MeansAndDeviationsOfTheWifiValues) {
  DataPoint first = wifiPoint(-50, -90);
  first.rxErrors = 10;
  first.txErrors = 0;
  // Both points hold the counter's maximum, so the mean must be exactly 65535 and the deviation 0,
  // showing the sums do not wrap at 16 bits.
  first.collisions = 65535;   // counters are unsigned 16-bit
  first.multiCollisions = 1;
  first.rttMs = 2;
  DataPoint second = wifiPoint(-70, -94);
  second.rxErrors = 20;
  second.txErrors = 4;
  second.collisions = 65535;
  second.multiCollisions = 3;
  second.rttMs = 40;

  CellStatistics cell;
  cell.add(first);
  cell.add(second);
  EXPECT_EQ(cell.wifiCount(), 2u);
  EXPECT_EQ(cell.spectrumCount(), 0u);

  struct Case {
    CellWifiValue value;
    double mean;
    // For two samples, (a^2 + b^2 - (a + b)^2 / 2) / 1 = (a - b)^2 / 2.
    double deviation;  // two samples a, b: |a - b| / sqrt(2)
  };
  const std::vector<Case> cases = {
      {CellWifiValue::SignalToNoise, 32.0, 16.0 / std::sqrt(2.0)},  // 40 and 24
      {CellWifiValue::SignalDbm, -60.0, 20.0 / std::sqrt(2.0)},     // dBm, no offset
      {CellWifiValue::NoiseDbm, -92.0, 4.0 / std::sqrt(2.0)},
      {CellWifiValue::ReceiveErrors, 15.0, 10.0 / std::sqrt(2.0)},
      {CellWifiValue::TransmitErrors, 2.0, 4.0 / std::sqrt(2.0)},
      {CellWifiValue::Collisions, 65535.0, 0.0},
      {CellWifiValue::MultipleCollisions, 2.0, 2.0 / std::sqrt(2.0)},
      {CellWifiValue::RoundTripTime, 21.0, 38.0 / std::sqrt(2.0)},
  };
  for (const Case& c : cases) {
    const int index = static_cast<int>(c.value);
    EXPECT_DOUBLE_EQ(cell.mean(c.value), c.mean) << index;
    EXPECT_NEAR(cell.standardDeviation(c.value), c.deviation, 1e-9) << index;
  }
}

TEST(CellStatistics, SignalToNoiseIsNeverNegative) {
  CellStatistics cell;
  // SNR is signal minus noise, floored at 0. Here -90 - -85 = -5 adds 0 to both sums, and -60 -
  // -90 = 30 adds 30 and 900.
  cell.add(wifiPoint(-90, -85));
  cell.add(wifiPoint(-60, -90));
  EXPECT_DOUBLE_EQ(cell.sums(CellWifiValue::SignalToNoise).sum, 30.0);   // 0 + 30
  EXPECT_DOUBLE_EQ(cell.sums(CellWifiValue::SignalToNoise).sumOfSquares, 900.0);
}

TEST(CellStatistics, OnePointHasItsValuesAsMeansAndNoDeviation) {
  CellStatistics cell;
  cell.add(wifiPoint(-48, -95));
  EXPECT_DOUBLE_EQ(cell.mean(CellWifiValue::SignalDbm), -48.0);
  EXPECT_DOUBLE_EQ(cell.mean(CellWifiValue::SignalToNoise), 47.0);
  EXPECT_EQ(cell.standardDeviation(CellWifiValue::SignalDbm), 0.0);
  EXPECT_EQ(cell.standardDeviation(CellWifiValue::SignalToNoise), 0.0);
}

TEST(CellStatistics, AnEmptyCellReportsZeros) {
  // Means and deviations of an empty cell are 0, not a division by a zero count.
  const CellStatistics cell;
  EXPECT_EQ(cell.wifiCount(), 0u);
  EXPECT_EQ(cell.mean(CellWifiValue::NoiseDbm), 0.0);
  EXPECT_EQ(cell.standardDeviation(CellWifiValue::NoiseDbm), 0.0);
  EXPECT_EQ(cell.mean(CellSpectrumValue::Maximum5), 0.0);
  EXPECT_TRUE(cell.dataRatesMbps().empty());
}

TEST(CellStatistics, DistinctRatesChannelsAndAssociatedAccessPoints) {
  struct Visit {
    std::int16_t rateMbps;
    std::int16_t channel;
    std::int32_t associatedAp;
  };
  CellStatistics cell;
  // The repeated visit collapses in the sets, and an associatedAp of -1 stands for no access
  // point.
  for (const Visit& visit : std::vector<Visit>{{54, 11, 3}, {6, 1, 70000}, {54, 11, 3}, {11, 6, -1}}) {
    DataPoint point = wifiPoint(-60, -90);
    point.rateMbps = visit.rateMbps;
    point.channel = visit.channel;
    point.associatedAp = visit.associatedAp;
    cell.add(point);
  }
  EXPECT_EQ(cell.dataRatesMbps(), (std::set<std::int16_t>{6, 11, 54}));
  EXPECT_EQ(cell.channels(), (std::set<std::int16_t>{1, 6, 11}));
  // AP numbers beyond 16 bits are kept whole; "no access point" is none.
  EXPECT_EQ(cell.associatedAccessPoints(), (std::set<std::int32_t>{3, 70000}));
}

TEST(CellStatistics, SpectrumMaximaAndAveragesPerBand) {
  DataPoint both;
  both.flags = kFlagSpectrum | kFlagWifi;
  both.sweep24.emplace(sweepOf(kSweepBins24, -100, -60));   // max -60, average -80
  both.sweep5.emplace(sweepOf(kSweepBins5, -110, -90));     // max -90, average -100
  DataPoint only24;
  only24.flags = kFlagSpectrum;
  only24.sweep24.emplace(sweepOf(kSweepBins24, -90, -70));  // max -70, average -80

  CellStatistics cell;
  cell.add(both);
  cell.add(only24);
  // Every spectrum-flagged point counts as spectrum, but only the one that also has the Wi-Fi flag
  // counts as Wi-Fi.
  EXPECT_EQ(cell.spectrumCount(), 2u);
  EXPECT_EQ(cell.wifiCount(), 1u);
  EXPECT_EQ(cell.sweep24Count(), 2u);
  EXPECT_EQ(cell.sweep5Count(), 1u);

  // (-60 + -70) / 2 = -65. Both 2.4 GHz averages are -80, so their deviation is 0.
  EXPECT_DOUBLE_EQ(cell.mean(CellSpectrumValue::Maximum24), -65.0);
  EXPECT_NEAR(cell.standardDeviation(CellSpectrumValue::Maximum24), 10.0 / std::sqrt(2.0), 1e-9);
  EXPECT_DOUBLE_EQ(cell.mean(CellSpectrumValue::Average24), -80.0);
  EXPECT_EQ(cell.standardDeviation(CellSpectrumValue::Average24), 0.0);
  // The point without a 5 GHz sweep does not pull the mean towards 0 dBm.
  EXPECT_DOUBLE_EQ(cell.mean(CellSpectrumValue::Maximum5), -90.0);
  EXPECT_DOUBLE_EQ(cell.mean(CellSpectrumValue::Average5), -100.0);
  EXPECT_EQ(cell.standardDeviation(CellSpectrumValue::Maximum5), 0.0);

  // Counting only: the same counts, no sums.
  CellStatistics counted;
  // countSpectrum updates the counts exactly as add does but leaves every sum at 0, and a segment
  // end counts as nothing.
  counted.countSpectrum(both);
  counted.countSpectrum(only24);
  counted.countSpectrum(DataPoint::segmentEnd());
  EXPECT_EQ(counted.spectrumCount(), cell.spectrumCount());
  EXPECT_EQ(counted.sweep24Count(), cell.sweep24Count());
  EXPECT_EQ(counted.sweep5Count(), cell.sweep5Count());
  EXPECT_EQ(counted.sums(CellSpectrumValue::Maximum24).sum, 0.0);
}

TEST(CellStatistics, FlagsDecideWhatAPointAdds) {
  // The stray 2.4 GHz sweep is ignored because the point lacks the spectrum flag, so sweep24Count
  // stays 0.
  DataPoint wifiWithStraySweep = wifiPoint(-60, -90);
  wifiWithStraySweep.sweep24.emplace(sweepOf(kSweepBins24, -100, -100));
  DataPoint spectrumWithoutSweeps;
  spectrumWithoutSweeps.flags = kFlagSpectrum;
  DataPoint spectrumWithEmptySweep;
  spectrumWithEmptySweep.flags = kFlagSpectrum;
  // An empty sweep is not counted as a 5 GHz sweep, though the point still counts as a spectrum
  // point.
  spectrumWithEmptySweep.sweep5.emplace(SpectrumSweep{});
  DataPoint trailBreak = DataPoint::segmentEnd();
  trailBreak.flags = kFlagWifi | kFlagSpectrum;   // even a malformed break adds nothing
  DataPoint neither;

  CellStatistics cell;
  for (const DataPoint* point : {&wifiWithStraySweep, &spectrumWithoutSweeps, &spectrumWithEmptySweep,
                                 &trailBreak, &neither}) {
    cell.add(*point);
  }
  // Only the first point counts as Wi-Fi, and only the two spectrum-flagged points that are not
  // breaks count as spectrum. The break and the flagless point add nothing.
  EXPECT_EQ(cell.wifiCount(), 1u);
  EXPECT_EQ(cell.spectrumCount(), 2u);
  EXPECT_EQ(cell.sweep24Count(), 0u);
  EXPECT_EQ(cell.sweep5Count(), 0u);
  EXPECT_EQ(cell.mean(CellSpectrumValue::Maximum24), 0.0);
}

TEST(CellStatistics, AddingOneSideOnly) {
  DataPoint both = wifiPoint(-60, -90);
  both.flags |= kFlagSpectrum;
  both.sweep24.emplace(sweepOf(kSweepBins24, -80, -80));

  CellStatistics wifiOnly;
  // addWifi takes just the Wi-Fi half of a point flagged for both, leaving the spectrum and sweep
  // counts at 0. addSpectrum below takes just the spectrum half, so no channel is recorded.
  wifiOnly.addWifi(both);
  EXPECT_EQ(wifiOnly.wifiCount(), 1u);
  EXPECT_EQ(wifiOnly.spectrumCount(), 0u);
  EXPECT_EQ(wifiOnly.sweep24Count(), 0u);

  CellStatistics spectrumOnly;
  spectrumOnly.addSpectrum(both);
  EXPECT_EQ(spectrumOnly.wifiCount(), 0u);
  EXPECT_TRUE(spectrumOnly.channels().empty());
  EXPECT_DOUBLE_EQ(spectrumOnly.mean(CellSpectrumValue::Maximum24), -80.0);
}

}  // namespace
}  // namespace corvanta
