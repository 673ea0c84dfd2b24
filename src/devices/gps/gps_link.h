#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "common/length_unit.h"
#include "devices/gps/gps_fix.h"
#include "devices/gps/gps_link_clock.h"

namespace corvanta {

// What a receiver said of its latest fix.
struct GpsReceiverStatus {
  // It has a position.
  bool hasPosition = false;
  // Its estimated horizontal error, metres, rounded as a fix's accuracy.
  std::int32_t accuracyMetres = kUnknownGpsAccuracy;
};

// A connected GPS receiver, whatever carries its fixes (NMEA sentences on a
// serial port, Garmin packets on USB, gpsd). Used on one thread; no call
// blocks for more than about a second, every read of the device has a
// time-out.
class GpsLink {
 public:
  virtual ~GpsLink() = default;

  // Starts afresh (the fix filter's accuracy ring among others) and waits
  // for a first fix with a position. False when none came, the device
  // failed, or the link's clock says the caller has given up.
  virtual bool connect() = 0;

  // 1: a new fix passed the fix filter and is in `fix`; 0: nothing new;
  // -1: the device failed (lastError() says how). `first` drops what
  // queued up while nobody read. `fix` is left alone unless 1 is returned.
  virtual int readFix(bool first, GpsFix& fix) = 0;

  // What went wrong last, naming the device; empty when nothing did.
  virtual std::string lastError() const = 0;

  // What the receiver said of its fix in the last read, for the status
  // bar; nothing from a receiver that says nothing in metres (an NMEA
  // receiver gives dilutions of precision) or when the read saw no report.
  virtual std::optional<GpsReceiverStatus> receiverStatus() const { return std::nullopt; }
};

// The end of every link's connect(): up to `attempts` reads, the first one
// dropping stale input, with `pause` after each that gave nothing, until a
// fix with a position (latitude or longitude not 0) arrives. False when none
// did, a read failed, or the clock says the caller gave up.
bool awaitFirstFix(GpsLink& link, const GpsLinkClock& clock, int attempts, std::chrono::milliseconds pause);

// "GPS: Connecting..." while the receiver has no position, else
// "GPS Accuracy: ±N" and "m" or "ft": the accuracy in metres converted to
// `displayUnit` (feet for Feet, metres for every other unit) and rounded.
std::string gpsStatusText(const GpsReceiverStatus& status, LengthUnit displayUnit);

}  // namespace corvanta
