#include "survey/sim/survey_walker.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "survey/acquisition/measurement.h"
#include "survey/capture/capture_rules.h"
#include "survey/sim/radio_environment.h"
#include "survey/sim/simulated_link.h"

namespace corvanta::sim {
namespace {

double legLengthM(SitePoint a, SitePoint b) { return std::hypot(b.xM - a.xM, b.yM - a.yM); }

double segmentLengthM(const WalkSegment& segment) {
  double length = 0.0;
  for (std::size_t i = 1; i < segment.clicks.size(); ++i) length += legLengthM(segment.clicks[i - 1], segment.clicks[i]);
  return length;
}

// The simulated adapter and analyzer on the surveyor's laptop.
class SimulatedClient {
 public:
  SimulatedClient(const Site& site, const RadioEnvironment& radio, Survey& survey, bool spectrum)
      : site_(site),
        radio_(radio),
        survey_(survey),
        spectrum_(spectrum),
        apNumbers_(site.accessPoints.size(), -1),
        association_(site) {}

  Measurement measure(SitePoint truePosition, WorldPoint recordedPosition, std::uint64_t sample) {
    Measurement m;
    m.position = recordedPosition;
    const std::vector<RadioEnvironment::Heard> heard = radio_.heard(truePosition, sample);
    if (const std::optional<std::size_t> ap = association_.update(heard)) {
      measureWifi(m, heard, *ap, truePosition, sample);
    }
    if (spectrum_) {
      radio_.sweep(truePosition, sample, heard, m.spectrum24, m.spectrum5);
      m.has24 = m.has5 = true;
      m.spectrumKind = 3;
      m.collected |= kCollectSpectrum;
      m.flags |= kMeasurementSpectrum;
      applySweepNoise(m);
    }
    if (m.collected != 0) m.flags |= kMeasurementData;
    return m;
  }

 private:
  std::int32_t apNumber(std::size_t ap) {
    if (apNumbers_[ap] < 0) {
      const SiteAccessPoint& accessPoint = site_.accessPoints[ap];
      apNumbers_[ap] = survey_.lookupOrAddAccessPoint(accessPoint.bssid, accessPoint.channel, accessPoint.ssid,
                                                      accessPoint.security, accessPoint.infrastructure ? 1 : 0);
    }
    return apNumbers_[ap];
  }

  void measureWifi(Measurement& m, const std::vector<RadioEnvironment::Heard>& heard, std::size_t ap,
                   SitePoint position, std::uint64_t sample) {
    const LinkSample link = linkSample(radio_, heard, ap, position, sample);
    m.collected |= kCollectWifi;
    m.flags |= kMeasurementWifi;
    m.signalDbm = static_cast<std::int16_t>(link.signalDbm);
    m.noiseDbm = static_cast<std::int16_t>(link.noiseDbm);
    m.apNumber = apNumber(ap);
    m.channel = static_cast<std::int16_t>(link.channel);
    m.rateMbps = static_cast<std::int16_t>(link.rateMbps);
    m.rxErrors = static_cast<std::int16_t>(link.rxErrors);
    m.txErrors = static_cast<std::int16_t>(link.txErrors);
    m.collisions = static_cast<std::int16_t>(link.collisions);
    m.multiCollisions = static_cast<std::int16_t>(link.multiCollisions);
    m.rttMs = static_cast<std::int16_t>(link.rttMs);
    for (const auto& entry : heard) {
      if (entry.ap == ap) continue;
      const SiteAccessPoint& other = site_.accessPoints[entry.ap];
      ApReading reading;
      reading.apNumber = apNumber(entry.ap);
      reading.signalDbm = entry.signalDbm;
      reading.noiseDbm = -100;
      reading.channel = static_cast<std::int16_t>(other.channel);
      reading.rateMbps = kSimulatedScanRateMbps;
      m.accessPoints.push_back(reading);
    }
  }

