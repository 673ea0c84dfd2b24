#include "synthetic_survey.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta::bench {
namespace {

// Draws from a seeded std::mt19937. The engine's sequence is fixed by the
// standard, but the library distributions are not, so values are derived
// from the raw 32-bit output here: the same seed gives the same survey with
// any standard library.
class Dice {
 public:
  explicit Dice(std::uint32_t seed) : engine_(seed) {}

  // Uniform in [lo, hi].
  int between(int lo, int hi) {
    const auto span = static_cast<std::uint64_t>(static_cast<std::int64_t>(hi) - lo + 1);
    return lo + static_cast<int>((std::uint64_t{engine_()} * span) >> 32);
  }
  // True in `percent` of the calls.
  bool chance(int percent) { return between(0, 99) < percent; }
  // Sum of three small uniform draws: a cheap bell curve over [-3, 3].
  int bell3() { return between(-1, 1) + between(-1, 1) + between(-1, 1); }

 private:
  std::mt19937 engine_;
};

// The floor: 80 m by 50 m, centred on the origin, in millimetres.
constexpr int kHalfWidthMm = 40'000;
constexpr int kHalfHeightMm = 25'000;

constexpr std::array<int, 3> kChannels24{1, 6, 11};
constexpr std::array<int, 21> kChannels5{36,  40,  44,  48,  52,  56,  60,  64,  100, 104, 108,
                                         112, 116, 132, 136, 140, 149, 153, 157, 161, 165};
constexpr std::array<std::string_view, 6> kNeighbourSsids{
    "Neighbour, Ltd. Guest", "HP-Print-3F-LaserJet", "lab\\backup", "Caf\xc3\xa9 Rosa", "eduroam",
    "DIRECT-7f-Projector"};

struct Radio {
  std::int32_t apNumber = 0;
  WorldPoint position;
  int channel = 0;
  bool band5 = false;
};

// Lays out the access-point radios (two per physical AP, one per band) and
// enters them in the survey's table. Four fifths of the physical APs hang
// on a grid inside the floor; the rest are the neighbours' and sit outside
// its walls, so they are heard weakly.
std::vector<Radio> placeRadios(Survey& survey, std::size_t radioCount, Dice& dice) {
  const int physicalCount = static_cast<int>((radioCount + 1) / 2);
  const int ownCount = std::max(1, physicalCount * 4 / 5);
  const int columns = 6;
  const int rows = (ownCount + columns - 1) / columns;

  std::vector<Radio> radios;
  radios.reserve(radioCount);
  for (std::size_t index = 0; index < radioCount; ++index) {
    const int physical = static_cast<int>(index / 2);
    const bool band5 = index % 2 == 1;
    const bool own = physical < ownCount;

    WorldPoint where;
    if (own) {
      const int column = physical % columns;
      const int row = physical / columns;
      where.x = -kHalfWidthMm + (2 * column + 1) * kHalfWidthMm / columns + dice.between(-3000, 3000);
      where.y = -kHalfHeightMm + (2 * row + 1) * kHalfHeightMm / rows + dice.between(-3000, 3000);
    } else {
      const int side = physical % 4;
      const int outside = dice.between(5'000, 15'000);
      const int along = dice.between(-kHalfWidthMm, kHalfWidthMm);
      if (side == 0) where = {along, kHalfHeightMm + outside};
      if (side == 1) where = {along, -kHalfHeightMm - outside};
      if (side == 2) where = {kHalfWidthMm + outside, along * kHalfHeightMm / kHalfWidthMm};
      if (side == 3) where = {-kHalfWidthMm - outside, along * kHalfHeightMm / kHalfWidthMm};
    }
    // A radio keeps the physical AP's position; the 5 GHz one is placed
    // with the first radio of the pair.
    if (band5 && !radios.empty()) where = radios.back().position;

    const int channel = band5 ? kChannels5[static_cast<std::size_t>(physical) % kChannels5.size()]
                              : kChannels24[static_cast<std::size_t>(physical) % kChannels24.size()];
    const std::array<std::uint8_t, 6> bssid{
        0x00, 0x24, static_cast<std::uint8_t>(own ? 0x6c : 0x9e), 0x3f,
        static_cast<std::uint8_t>(physical), static_cast<std::uint8_t>(band5 ? 0x10 : 0x00)};

    std::string ssid;
    std::int32_t security = 3;
    std::int32_t infrastructure = 1;
    if (own) {
      const bool guest = physical % 4 == 3;
      ssid = guest ? "Corvanta-Guest" : "Corvanta-Staff";
      security = guest ? 0 : 3;
    } else {
      ssid = kNeighbourSsids[static_cast<std::size_t>(physical - ownCount) % kNeighbourSsids.size()];
      security = dice.between(0, 3);
      if (ssid.starts_with("DIRECT-")) infrastructure = 0;
    }
    const std::int32_t number = survey.lookupOrAddAccessPoint(bssid, channel, ssid, security, infrastructure);
    radios.push_back(Radio{number, where, channel, band5});
  }
  return radios;
}

// Received level of a radio: a log-distance model (-35 dBm at 1 m, exponent
// 3, 6 dB less at 5 GHz) with a few dB of shadowing.
int signalAt(const Radio& radio, WorldPoint at, Dice& dice) {
  const double dx = static_cast<double>(radio.position.x - at.x);
  const double dy = static_cast<double>(radio.position.y - at.y);
  const double metres = std::max(1.0, std::sqrt(dx * dx + dy * dy) / 1000.0);
  const double level = -35.0 - 30.0 * std::log10(metres) - (radio.band5 ? 6.0 : 0.0);
  return std::clamp(static_cast<int>(std::lround(level)) + dice.between(-4, 4), -95, -25);
}

std::int16_t rateFor(int signalDbm) {
  constexpr std::array<std::pair<int, std::int16_t>, 6> kSteps{
      {{-55, 54}, {-62, 48}, {-68, 36}, {-74, 24}, {-80, 11}, {-86, 6}}};
  for (const auto& [threshold, rate] : kSteps) {
    if (signalDbm >= threshold) return rate;
  }
  return 1;
}

// A spectrum sweep: a noise floor around -100 dBm, the occasional bin lost
// to the analyser's floor (-117), now and then a longer dropout, and a hump
// 20 MHz wide for every access point of the band heard above -85 dBm.
SpectrumSweep makeSweep(std::size_t bins, bool band5, const std::vector<ApReading>& readings,
                        const std::vector<Radio>& radios, Dice& dice) {
  SpectrumSweep sweep;
  auto& amplitudes = sweep.amplitudesDbm;
  amplitudes.resize(bins);
  std::vector<int> level(bins);
  for (int& value : level) value = dice.chance(5) ? kSweepFloorDbm : -100 + dice.bell3();
  if (dice.chance(3)) {
    const int length = dice.between(8, 30);
    const int start = dice.between(0, static_cast<int>(bins) - length);
    std::fill_n(level.begin() + start, length, kSweepFloorDbm);
  }

  for (const ApReading& reading : readings) {
    // The table was empty when the radios were entered, so AP number and
    // radio index agree.
    const Radio& radio = radios[static_cast<std::size_t>(reading.apNumber)];
    if (radio.band5 != band5 || reading.signalDbm < -85) continue;
    // Bin 0 is 2400 MHz (2.4 GHz band) or 5160 MHz (5 GHz band).
    const int centre = band5 ? 5 * radio.channel - 160 : 5 * radio.channel + 7;
    const int peak = std::clamp(reading.signalDbm - 8, -95, -40);
    for (int offset = -11; offset <= 11; ++offset) {
      const int bin = centre + offset;
      if (bin < 0 || bin >= static_cast<int>(bins)) continue;
      const int distance = std::abs(offset);
      int value = peak + dice.between(-1, 0);
      if (distance >= 6) value -= 2;
      if (distance > 8) value -= 6 * (distance - 8);
      level[static_cast<std::size_t>(bin)] = std::max(level[static_cast<std::size_t>(bin)], std::min(value, -40));
    }
  }
  for (std::size_t bin = 0; bin < bins; ++bin) {
    const int value = level[bin];
    amplitudes[bin] = static_cast<std::int8_t>(value < -116 ? kSweepFloorDbm : value);
  }
  return sweep;
}

// A surveyor walking the floor: mostly straight on, now and then a turn,
// turning back at the walls, one step of 0.5 to 1.3 m per data point.
class Walker {
 public:
  explicit Walker(Dice& dice) : dice_(dice) { jump(); }

