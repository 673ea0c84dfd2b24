/*
 * Checks the capture rules that turn measurements into survey points. The tests cover points
 * appended during a walk and spread evenly when the user clicks, points dropped when a walk stops,
 * the search for an earlier point to merge into, the fields of new points, and sweep noise
 * overwriting adapter noise. Each call takes the same Survey, and the walk tests also pass one
 * optional index of the last click between calls.
 */
#include "survey/capture/capture_rules.h"

#include <gtest/gtest.h>

namespace corvanta {
namespace {

// Only position and the top-level signal vary. The single access-point reading is fixed, so two
// calls at one place give equal readings.
Measurement wifiAt(WorldPoint position, int signal) {
  Measurement m;
  m.flags = kMeasurementData | kMeasurementWifi;
  m.collected = kCollectWifi;
  m.position = position;
  m.signalDbm = static_cast<std::int16_t>(signal);
  m.noiseDbm = -95;
  m.apNumber = 0;
  m.channel = 6;
  m.rateMbps = 54;
  m.accessPoints.push_back(ApReading{1, -70, -100, 11, 0, 0, 54});
  return m;
}

// Positions in point order, so a whole walk can be checked with one comparison.
std::vector<WorldPoint> positions(const Survey& survey) {
  std::vector<WorldPoint> result;
  for (const DataPoint& point : survey.points) result.push_back(point.position);
  return result;
}

TEST(CaptureRules, ContinuousPointsAreSpreadBetweenClicks) {
  Survey survey;
  std::optional<std::size_t> lastClick;
  // There is no earlier click, so the first click spreads these five points from the first point's
  // place to (4000, 0). That gives four gaps of 4000 / 4 = 1000.
  for (int i = 0; i < 5; ++i) appendMeasurementPoint(survey, wifiAt({0, 0}, -60 - i));
  ASSERT_TRUE(spaceToClick(survey, lastClick, {4000, 0}));
  EXPECT_EQ(positions(survey),
            (std::vector<WorldPoint>{{0, 0}, {1000, 0}, {2000, 0}, {3000, 0}, {4000, 0}}));
  // The spread starts after the previous click's point and ends on the new click. Three points
  // over 3000 gives 1000 each.
  for (int i = 0; i < 3; ++i) appendMeasurementPoint(survey, wifiAt({4000, 0}, -60));
  ASSERT_TRUE(spaceToClick(survey, lastClick, {4000, 3000}));
  EXPECT_EQ(positions(survey), (std::vector<WorldPoint>{{0, 0}, {1000, 0}, {2000, 0}, {3000, 0}, {4000, 0},
                                                         {4000, 1000}, {4000, 2000}, {4000, 3000}}));
  // A click with nothing collected since the last one changes nothing.
  EXPECT_FALSE(spaceToClick(survey, lastClick, {0, 3000}));
  // The refused click leaves the last point where the previous click put it.
  EXPECT_EQ(survey.points.back().position, (WorldPoint{4000, 3000}));
  // Integer spacing truncates towards zero.
  Survey odd;
  std::optional<std::size_t> oddClick;
  for (int i = 0; i < 4; ++i) appendMeasurementPoint(odd, wifiAt({0, 0}, -60));
  ASSERT_TRUE(spaceToClick(odd, oddClick, {-1000, 1000}));
  // -1000 / 3 and 1000 / 3 truncate to -333 and 333, so the steps are -333, -666, then the exact
  // click.
  EXPECT_EQ(positions(odd), (std::vector<WorldPoint>{{0, 0}, {-333, 333}, {-666, 666}, {-1000, 1000}}));
}

TEST(CaptureRules, StopDropsThePointsAfterTheLastClick) {
  Survey survey;
  std::optional<std::size_t> lastClick;
  for (int i = 0; i < 3; ++i) appendMeasurementPoint(survey, wifiAt({0, 0}, -60));
  ASSERT_TRUE(spaceToClick(survey, lastClick, {2000, 0}));
  for (int i = 0; i < 4; ++i) appendMeasurementPoint(survey, wifiAt({2000, 0}, -60));
  // The three clicked points stay and the four unclicked ones go, leaving four points with the
  // last marked SegmentEnd.
  EXPECT_TRUE(stopContinuousWalk(survey, lastClick));
  ASSERT_EQ(survey.points.size(), 4u);
  EXPECT_EQ(survey.points[2].position, (WorldPoint{2000, 0}));
  EXPECT_EQ(survey.points.back().kind, PointKind::SegmentEnd);
  EXPECT_FALSE(lastClick);

  // A walk stopped before its second click keeps nothing of its segment.
  appendMeasurementPoint(survey, wifiAt({0, 0}, -60));
  appendMeasurementPoint(survey, wifiAt({0, 0}, -60));
  // The stop above cleared lastClick, so these two points have no click behind them. The call
  // returns false, and both points are removed.
  EXPECT_FALSE(stopContinuousWalk(survey, lastClick));
  EXPECT_EQ(survey.points.size(), 4u);
}

TEST(CaptureRules, IdenticalSamplesMergeExceptSpectrumAndContinuous) {
  Survey survey;
  const Measurement first = wifiAt({500, 500}, -61);
  appendMeasurementPoint(survey, first);
  // Equal position and readings merge into point 0, unless the third argument is true.
  EXPECT_EQ(findMergeTarget(survey, first, false), 0u);
  EXPECT_EQ(findMergeTarget(survey, first, true), std::nullopt);

  Measurement otherReading = first;
  otherReading.accessPoints[0].signalDbm = -71;
  // One access point's signal differing by 10 dB is enough to refuse the merge.
  EXPECT_EQ(findMergeTarget(survey, otherReading, false), std::nullopt);
  Measurement otherPlace = first;
  otherPlace.position = {500, 501};
  // A one-unit move in position also refuses it.
  EXPECT_EQ(findMergeTarget(survey, otherPlace, false), std::nullopt);
  Measurement withSpectrum = first;
  withSpectrum.collected |= kCollectSpectrum;
  withSpectrum.has24 = true;
  // Spectrum data on the incoming sample prevents merging even when everything else matches.
  EXPECT_EQ(findMergeTarget(survey, withSpectrum, false), std::nullopt);

  // An older point at the same place merges too; a segment end stops the search.
  appendMeasurementPoint(survey, otherReading);
  // The search walks back past the newer, different point to point 0.
  EXPECT_EQ(findMergeTarget(survey, first, false), 0u);
  survey.closeLastSegment();
  // After the segment is closed, no earlier point is reachable.
  EXPECT_EQ(findMergeTarget(survey, first, false), std::nullopt);
}

TEST(CaptureRules, NewPoints) {
  Survey survey;
  // Ids come from nextPointId, and each append takes the next one, so two points leave it at 9.
  survey.nextPointId = 7;
  appendMeasurementPoint(survey, wifiAt({1, 2}, -61));
  const DataPoint& wifi = survey.points.back();
  EXPECT_EQ(wifi.id, 7);
  EXPECT_EQ(wifi.flags, kFlagWifi);
  EXPECT_EQ(wifi.signalDbm, -61);
  EXPECT_EQ(wifi.readings.size(), 1u);
  EXPECT_FALSE(wifi.sweep24);

  Measurement spectrumOnly;
  spectrumOnly.flags = kMeasurementData | kMeasurementSpectrum;
  spectrumOnly.collected = kCollectSpectrum;
  spectrumOnly.position = {3, 4};
  spectrumOnly.spectrum24.fill(-100);
  spectrumOnly.spectrum24[40] = -45;
  spectrumOnly.has24 = true;
  spectrumOnly.spectrumKind = 3;
  appendMeasurementPoint(survey, spectrumOnly);
  const DataPoint& spectrum = survey.points.back();
  EXPECT_EQ(spectrum.flags, kFlagSpectrum);
  // With no Wi-Fi data, the signal is the strongest sweep bin (-45 at bin 40) and the noise is the
  // floor of -100.
  EXPECT_EQ(spectrum.signalDbm, -45);
  EXPECT_EQ(spectrum.noiseDbm, -100);
  ASSERT_TRUE(spectrum.sweep24);
  EXPECT_FALSE(spectrum.sweep5);
  // The measurement's spectrumKind is recorded on the survey.
  EXPECT_EQ(survey.spectrumDevice, 3);
  EXPECT_EQ(survey.nextPointId, 9);
}

TEST(CaptureRules, SweepNoiseReplacesTheAdaptersWhereTheSweepsCoverTheChannel) {
  Measurement m = wifiAt({0, 0}, -60);
  m.accessPoints.push_back(ApReading{2, -80, -100, 14, 0, 0, 54});   // no channel 14 row
  m.accessPoints.push_back(ApReading{3, -80, -100, 36, 0, 0, 54});   // 5 GHz, not swept
  m.spectrum24.fill(-90);
  m.has24 = true;
  m.collected |= kCollectSpectrum;
  // The swept level of -90 replaces the measurement noise and the noise of the channel 11 reading.
  // Readings on channels without a 2.4 GHz sweep value keep their own -100.
  applySweepNoise(m);
  EXPECT_EQ(m.noiseDbm, -90);
  EXPECT_EQ(m.accessPoints[0].noiseDbm, -90);
  EXPECT_EQ(m.accessPoints[1].noiseDbm, -100);
  EXPECT_EQ(m.accessPoints[2].noiseDbm, -100);
}

}  // namespace
}  // namespace corvanta