  const Site& site_;
  const RadioEnvironment& radio_;
  Survey& survey_;
  bool spectrum_;
  std::vector<std::int32_t> apNumbers_;   // survey AP number of each site access point, -1 not yet known
  ClientAssociation association_;
};

WorldPoint worldPoint(const Site& site, SitePoint point) {
  const WorldMm world = toWorld(site, point);
  return {world.x, world.y};
}

// A continuous segment: the surveyor clicks at every turn and walks at an
// even speed; the adapter is sampled every `intervalS`.
// Returns false when the job was cancelled (looked for at every sample).
bool walkContinuous(const Site& site, const WalkSegment& segment, double intervalS, SimulatedClient& client,
                    Survey& survey, std::uint64_t& sample, Job& job) {
  const auto& clicks = segment.clicks;
  std::vector<double> clickTimeS(clicks.size(), 0.0);
  for (std::size_t i = 1; i < clicks.size(); ++i) {
    clickTimeS[i] = clickTimeS[i - 1] + legLengthM(clicks[i - 1], clicks[i]) / site.walk.speedMps;
  }
  const double endS = clickTimeS.back();
  // The samples of the walk, shown in at most 100 steps.
  const double samples = intervalS > 0 ? std::ceil(endS / intervalS) : 1.0;
  const auto stride = static_cast<std::uint64_t>(std::max(1.0, std::min(samples, 1.0e15) / 100.0));
  job.setSteps(static_cast<int>(std::clamp(samples / static_cast<double>(stride), 1.0, 100.0)));
  std::optional<std::size_t> lastClickNode;
  WorldPoint recorded = worldPoint(site, clicks.front());
  std::size_t nextClick = 1;
  std::size_t leg = 0;
  for (std::uint64_t step = 0;; ++step) {
    const double timeS = static_cast<double>(step) * intervalS;
    if (timeS >= endS) break;
    if (job.cancelled()) return false;
    if (step > 0 && step % stride == 0) job.step();
    while (nextClick < clicks.size() && clickTimeS[nextClick] <= timeS) {
      const WorldPoint click = worldPoint(site, clicks[nextClick]);
      // A click with too few points since the last one is ignored, and the
      // adapter keeps reporting the older position.
      if (spaceToClick(survey, lastClickNode, click)) recorded = click;
      ++nextClick;
    }
    while (leg + 1 < clicks.size() && clickTimeS[leg + 1] <= timeS) ++leg;
    const double legTime = clickTimeS[leg + 1] - clickTimeS[leg];
    const double share = legTime > 0 ? (timeS - clickTimeS[leg]) / legTime : 0.0;
    const SitePoint position{clicks[leg].xM + share * (clicks[leg + 1].xM - clicks[leg].xM),
                             clicks[leg].yM + share * (clicks[leg + 1].yM - clicks[leg].yM)};
    const Measurement measurement = client.measure(position, recorded, sample++);
    if (measurement.flags & kMeasurementData) appendMeasurementPoint(survey, measurement);
  }
  // The last click ends the walk: it spreads the last leg's points, then Stop.
  for (; nextClick < clicks.size(); ++nextClick) spaceToClick(survey, lastClickNode, worldPoint(site, clicks[nextClick]));
  stopContinuousWalk(survey, lastClickNode);
  job.step(std::numeric_limits<int>::max());
  return true;
}

// A point-by-point segment: two samples at every click, the second merged
// into the first when identical, and the click's own segment end.
// Returns false when the job was cancelled (looked for at every click).
bool walkPointByPoint(const Site& site, const WalkSegment& segment, SimulatedClient& client, Survey& survey,
                      std::uint64_t& sample, Job& job) {
  job.setSteps(static_cast<int>(std::min<std::size_t>(segment.clicks.size(), std::numeric_limits<int>::max())));
  for (const SitePoint& click : segment.clicks) {
    if (job.cancelled()) return false;
    const WorldPoint recorded = worldPoint(site, click);
    for (int take = 0; take < 2; ++take) {
      const Measurement measurement = client.measure(click, recorded, sample++);
      if (!(measurement.flags & kMeasurementData)) continue;
      if (const auto target = findMergeTarget(survey, measurement, false)) {
        ++survey.points[*target].count;
      } else {
        appendMeasurementPoint(survey, measurement);
      }
    }
    survey.closeLastSegment();
    job.step();
  }
  return true;
}

}  // namespace

std::size_t naturalSampleCount(const Site& site) {
  std::size_t count = 0;
  const double stepM = site.walk.speedMps * site.walk.sampleIntervalS;
  for (const WalkSegment& segment : site.walk.segments) {
    if (segment.mode == WalkMode::PointByPoint) {
      count += segment.clicks.size();
    } else if (stepM > 0) {
      count += static_cast<std::size_t>(std::ceil(segmentLengthM(segment) / stepM));
    }
  }
  return count;
}

Survey simulateSurvey(const Site& site, const SimulationOptions& options) {
  Job silent;
  return std::move(simulateSurvey(site, options, silent)).value();
}

Result<Survey, Status> simulateSurvey(const Site& site, const SimulationOptions& options, Job& job) {
  Survey survey;
  survey.properties.name = site.name;
  survey.properties.date = options.date;
  survey.properties.time = options.time;
  survey.properties.notes = "Simulated survey, seed " + std::to_string(options.seed) + ".";
  MapCalibration& calibration = survey.calibration;
  calibration.image = site.map.image;
  calibration.scaleMmPerPixel = static_cast<float>(site.map.mmPerPixel);
  calibration.applyImageSize(static_cast<std::int32_t>(std::lround(site.map.widthM * 1000.0 / site.map.mmPerPixel)),
                             static_cast<std::int32_t>(std::lround(site.map.heightM * 1000.0 / site.map.mmPerPixel)));
  if (site.geoReference) {
    calibration.gpsLatitude = site.geoReference->latitude;
    calibration.gpsLongitude = site.geoReference->longitude;
    calibration.gpsWorldX = 0;
    calibration.gpsWorldY = 0;
  }

  // More points than the walk gives at its own pace: sample more often
  // (fewer: less often); point-by-point clicks give their points either way.
  double intervalS = site.walk.sampleIntervalS;
  if (options.targetPoints > 0) {
    std::size_t clicked = 0;
    for (const WalkSegment& segment : site.walk.segments) {
      if (segment.mode == WalkMode::PointByPoint) clicked += segment.clicks.size();
    }
    const std::size_t walked = naturalSampleCount(site) - clicked;
    if (walked > 0 && options.targetPoints > clicked) {
      intervalS *= static_cast<double>(walked) / static_cast<double>(options.targetPoints - clicked);
    }
  }

  const RadioEnvironment radio(site, options.seed);
  SimulatedClient client(site, radio, survey, options.spectrum);
  std::uint64_t sample = 0;
  job.setSteps(static_cast<int>(std::min<std::size_t>(site.walk.segments.size(), std::numeric_limits<int>::max())));
  const std::size_t segments = site.walk.segments.size();
  for (std::size_t index = 0; index < segments; ++index) {
    const WalkSegment& segment = site.walk.segments[index];
    Job walking = job.part();
    walking.setText("Walking segment " + std::to_string(index + 1) + " of " + std::to_string(segments) + "...");
    const bool walked = segment.mode == WalkMode::Continuous
                            ? walkContinuous(site, segment, intervalS, client, survey, sample, walking)
                            : walkPointByPoint(site, segment, client, survey, sample, walking);
    if (!walked) return Status::cancel();
  }
  // The walk is over: as Stop would, the last segment is closed.
  survey.closeLastSegment();
  return survey;
}

}  // namespace corvanta::sim
