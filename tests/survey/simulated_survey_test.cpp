#include "survey/sim/simulated_survey.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <vector>

#include "common/survey_file.h"
#include "survey/sim/site_reader.h"
#include "survey/sim/wifi_rates.h"
#include "common/recovery_journal.h"
#include "support/recording_sink.h"
#include "support/temporary_folder.h"

namespace corvanta::sim {
namespace {

// 30 m x 20 m with two access points of one network and a guest AP, a
// continuous walk along the middle (within a metre of every AP) and three
// point-by-point clicks.
Site smallSite() {
  Site site;
  site.name = "Small office";
  site.map = {"plan.png", 30.0, 20.0, 50.0};
  site.geoReference = GeoReference{51.5, -0.12};
  site.materials = {{"drywall", 4.0, 100.0}};
  site.walls = {{{15.0, 0.0}, {15.0, 8.0}, 0}, {{15.0, 12.0}, {15.0, 20.0}, 0}};
  auto ap = [](std::uint8_t last, const char* ssid, int channel, SitePoint position) {
    SiteAccessPoint accessPoint;
    accessPoint.bssid = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, last};
    accessPoint.ssid = ssid;
    accessPoint.channel = channel;
    accessPoint.security = 3;
    accessPoint.position = position;
    return accessPoint;
  };
  site.accessPoints = {ap(1, "Office", 1, {5, 10}), ap(2, "Office", 36, {25, 10}), ap(3, "Guest", 11, {20, 11})};
  site.client.ssid = "Office";
  site.walk.speedMps = 1.0;
  site.walk.sampleIntervalS = 0.5;
  site.walk.segments = {{WalkMode::Continuous, {{2, 10}, {28, 10}, {28, 18}}},
                        {WalkMode::PointByPoint, {{5, 5}, {10, 5}, {20, 5}}}};
  return site;
}

std::string fileText(Survey survey) {
  StringByteSink sink;
  writeSurvey(survey, sink, SurveyFlavour::SurveyProgram);
  return sink.take();
}

TEST(SimulatedSurvey, SameSeedSameFile) {
  const Site site = smallSite();
  SimulationOptions options;
  options.seed = 5;
  options.spectrum = true;
  const std::string first = fileText(simulateSurvey(site, options));
  EXPECT_EQ(first, fileText(simulateSurvey(site, options)));
  options.seed = 6;
  EXPECT_NE(first, fileText(simulateSurvey(site, options)));
}

TEST(SimulatedSurvey, RecordsTheWalkAsTheCaptureEngineWould) {
  const Site site = smallSite();
  const Survey survey = simulateSurvey(site, SimulationOptions{});

  // 34 m at 1 m/s sampled every 0.5 s: 68 samples; three clicks of one or two points.
  std::size_t continuous = 0, segmentEnds = 0;
  for (const DataPoint& point : survey.points) {
    if (!point.isData()) {
      ++segmentEnds;
      continue;
    }
    if (segmentEnds == 0) ++continuous;
  }
  EXPECT_EQ(continuous, 68u);
  EXPECT_EQ(segmentEnds, 4u);   // the walk and each click close their segment
  EXPECT_EQ(survey.points.back().kind, PointKind::SegmentEnd);

  // The walk's points lie on its two legs, the last one on the last click.
  const WorldMm start = toWorld(site, {2, 10});
  const WorldMm turn = toWorld(site, {28, 10});
  const WorldMm end = toWorld(site, {28, 18});
  for (std::size_t i = 0; i < continuous; ++i) {
    const WorldPoint p = survey.points[i].position;
    const bool onFirstLeg = p.y == start.y && p.x >= start.x && p.x <= turn.x;
    const bool onSecondLeg = p.x == turn.x && p.y >= turn.y && p.y <= end.y;
    EXPECT_TRUE(onFirstLeg || onSecondLeg) << i << ": " << p.x << ", " << p.y;
  }
  EXPECT_EQ(survey.points[0].position, (WorldPoint{start.x, start.y}));
  EXPECT_EQ(survey.points[continuous - 1].position, (WorldPoint{end.x, end.y}));

  // Point-by-point clicks: every point stands on a click.
  const WorldMm click = toWorld(site, {5, 5});
  EXPECT_EQ(survey.points[continuous + 1].position, (WorldPoint{click.x, click.y}));

  // Map and geo-reference: 600 x 400 pixels at 50 mm, centred on the origin.
  EXPECT_EQ(survey.calibration.widthMm, 30000);
  EXPECT_EQ(survey.calibration.xUpperLeft, -15000);
  EXPECT_EQ(survey.calibration.yUpperLeft, 10000);
  EXPECT_DOUBLE_EQ(survey.calibration.gpsLatitude, 51.5);
  EXPECT_EQ(survey.calibration.gpsWorldX, 0);
  EXPECT_EQ(survey.nextPointId, static_cast<std::int32_t>(survey.points.size() - segmentEnds));
}

// Every access point of the site is in the survey's table under its key,
// and its strongest sample lies within `withinMm` of it.
void expectPeaksNearAccessPoints(const Site& site, const Survey& survey, double withinMm) {
  ASSERT_EQ(survey.accessPoints.size(), site.accessPoints.size());
  for (std::size_t ap = 0; ap < site.accessPoints.size(); ++ap) {
    const SiteAccessPoint& accessPoint = site.accessPoints[ap];
    const std::string key = accessPointKey(accessPoint.bssid, accessPoint.channel);
    const auto entry = std::find_if(survey.accessPoints.begin(), survey.accessPoints.end(),
                                    [&](const AccessPoint& candidate) { return candidate.key == key; });
    ASSERT_NE(entry, survey.accessPoints.end()) << key;
    EXPECT_EQ(entry->ssid, accessPoint.ssid);
    const auto number = static_cast<std::int32_t>(entry - survey.accessPoints.begin());

    // The strongest sample of the access point lies within a few metres of it.
    int best = -1000;
    WorldPoint bestPlace;
    for (const DataPoint& point : survey.points) {
      if (!point.hasWifi()) continue;
      int signal = point.associatedAp == number ? point.signalDbm : -1000;
      for (const ApReading& reading : point.readings) {
        if (reading.apNumber == number) signal = reading.signalDbm;
      }
      if (signal > best) {
        best = signal;
        bestPlace = point.position;
      }
    }
    // A network of another floor or building is heard, but not where it stands.
    if (accessPoint.extraLossDb > 0.0) continue;
    const WorldMm where = toWorld(site, accessPoint.position);
    EXPECT_LT(std::hypot(bestPlace.x - where.x, bestPlace.y - where.y), withinMm) << key;
  }
}

TEST(SimulatedSurvey, AccessPointsAreNumberedAsHeardAndPeakNearTheirPlace) {
  const Site site = smallSite();
  expectPeaksNearAccessPoints(site, simulateSurvey(site, SimulationOptions{}), 4000.0);
}

TEST(SimulatedSurvey, ExampleOfficePeaksNearEveryAccessPoint) {
  const auto site = readSiteFile(CORVANTA_EXAMPLES_DIR "/office/site.json");
  ASSERT_TRUE(site.ok()) << site.error();
  for (const std::uint64_t seed : {1u, 2u, 3u}) {
    SimulationOptions options;
    options.seed = seed;
    const Survey survey = simulateSurvey(site.value(), options);
    expectPeaksNearAccessPoints(site.value(), survey, 4000.0);
    std::size_t points = 0;
    for (const DataPoint& point : survey.points) points += point.isData();
    EXPECT_GT(points, 1300u);
    EXPECT_LT(points, 1600u);
  }
}

TEST(SimulatedSurvey, RoamsToTheStrongerAccessPointOfItsNetwork) {
  const Survey survey = simulateSurvey(smallSite(), SimulationOptions{});
  const DataPoint& west = survey.points.front();
  const DataPoint& east = survey.points[60];
  ASSERT_TRUE(west.hasWifi());
  ASSERT_TRUE(east.hasWifi());
  EXPECT_EQ(survey.accessPoints[static_cast<std::size_t>(west.associatedAp)].key, "00:1a:2b:3c:4d:01/Ch1");
  EXPECT_EQ(survey.accessPoints[static_cast<std::size_t>(east.associatedAp)].key, "00:1a:2b:3c:4d:02/Ch36");
}

TEST(SimulatedSurvey, NothingHeardGivesNoWifiValues) {
  Site site = smallSite();
  for (SiteAccessPoint& accessPoint : site.accessPoints) accessPoint.txPowerDbm = -80.0;
  const Survey quiet = simulateSurvey(site, SimulationOptions{});
  EXPECT_TRUE(std::none_of(quiet.points.begin(), quiet.points.end(), [](const DataPoint& p) { return p.isData(); }));

  SimulationOptions spectrum;
  spectrum.spectrum = true;
  const Survey sweptOnly = simulateSurvey(site, spectrum);
  ASSERT_FALSE(sweptOnly.points.empty());
  for (const DataPoint& point : sweptOnly.points) {
    if (!point.isData()) continue;
    EXPECT_EQ(point.flags, kFlagSpectrum);
    EXPECT_EQ(point.noiseDbm, -100);
    ASSERT_TRUE(point.sweep24 && point.sweep5);
    EXPECT_EQ(point.signalDbm, point.largestSweepAmplitude());
  }
  EXPECT_EQ(sweptOnly.spectrumDevice, 3);
}

TEST(SimulatedSurvey, ScalesTheWalkToAboutTheRequestedPoints) {
  const Site site = smallSite();
  for (const std::size_t target : {30u, 600u, 5000u}) {
    SimulationOptions options;
    options.targetPoints = target;
    const Survey survey = simulateSurvey(site, options);
    std::size_t points = 0;
    for (const DataPoint& point : survey.points) points += point.isData();
    EXPECT_NEAR(static_cast<double>(points), static_cast<double>(target), static_cast<double>(target) * 0.1 + 3) << target;
  }
}

// The walk reports its progress as it goes: the continuous segment fills
// the first half step by step, the three clicks the second.
TEST(SimulatedSurvey, ReportsProgressAndGivesTheSameSurveyAsASilentWalk) {
  const Site site = smallSite();
  corvanta::testing::RecordingSink sink;
  Job job(sink);
  auto walked = simulateSurvey(site, SimulationOptions{}, job);
  ASSERT_TRUE(walked.ok());
  EXPECT_EQ(walked.value(), simulateSurvey(site, SimulationOptions{}));
  EXPECT_TRUE(sink.fractionsInOrder());
  EXPECT_GE(sink.fractionsBetween(0.0, 0.5), 10u);
  EXPECT_EQ(sink.fractionsBetween(0.5, 1.0), 2u);  // after the first and second click
  // Each segment is named as it starts.
  EXPECT_EQ(sink.texts, (std::vector<std::string>{"Walking segment 1 of 2...", "Walking segment 2 of 2..."}));
  EXPECT_DOUBLE_EQ(sink.lastFraction(), 1.0);
}

TEST(SimulatedSurvey, StopsWhenCancelled) {
  const Site site = smallSite();
  for (const double past : {0.0, 0.5}) {
    corvanta::testing::RecordingSink sink;
    sink.cancelPastFraction = past;
    Job job(sink);
    const auto walked = simulateSurvey(site, SimulationOptions{}, job);
    ASSERT_FALSE(walked.ok()) << past;
    EXPECT_EQ(walked.error().kind, StatusKind::Cancelled);
    EXPECT_EQ(walked.error().message, "Operation canceled.");
    EXPECT_LT(sink.lastFraction(), 1.0) << past;
  }
}

// The walk's virtual clock can be paced against the real one: the survey
// is the same, and it takes at least the walk's time over the scale.
TEST(SimulatedSurvey, PacedWalkGivesTheSameSurveyNoSoonerThanItsPace) {
  const Site site = smallSite();
  SimulationOptions paced;
  paced.timeScale = 400.0;
  std::chrono::milliseconds walkTime{0};
  SurveyDocument document(LengthUnit::Metres, std::tm{});
  document.setJournaled(false);
  prepareSimulatedSurvey(site, paced, document.survey());
  Job silent;
  const auto started = std::chrono::steady_clock::now();
  const Status status = recordSimulatedWalk(site, paced, document, silent,
                                            [&](const SimulationTick& tick) { walkTime = tick.walkTime; });
  const auto elapsed = std::chrono::steady_clock::now() - started;
  ASSERT_TRUE(status.ok()) << status.message;
  EXPECT_EQ(document.survey(), simulateSurvey(site, SimulationOptions{}));
  EXPECT_GE(elapsed, walkTime / 400);
}

// One tick per second of the walk's clock, with what has been recorded so far.
TEST(SimulatedSurvey, TicksOncePerWalkSecond) {
  const Site site = smallSite();
  std::vector<SimulationTick> ticks;
  SurveyDocument document(LengthUnit::Metres, std::tm{});
  document.setJournaled(false);
  prepareSimulatedSurvey(site, SimulationOptions{}, document.survey());
  Job silent;
  ASSERT_TRUE(recordSimulatedWalk(site, SimulationOptions{}, document, silent,
                                  [&](const SimulationTick& tick) { ticks.push_back(tick); })
                  .ok());
  // The continuous walk alone is 34 m at 0.83 m/s of the walk's clock.
  ASSERT_GT(ticks.size(), 40u);
  std::size_t points = 0;
  for (const DataPoint& point : document.survey().points) points += point.isData();
  for (std::size_t i = 0; i < ticks.size(); ++i) {
    EXPECT_EQ(ticks[i].walkTime, std::chrono::seconds(i + 1));
    if (i > 0) {
      EXPECT_GE(ticks[i].dataPoints, ticks[i - 1].dataPoints);
    }
    EXPECT_LE(ticks[i].dataPoints, points);
  }
  EXPECT_GT(ticks.back().dataPoints, 60u);
  EXPECT_EQ(ticks.back().accessPoints, 3u);
  ASSERT_TRUE(ticks.back().last.has_value());
  EXPECT_TRUE(ticks.back().last->hasData);
  EXPECT_LT(ticks.back().last->signalDbm, 0);
}

// A walk recorded into a document that journals: the journal beside the
// planned file holds the whole walk (Stop wrote it out), and saving removes it.
TEST(SimulatedSurvey, JournalBesideThePlannedFileHoldsTheWalk) {
  const Site site = smallSite();
  corvanta::testing::TemporaryFolder folder;
  const std::string output = folder / "walk.cvs";
  SurveyDocument document(LengthUnit::Metres, std::tm{});
  document.setPlannedPath(output);
  prepareSimulatedSurvey(site, SimulationOptions{}, document.survey());
  Job silent;
  ASSERT_TRUE(recordSimulatedWalk(site, SimulationOptions{}, document, silent).ok());
  ASSERT_EQ(document.journalPath(), recoveryJournalPathFor(output));
  ASSERT_FALSE(document.journalError()) << *document.journalError();

  const auto recovered = recoverJournal(document.journalPath());
  ASSERT_TRUE(recovered.ok()) << recovered.error();
  EXPECT_FALSE(recovered.value().tornTailDropped);
  EXPECT_EQ(recovered.value().survey.points, document.survey().points);
  EXPECT_EQ(recovered.value().survey.accessPoints, document.survey().accessPoints);

  ASSERT_FALSE(document.saveAs(output));
  EXPECT_FALSE(std::filesystem::exists(recoveryJournalPathFor(output)));
  EXPECT_TRUE(std::filesystem::exists(output));
}

// A cancel stops the walk as Stop would: the document keeps what was
// recorded, its last segment closed, and the finished segments are those of
// the whole walk.
TEST(SimulatedSurvey, CancelKeepsWhatWasRecorded) {
  const Site site = smallSite();
  const Survey whole = simulateSurvey(site, SimulationOptions{});
  corvanta::testing::RecordingSink sink;
  sink.cancelPastFraction = 0.6;   // during the point-by-point clicks
  Job job(sink);
  SurveyDocument document(LengthUnit::Metres, std::tm{});
  document.setJournaled(false);
  prepareSimulatedSurvey(site, SimulationOptions{}, document.survey());
  const Status status = recordSimulatedWalk(site, SimulationOptions{}, document, job);
  EXPECT_EQ(status.kind, StatusKind::Cancelled);
  const auto& points = document.survey().points;
  ASSERT_FALSE(points.empty());
  EXPECT_EQ(points.back().kind, PointKind::SegmentEnd);
  ASSERT_LT(points.size(), whole.points.size());
  EXPECT_TRUE(std::equal(points.begin(), points.end(), whole.points.begin()));
}

// Cancelled in the middle of a continuous leg, the surveyor clicks where
// they stand before Stop, so the leg walked so far keeps its points, spread
// from the start to that place.
TEST(SimulatedSurvey, CancelMidLegKeepsTheLegWalkedSoFar) {
  const Site site = smallSite();
  corvanta::testing::RecordingSink sink;
  sink.cancelPastFraction = 0.2;   // some 14 m along the first 26 m leg
  Job job(sink);
  SurveyDocument document(LengthUnit::Metres, std::tm{});
  document.setJournaled(false);
  prepareSimulatedSurvey(site, SimulationOptions{}, document.survey());
  EXPECT_EQ(recordSimulatedWalk(site, SimulationOptions{}, document, job).kind, StatusKind::Cancelled);
  const auto& points = document.survey().points;
  ASSERT_GT(points.size(), 20u);
  EXPECT_EQ(points.back().kind, PointKind::SegmentEnd);
  const WorldMm start = toWorld(site, {2, 10});
  const WorldMm turn = toWorld(site, {28, 10});
  std::int32_t previousX = start.x;
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    ASSERT_TRUE(points[i].isData()) << i;
    EXPECT_EQ(points[i].position.y, start.y) << i;
    EXPECT_GE(points[i].position.x, previousX) << i;
    previousX = points[i].position.x;
  }
  EXPECT_LT(previousX, turn.x);
  EXPECT_GT(previousX, start.x + 10000);
}

