#pragma once

// A ByteTransport whose line rate can change while it stays open. Device
// protocols that move the line to another rate mid-session (the navigation
// unit goes from 9600 to 38400 baud) are written against this, so they are
// tested with a scripted link as well as a real serial port.

#include "devices/transport/byte_transport.h"

namespace corvanta {

class SerialLink : public ByteTransport {
 public:
  // Sets the line to `baudRate` at once, without closing the port; bytes
  // still queued for output may go out at either rate. Ok, or Failed (or
  // Closed) with lastError() saying why; on failure the rate is unchanged.
  virtual TransportStatus setBaudRate(int baudRate) = 0;
  // The rate the port was opened with or last set to.
  virtual int baudRate() const = 0;
};

}  // namespace corvanta
