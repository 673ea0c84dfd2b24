#pragma once

// Which GPS receiver the survey reads, and opening it: a receiver on a
// serial port sending NMEA sentences, a Garmin receiver on USB speaking
// Garmin's own packets, or any receiver that gpsd already serves (gpsd owns
// the device then, so it cannot be opened as a serial port too).

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "devices/gps/gps_link.h"
#include "devices/gps/gps_link_clock.h"
#include "devices/transport/byte_transport.h"

namespace corvanta {

class GpsTrace;

enum class GpsSourceKind { Serial, Garmin, Gpsd };

// "serial", "garmin", "gpsd" (the words the settings and the command line use).
std::string_view gpsSourceKindName(GpsSourceKind kind);
std::optional<GpsSourceKind> gpsSourceKindFromName(std::string_view name);

struct GpsSourceSettings {
  static constexpr const char* kDefaultSerialPort = "/dev/ttyUSB0";
  static constexpr int kDefaultBaudRate = 4800;
  static constexpr const char* kDefaultGpsdHost = "localhost";
  static constexpr int kDefaultGpsdPort = 2947;

  GpsSourceKind kind = GpsSourceKind::Serial;
  std::string serialPort = kDefaultSerialPort;   // a device path
  int baudRate = kDefaultBaudRate;               // one of SerialPort::kBaudRates
  std::string gpsdHost = kDefaultGpsdHost;
  int gpsdPort = kDefaultGpsdPort;
};

// The receiver the settings name, for messages: the serial port's path,
// "the Garmin USB receiver" or "gpsd at HOST:PORT".
std::string gpsSourceDescription(const GpsSourceSettings& settings);

struct GpsOpenResult {
  TransportStatus status = TransportStatus::Failed;
  // One line for the user when status is not Ok: names the device (or the
  // gpsd address) and, for PermissionDenied, how to get access.
  std::string message;
  std::unique_ptr<GpsLink> link;   // set only when status is Ok; not yet connected
};

// Opens the receiver the settings name. `trace` (may be null) must outlive
// the link, which keeps time and pauses with `clock`.
GpsOpenResult openGpsLink(const GpsSourceSettings& settings, GpsTrace* trace,
                          GpsLinkClock clock = GpsLinkClock::system());

}  // namespace corvanta
