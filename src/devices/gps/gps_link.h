#pragma once

#include <string>

#include "devices/gps/gps_fix.h"

namespace corvanta {

// A connected GPS receiver, whatever carries its fixes (NMEA sentences on a
// serial port, Garmin packets on USB, gpsd). Used on one thread; no call
// blocks for more than about a second, every read of the device has a
// time-out.
class GpsLink {
 public:
  virtual ~GpsLink() = default;

  // Starts afresh (the fix filter's accuracy ring among others) and waits
  // for a first fix with a position. False when none came or the device
  // failed.
  virtual bool connect() = 0;

  // 1: a new fix passed the fix filter and is in `fix`; 0: nothing new;
  // -1: the device failed (lastError() says how). `first` drops what
  // queued up while nobody read. `fix` is left alone unless 1 is returned.
  virtual int readFix(bool first, GpsFix& fix) = 0;

  // What went wrong last, naming the device; empty when nothing did.
  virtual std::string lastError() const = 0;

  // The receiver's own word on its fix after the last read, in metres of
  // estimated horizontal error; negative while it has none to give (NMEA
  // receivers give dilutions of precision instead, never metres).
  virtual double horizontalErrorMetres() const { return -1.0; }
  // True while the receiver says it is still looking for satellites.
  virtual bool acquiring() const { return false; }
};

}  // namespace corvanta
