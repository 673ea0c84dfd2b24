#include "devices/gps/gps_source.h"

#include <array>
#include <utility>

#include "devices/gps/garmin_link.h"
#include "devices/gps/gpsd_link.h"
#include "devices/gps/nmea_link.h"
#include "devices/transport/serial_port.h"

namespace corvanta {
namespace {

constexpr std::array<std::pair<GpsSourceKind, std::string_view>, 3> kKindNames{{
    {GpsSourceKind::Serial, "serial"},
    {GpsSourceKind::Garmin, "garmin"},
    {GpsSourceKind::Gpsd, "gpsd"},
}};

// An NMEA receiver on a serial port: the link owns the port it reads.
class SerialNmeaLink final : public GpsLink {
 public:
  SerialNmeaLink(std::unique_ptr<SerialPort> port, GpsTrace* trace, GpsLinkClock clock)
      : port_(std::move(port)), link_(*port_, trace, std::move(clock)) {}

  bool connect() override { return link_.connect(); }
  int readFix(bool first, GpsFix& fix) override { return link_.readFix(first, fix); }
  std::string lastError() const override {
    // The port's own errors name it already.
    return link_.fellSilent() ? port_->path() + ": " + link_.lastError() : link_.lastError();
  }

 private:
  std::unique_ptr<SerialPort> port_;
  NmeaLink link_;
};

GpsOpenResult openSerial(const GpsSourceSettings& settings, GpsTrace* trace, GpsLinkClock clock) {
  if (!SerialPort::isSupportedBaudRate(settings.baudRate)) {
    return {TransportStatus::Failed,
            settings.serialPort + ": " + std::to_string(settings.baudRate) + " baud is not a rate GPS receivers use", {}};
  }
  SerialOpenResult opened = SerialPort::open(settings.serialPort, settings.baudRate);
  if (opened.status != TransportStatus::Ok) return {opened.status, std::move(opened.message), {}};
  return {TransportStatus::Ok, {}, std::make_unique<SerialNmeaLink>(std::move(opened.port), trace, std::move(clock))};
}

}  // namespace

std::string_view gpsSourceKindName(GpsSourceKind kind) {
  for (const auto& [value, name] : kKindNames) {
    if (value == kind) return name;
  }
  return "serial";
}

std::optional<GpsSourceKind> gpsSourceKindFromName(std::string_view name) {
  for (const auto& [value, known] : kKindNames) {
    if (known == name) return value;
  }
  return std::nullopt;
}

std::string gpsSourceDescription(const GpsSourceSettings& settings) {
  switch (settings.kind) {
    case GpsSourceKind::Serial: return settings.serialPort;
    case GpsSourceKind::Garmin: return "the Garmin USB receiver";
    case GpsSourceKind::Gpsd: break;
  }
  const bool ipv6 = settings.gpsdHost.find(':') != std::string::npos;
  return "gpsd at " + (ipv6 ? "[" + settings.gpsdHost + "]" : settings.gpsdHost) + ":" + std::to_string(settings.gpsdPort);
}

GpsOpenResult openGpsLink(const GpsSourceSettings& settings, GpsTrace* trace, GpsLinkClock clock) {
  switch (settings.kind) {
    case GpsSourceKind::Serial: return openSerial(settings, trace, std::move(clock));
    case GpsSourceKind::Garmin: {
      GarminOpenResult opened = GarminLink::openUsb(trace, 0, std::move(clock));
      return {opened.status, std::move(opened.message), std::move(opened.link)};
    }
    case GpsSourceKind::Gpsd: {
      GpsdOpenResult opened = GpsdLink::open(settings.gpsdHost, settings.gpsdPort, trace, std::move(clock));
      if (!opened.link) return {TransportStatus::Failed, std::move(opened.message), {}};
      return {TransportStatus::Ok, {}, std::move(opened.link)};
    }
  }
  return {TransportStatus::Failed, "unknown GPS source", {}};
}

}  // namespace corvanta