  WorldPoint position() const { return position_; }

  // Starts a new segment somewhere else on the floor.
  void jump() {
    position_ = {dice_.between(-kHalfWidthMm, kHalfWidthMm), dice_.between(-kHalfHeightMm, kHalfHeightMm)};
    heading_ = dice_.between(0, 7);
  }

  void step() {
    const int turn = dice_.between(0, 99);
    if (turn < 6) heading_ += 1;
    else if (turn < 12) heading_ += 7;
    else if (turn < 15) heading_ += 2;
    else if (turn < 18) heading_ += 6;
    heading_ %= 8;
    const int length = dice_.between(500, 1300);
    for (int attempt = 0; attempt < 8; ++attempt) {
      const WorldPoint next{position_.x + kCompass[heading_][0] * length / 1000,
                            position_.y + kCompass[heading_][1] * length / 1000};
      if (std::abs(next.x) <= kHalfWidthMm && std::abs(next.y) <= kHalfHeightMm) {
        position_ = next;
        return;
      }
      heading_ = (heading_ + 3) % 8;   // a wall: turn away from it
    }
  }

 private:
  static constexpr int kCompass[8][2] = {{1000, 0},  {707, 707},   {0, 1000},  {-707, 707},
                                         {-1000, 0}, {-707, -707}, {0, -1000}, {707, -707}};
  Dice& dice_;
  WorldPoint position_;
  int heading_ = 0;
};

}  // namespace