// The site's access point a survey's access-point number stands for.
const SiteAccessPoint& siteAccessPoint(const Site& site, const Survey& survey, std::int32_t number) {
  const std::string& key = survey.accessPoints.at(static_cast<std::size_t>(number)).key;
  for (const SiteAccessPoint& accessPoint : site.accessPoints) {
    if (accessPointKey(accessPoint.bssid, accessPoint.channel) == key) return accessPoint;
  }
  ADD_FAILURE() << "no access point " << key;
  return site.accessPoints.front();
}

// The rate of every point is the one its recorded SNR supports, with the
// noise taken from the sweeps or from the adapter.
void expectRatesFollowTheRecordedSnr(const Site& site, const Survey& survey) {
  std::size_t checked = 0;
  for (const DataPoint& point : survey.points) {
    if (!point.hasWifi()) continue;
    const SiteAccessPoint& accessPoint = siteAccessPoint(site, survey, point.associatedAp);
    const double snr = point.signalDbm - point.noiseDbm;
    const RateStep step = rateForSnr(accessPoint.radio, site.client.streams, snr);
    ASSERT_EQ(point.rateMbps, toMbps(step.rate100kbps)) << "point " << point.id << " at SNR " << snr;
    EXPECT_TRUE(snr >= step.minimumSnrDb || step.mcs == 0) << "point " << point.id;
    ++checked;
  }
  EXPECT_GT(checked, 20u);
}

