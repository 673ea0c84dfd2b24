#pragma once

// The Garmin USB GPS link: a Garmin receiver on USB speaking Garmin's
// device protocol. Connecting starts a USB session and asks the receiver
// for position, velocity and time records, which it then sends once a
// second; reading collects the records that came since the last read and
// passes the best position through the fix filter.
//
// With the GPS trace on, every packet read (the session handshake's too)
// writes "PktType: <type>, PktID: <id>", every position record
// "fix: <fix type>, eph: <metres>, lat: <degrees>, lon: <degrees>" (six
// decimals), and a read that found no position "Timeout", one line each.
//
// Not thread-safe: the acquisition worker uses a link on its thread.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/length_unit.h"
#include "devices/gps/garmin_usb_transport.h"
#include "devices/gps/gps_fix.h"
#include "devices/gps/gps_fix_filter.h"
#include "devices/gps/gps_link.h"
#include "devices/gps/gps_link_clock.h"

namespace corvanta {

class GarminLink;
class GpsTrace;

struct GarminOpenResult {
  TransportStatus status = TransportStatus::Failed;
  // For the user when status is not Ok (see usbOpenMessage).
  std::string message;
  std::unique_ptr<GarminLink> link;  // set only when status is Ok
};

class GarminLink final : public GpsLink {
 public:
  // Garmin's USB receivers.
  static constexpr std::uint16_t kUsbVendorId = 0x091E;
  static constexpr std::uint16_t kUsbProductId = 0x0003;

  static constexpr int kConnectAttempts = 5;
  static constexpr std::chrono::milliseconds kConnectRetryPause{500};
  // Packets read after Start Session while waiting for Session Started.
  static constexpr int kSessionStartPackets = 40;
  // A receiver that answers neither with Session Started nor at all must
  // not hold the connect for 40 packet time-outs (20 s): the wait for the
  // session ends after this long.
  static constexpr std::chrono::milliseconds kSessionStartLimit{5000};
  // The wait for each packet, and for each write.
  static constexpr std::chrono::milliseconds kPacketTimeout{500};
  // A receiver that never pauses (or streams other packets) must not keep
  // a read going for ever: a read stops after this long.
  static constexpr std::chrono::milliseconds kReadLimit{1000};

  // Opens the `index`-th Garmin USB receiver attached (vendor 0x091E,
  // product 0x0003); `trace` (may be null) must outlive the link. Does not
  // connect.
  static GarminOpenResult openUsb(GpsTrace* trace, int index = 0, GpsLinkClock clock = GpsLinkClock::system());

  // `trace` (may be null) must outlive the link.
  GarminLink(std::unique_ptr<GarminUsbTransport> transport, GpsTrace* trace,
             GpsLinkClock clock = GpsLinkClock::system());

  // Starts afresh (the accuracy ring), starts a USB session (Start Session,
  // then up to 40 packets until Session Started), asks for position
  // records, and waits for a first fix with a position: up to
  // kConnectAttempts reads with kConnectRetryPause after each that gave
  // nothing. False when the session did not start, no fix came, the device
  // failed, or the clock says the caller has given up.
  bool connect() override;

  // Reads the packets that come until the receiver pauses (a packet
  // time-out) or kReadLimit has passed. Of the position records among them
  // that hold a position, the one with the smallest eph (the later one of
  // equals) is the candidate; it goes through the fix filter.
  // 1: a new fix passed the filter and is in `fix`; 0: nothing new; -1: the
  // device failed (lastError() says how). `fix` is left alone unless 1 is
  // returned. `first` is accepted for symmetry with the NMEA link: reading
  // until the receiver pauses already skips what queued up.
  int readFix(bool first, GpsFix& fix) override;

  // What the last position record of the last readFix said; nothing when
  // that read saw none.
  std::optional<GpsReceiverStatus> receiverStatus() const override { return lastStatus_; }

  std::string lastError() const override { return transport_->lastError(); }

 private:
  bool startSession();

  std::unique_ptr<GarminUsbTransport> transport_;
  GpsTrace* trace_;
  GpsLinkClock clock_;
  GpsFixFilter filter_;
  std::optional<GpsReceiverStatus> lastStatus_;
};

}  // namespace corvanta