Survey makeSyntheticSurvey(const SyntheticSurveyShape& shape) {
  Dice dice(shape.seed);
  Survey survey;
  survey.properties.name = "Synthetic floor walk";
  survey.properties.company = "Corvanta benchmarks";
  survey.properties.surveyor = "bench";
  survey.properties.date = "2024/06/11";
  survey.properties.time = "09:30";
  survey.properties.building = "B";
  survey.properties.floor = "3";
  survey.properties.notes = "Generated for the file benchmarks.\nDeterministic from its seed.";
  survey.calibration.scaleMmPerPixel = 50.0f;
  survey.calibration.xUpperLeft = -kHalfWidthMm;
  survey.calibration.yUpperLeft = kHalfHeightMm;

  const std::vector<Radio> radios = placeRadios(survey, std::max<std::size_t>(shape.accessPoints, 1), dice);
  const std::size_t readingCount = std::min(shape.readingsPerPoint, radios.size());

  const std::size_t segmentBase = std::max<std::size_t>(shape.meanSegmentLength, 1);
  const int segmentSpread = static_cast<int>(segmentBase / 5);
  auto nextSegmentLength = [&] {
    return static_cast<std::size_t>(static_cast<int>(segmentBase) + dice.between(-segmentSpread, segmentSpread));
  };

  survey.points.reserve(shape.dataPoints + shape.dataPoints / std::max<std::size_t>(segmentBase * 4 / 5, 1) + 2);
  Walker walker(dice);
  std::size_t leftInSegment = nextSegmentLength();
  std::vector<std::pair<int, std::size_t>> heard(radios.size());

  for (std::size_t n = 0; n < shape.dataPoints; ++n) {
    if (leftInSegment == 0) {
      survey.points.push_back(DataPoint::segmentEnd());
      walker.jump();
      leftInSegment = nextSegmentLength();
    } else if (n > 0) {
      walker.step();
    }
    --leftInSegment;

    DataPoint point;
    point.position = walker.position();
    point.id = survey.nextPointId++;
    point.flags = kFlagWifi;

    // The strongest radios, strongest first (ties by AP number).
    for (std::size_t r = 0; r < radios.size(); ++r) heard[r] = {signalAt(radios[r], point.position, dice), r};
    std::partial_sort(heard.begin(), heard.begin() + static_cast<std::ptrdiff_t>(readingCount), heard.end(),
                      [](const auto& a, const auto& b) { return a.first != b.first ? a.first > b.first : a.second < b.second; });

    const int noise = dice.between(-100, -93);
    point.readings.reserve(readingCount);
    for (std::size_t k = 0; k < readingCount; ++k) {
      const Radio& radio = radios[heard[k].second];
      ApReading reading;
      reading.apNumber = radio.apNumber;
      reading.signalDbm = heard[k].first;
      reading.noiseDbm = noise;
      reading.channel = static_cast<std::int16_t>(radio.channel);
      reading.rateMbps = rateFor(reading.signalDbm);
      point.readings.push_back(reading);
    }

    if (!point.readings.empty()) {
      const ApReading& associated = point.readings.front();
      point.signalDbm = static_cast<std::int16_t>(associated.signalDbm);
      point.channel = associated.channel;
      point.rateMbps = associated.rateMbps;
      point.associatedAp = associated.apNumber;
    }
    point.noiseDbm = static_cast<std::int16_t>(noise);
    point.rxErrors = static_cast<std::uint16_t>(dice.chance(80) ? 0 : dice.between(1, 20));
    point.txErrors = static_cast<std::uint16_t>(dice.chance(80) ? 0 : dice.between(1, 20));
    point.collisions = static_cast<std::uint16_t>(dice.chance(95) ? 0 : dice.between(1, 5));
    point.multiCollisions = static_cast<std::uint16_t>(dice.chance(98) ? 0 : dice.between(1, 3));
    point.rttMs = static_cast<std::int16_t>(dice.between(1, 40));
    point.count = dice.chance(90) ? 0 : dice.between(1, 3);

    if (dice.chance(shape.sweep24Percent)) {
      point.sweep24.emplace(makeSweep(kSweepBins24, false, point.readings, radios, dice));
      point.flags |= kFlagSpectrum;
    }
    if (dice.chance(shape.sweep5Percent)) {
      point.sweep5.emplace(makeSweep(kSweepBins5, true, point.readings, radios, dice));
      point.flags |= kFlagSpectrum;
    }
    survey.points.push_back(std::move(point));
  }
  survey.closeLastSegment();
  return survey;
}

}  // namespace corvanta::bench