TEST(SimulatedSurvey, RateIsNeverAboveWhatTheRecordedSnrSupports) {
  Site site = smallSite();
  site.accessPoints[0].radio = {PhyStandard::Ht, 20, 2, true};
  site.accessPoints[1].radio = {PhyStandard::Vht, 80, 2, true};
  site.accessPoints[0].utilisation = 0.5;   // a busy channel: the sweeps' noise is well above the adapter's
  for (const bool spectrum : {false, true}) {
    SimulationOptions options;
    options.spectrum = spectrum;
    SCOPED_TRACE(spectrum ? "with sweeps" : "adapter noise");
    expectRatesFollowTheRecordedSnr(site, simulateSurvey(site, options));
  }
}

TEST(SimulatedSurvey, QuietChannelRecordsTheNoiseFloorAndABusyOneMore) {
  Site site = smallSite();
  site.environment.noiseFloorDbm = -93.0;
  for (SiteAccessPoint& accessPoint : site.accessPoints) accessPoint.utilisation = 0.0;
  SimulationOptions options;
  options.spectrum = true;
  const Survey quiet = simulateSurvey(site, options);
  std::size_t points = 0;
  for (const DataPoint& point : quiet.points) {
    if (!point.hasWifi()) continue;
    EXPECT_NEAR(point.noiseDbm, -93, 2) << "point " << point.id;
    for (const ApReading& reading : point.readings) EXPECT_NEAR(reading.noiseDbm, -93, 2) << "point " << point.id;
    ++points;
  }
  EXPECT_GT(points, 50u);

  // The same walk with the channel-1 cell busy: near it the recorded noise
  // rises with its traffic, and the SNR falls short of the signal over the floor.
  site.accessPoints[0].utilisation = 0.3;
  const Survey busy = simulateSurvey(site, options);
  int raised = 0;
  for (const DataPoint& point : busy.points) {
    if (!point.hasWifi() || point.channel != 1 || point.signalDbm < -50) continue;
    EXPECT_GT(point.noiseDbm, -93 + 3) << "point " << point.id;
    ++raised;
  }
  EXPECT_GT(raised, 5);
}

TEST(SimulatedSurvey, ExampleOfficeLooksLikeARealSurvey) {
  const auto site = readSiteFile(CORVANTA_EXAMPLES_DIR "/office/site.json");
  ASSERT_TRUE(site.ok()) << site.error();
  SimulationOptions options;
  options.spectrum = true;
  const Survey survey = simulateSurvey(site.value(), options);
  expectRatesFollowTheRecordedSnr(site.value(), survey);
  std::vector<int> snrs;
  int collisions = 0;
  for (const DataPoint& point : survey.points) {
    if (!point.hasWifi()) continue;
    snrs.push_back(point.signalDbm - point.noiseDbm);
    collisions += point.collisions;
  }
  ASSERT_GT(snrs.size(), 1000u);
  std::sort(snrs.begin(), snrs.end());
  // From weak corners to right under the access points, not a flat band.
  EXPECT_LE(snrs[snrs.size() / 100], 20);
  EXPECT_GE(snrs[snrs.size() * 99 / 100], 50);
  EXPECT_GT(collisions, 0) << "cells share channels with the neighbours";
}

}  // namespace
}  // namespace corvanta::sim
