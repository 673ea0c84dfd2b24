#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "devices/gps/gps_fix.h"

namespace corvanta {

// Asks the surveyor whether to try a device again (the worker sends its
// problem message and waits): true for Retry, false for Cancel.
using RetryPrompt = std::function<bool()>;

// What one read of the GPS link gave.
struct GpsReading {
  // 1 a new fix passed the fix filter, 0 nothing new, -1 the link failed.
  int result = 0;
  GpsFix fix;
  // For the status bar ("GPS Accuracy: ..."); empty when the link has none.
  std::string statusText;
};

// The GPS receiver link as the acquisition worker polls it (a serial NMEA
// receiver, a Garmin USB receiver or gpsd). Used on the worker's thread
// only, but for cancelWaits() and resumeWaits(). A read blocks for about a
// second at most: every read of the device has a time-out.
class GpsReceiver {
 public:
  virtual ~GpsReceiver() = default;

  virtual bool isOpen() const = 0;
  // Opens the link from the user's settings and connects: waits, some
  // seconds at most, for a first fix with a position. False when that
  // fails; the link is then closed.
  virtual bool open() = 0;
  // Called on any thread (the worker's stop()): an open() under way gives
  // up after the read in progress instead of trying again, and every later
  // open() gives up at once, until resumeWaits() (the worker's start()).
  // A receiver whose open() does not wait needs neither.
  virtual void cancelWaits() {}
  virtual void resumeWaits() {}
  // Reads what the receiver sent since the last read. `first` drains old
  // input first; `trace` writes the raw input to the GPS trace file.
  virtual GpsReading read(bool first, bool trace) = 0;
  virtual void close() = 0;
};

// A position frame of the navigation unit: the displacement from where it
// started counting, in world units, and its compass heading.
struct NavigationFrame {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint16_t rawHeading = 0;   // 0..65535 for a full turn
};

// Tenths of a degree (0..3599) of a raw heading of the navigation unit.
inline int rawHeadingTenthsOfDegree(std::uint16_t rawHeading) {
  return static_cast<int>(static_cast<std::uint32_t>(rawHeading) * 3600U / 65536U);
}

// The dead-reckoning navigation unit on a serial port as the acquisition
// worker drives it. Used on the worker's thread only; every exchange with
// the unit has a time-out (a request gives up after three unanswered tries).
class NavigationUnit {
 public:
  virtual ~NavigationUnit() = default;

  virtual bool isOpen() const = 0;
  // Opens the port, asks whether a navigation unit answers, closes the port.
  virtual bool checkPresence() = 0;
  // Opens the port and connects: starts the unit with the stride length and
  // the heading reference. Returns the unit's current raw heading, or none
  // when that failed (the caller closes the port).
  virtual std::optional<std::uint16_t> open(std::int32_t strideLengthMm, std::uint16_t headingReference) = 0;
  // Waits up to 250 ms for a position frame: 1 a frame, 0 none, -1 the link
  // failed.
  virtual int readPosition(NavigationFrame& frame) = 0;
  // Orients the unit to the top of the map (the surveyor faces it): waits
  // for a steady heading and makes it the reference. Returns the new raw
  // heading reference, or none when the surveyor cancelled a retry prompt.
  virtual std::optional<std::uint16_t> orient(const RetryPrompt& askRetry) = 0;
  // Tells the unit the surveyor stands at a known point. False when the
  // surveyor cancelled a retry prompt.
  virtual bool calibrate(const RetryPrompt& askRetry) = 0;
  virtual void close() = 0;
};

}  // namespace corvanta
