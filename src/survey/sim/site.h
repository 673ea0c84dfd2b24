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

// A wall material: how much a wall of it weakens a signal crossing it, and
// how thick it is drawn on the floor plan.
struct Material {
  std::string name;
  double attenuationDb = 0.0;
  double thicknessMm = 100.0;
};

struct Wall {
  SitePoint from;
  SitePoint to;
  std::size_t material = 0;     // index into Site::materials
};

struct SiteAccessPoint {
  std::array<std::uint8_t, 6> bssid{};
  std::string ssid;
  int channel = 0;              // a channel of the channel table
  double txPowerDbm = 17.0;     // radiated power
  std::int32_t security = 0;    // 0 Clear, 1 WEP, 2 WPA, 3 WPA2, 99 Unknown
  bool infrastructure = true;
  SitePoint position;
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

struct SiteEnvironment {
  double pathLossExponent = 3.0;
  double lossAt1mDb = 40.0;     // path loss at one metre
  double shadowingDb = 4.0;     // deviation of the spatially correlated shadow fading
  double correlationM = 5.0;    // distance over which the shadowing changes
  double fadingDb = 1.5;        // deviation of the fading of each single sample
  double noiseFloorDbm = -95.0;
};

struct Client {
  std::string ssid;             // the network it associates with
  double roamingHysteresisDb = 6.0;   // how much stronger another AP must be to roam to it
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

}  // namespace corvanta::sim
