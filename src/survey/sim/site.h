#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvanta::sim {

// A simulated site: a floor with walls, access points and interferers, the
// radio environment, the surveyor's client and the walk. Read from a JSON
// file (site_reader.h).
//
// Site coordinates are metres from the map's lower-left corner, x to the
// right, y up. The map image is centred on the world origin, so a site point
// (x, y) is the world point (x * 1000 - width / 2, y * 1000 - height / 2) in
// millimetres (toWorld below).

struct SitePoint {
  double xM = 0.0;
  double yM = 0.0;
  friend bool operator==(const SitePoint&, const SitePoint&) = default;
};

struct SiteMap {
  std::string image;            // path of the floor-plan picture, relative to the site file
  double widthM = 0.0;          // extent of the floor
  double heightM = 0.0;
  double mmPerPixel = 50.0;     // scale of the picture
};

struct GeoReference {
  double latitude = 0.0;        // of the map's centre (the world origin)
  double longitude = 0.0;
};

// A wall material: how much a wall of it weakens a signal crossing it in
// each band, and how thick it is drawn on the floor plan. Heavy materials
// absorb more at 5 GHz; a material without a 5 GHz figure loses the same in
// both bands.
struct Material {
  std::string name;
  double attenuationDb = 0.0;                 // at 2.4 GHz
  double thicknessMm = 100.0;
  std::optional<double> attenuation5GHzDb = std::nullopt;   // at 5 GHz; none: attenuationDb

  double attenuationDbIn(bool band5) const { return band5 ? attenuation5GHzDb.value_or(attenuationDb) : attenuationDb; }
};

struct Wall {
  SitePoint from;
  SitePoint to;
  std::size_t material = 0;     // index into Site::materials
};

// What an access point's radio can send: the generation of 802.11 decides
// the rate tables (wifi_rates.h), the width how much spectrum it occupies.
enum class PhyStandard {
  Legacy,   // 802.11a/g: 6 to 54 Mbit/s
  Ht,       // 802.11n: MCS 0 to 7 per stream, 20 or 40 MHz
  Vht,      // 802.11ac (5 GHz only): MCS 0 to 9 per stream, 20, 40 or 80 MHz
};

struct RadioCapabilities {
  PhyStandard standard = PhyStandard::Ht;
  int widthMhz = 20;               // 20, 40 or 80; wider than 20 only at 5 GHz
  int streams = 1;                 // spatial streams, 1 to 4
  bool shortGuardInterval = false;
  friend bool operator==(const RadioCapabilities&, const RadioCapabilities&) = default;
};

struct SiteAccessPoint {
  std::array<std::uint8_t, 6> bssid{};
  std::string ssid;
  int channel = 0;              // a channel of the channel table (the primary channel)
  double txPowerDbm = 17.0;     // radiated power
  std::int32_t security = 0;    // 0 Clear, 1 WEP, 2 WPA, 3 WPA2, 99 Unknown
  bool infrastructure = true;
  SitePoint position;
  RadioCapabilities radio;
  // Share of the time the access point's cell is on the air (its own frames
  // and its clients'), 0 to 1.
  double utilisation = 0.2;
  // Loss between the access point and the floor the site draws, on top of
  // its walls: a network of the floor above or of the building next door.
  double extraLossDb = 0.0;
};

// A non-Wi-Fi source the spectrum analyzer sees (a microwave oven, a
// cordless phone, a video sender).
struct Interferer {
  std::string name;
  double centreMhz = 2450.0;
  double widthMhz = 20.0;
  double powerDbm = 0.0;        // radiated power
  SitePoint position;
  double dutyCycle = 0.5;       // share of sweeps in which it is on, 0 to 1
};

// Path loss is log-distance from one metre: the loss at 1 m, by default the
// free-space loss at the channel's frequency, plus 10 x exponent dB per
// decade of distance, plus every wall the direct path crosses. Walls are
// counted one by one, so the exponent stays near free space (2).
struct SiteEnvironment {
  double pathLossExponent = 2.0;
  std::optional<double> lossAt1mDb = std::nullopt;   // the same loss at 1 m in both bands instead
  double shadowingDb = 4.0;     // deviation of the spatially correlated shadow fading
  double correlationM = 5.0;    // distance over which the shadowing changes
  double fadingDb = 1.5;        // deviation of the fading of each single sample
  double noiseFloorDbm = -95.0;
};

struct Client {
  std::string ssid;             // the network it associates with
  double roamingHysteresisDb = 6.0;   // how much stronger another AP must be to roam to it
  double antennaGainDbi = 0.0;        // the laptop's antenna, with its losses
  int streams = 2;                    // spatial streams the client can receive, 1 to 4
};

enum class WalkMode { Continuous, PointByPoint };

struct WalkSegment {
  WalkMode mode = WalkMode::Continuous;
  std::vector<SitePoint> clicks;   // continuous: the turns of the walk; point by point: the points
};

struct Walk {
  double speedMps = 1.0;
  double sampleIntervalS = 0.5;
  std::vector<WalkSegment> segments;
};

struct Site {
  std::string name;
  SiteMap map;
  std::optional<GeoReference> geoReference;
  std::vector<Material> materials;
  std::vector<Wall> walls;
  std::vector<SiteAccessPoint> accessPoints;
  std::vector<Interferer> interferers;
  SiteEnvironment environment;
  Client client;
  Walk walk;
};

// World millimetres of a site point.
struct WorldMm {
  std::int32_t x = 0;
  std::int32_t y = 0;
};
WorldMm toWorld(const Site& site, SitePoint point);
// The site point of a world position: where a surveyor whose position a
// device reports in world millimetres stands on the site. The inverse of
// toWorld (up to its rounding to whole millimetres).
SitePoint fromWorld(const Site& site, WorldMm world);

}  // namespace corvanta::sim
