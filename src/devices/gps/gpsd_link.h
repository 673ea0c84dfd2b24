#pragma once

// gpsd as a GPS source: a receiver that gpsd already owns cannot be opened
// as a serial port by anyone else, so the link asks gpsd for its reports
// instead (through libgps, over gpsd's TCP socket, default localhost:2947).
//
// gpsd sends one JSON report per line. The link uses two of them:
//
//   {"class":"SKY","device":"/dev/ttyUSB0","hdop":1.40,"pdop":2.50,...}
//   {"class":"TPV","device":"/dev/ttyUSB0","mode":3,"lat":48.1173,"lon":11.516667,...}
//
// A TPV report with mode 2 (2D) or 3 (3D) and a latitude and longitude is a
// fix. gpsd puts the dilutions of precision in SKY reports, not in TPV, so a
// fix takes its accuracy from the HDOP of the latest SKY report, rounded as
// for an NMEA GGA sentence (trunc(HDOP + 0.5)), and the fix filter compares
// like with like whichever link the fixes came from. The accuracy is unknown
// when no SKY report gave an HDOP in the last kHdopMaxAge, and after a TPV
// report without a fix (the dilution from before it says nothing now).
// Every other report (VERSION, DEVICES, DEVICE, WATCH, GST, ...) is skipped.
//
// GPS trace: every report line gpsd sent goes to the trace as it came (one
// line each, ended by a line feed), and "Timeout\n" after a read whose wait
// ended without a fix or any report, as the serial NMEA link writes it.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "devices/gps/gps_fix.h"
#include "devices/gps/gps_fix_filter.h"
#include "devices/gps/gps_link.h"
#include "devices/gps/nmea_link.h"

namespace corvanta {

class GpsTrace;
class GpsdLink;

// The same clock as the NMEA link's: a monotonic now() for the fix filter
// and the read deadlines, and sleep() for the pauses of connect().
using GpsdLinkClock = NmeaLinkClock;

struct GpsdOpenResult {
  // One line for the user when `link` is null: "cannot reach gpsd at
  // HOST:PORT: REASON".
  std::string message;
  std::unique_ptr<GpsdLink> link;
};

// Not thread-safe: the acquisition worker uses a link on its thread.
class GpsdLink final : public GpsLink {
 public:
  static constexpr const char* kDefaultHost = "localhost";
  static constexpr int kDefaultPort = 2947;

  static constexpr int kConnectAttempts = 5;
  static constexpr std::chrono::milliseconds kConnectRetryPause{500};
  // How long open() waits for gpsd to accept the connection, over all the
  // addresses the host name gives.
  static constexpr std::chrono::milliseconds kOpenTimeout{1000};
  // The first read's drain ends after this long without a report.
  static constexpr std::chrono::milliseconds kDrainQuietTime{50};
  // A read waits this long for the next report before it returns 0. gpsd
  // sends the reports of one receiver cycle together.
  static constexpr std::chrono::milliseconds kReportTimeout{50};
  // A gpsd that streams reports without a fix for ever (SKY, DEVICE, ...)
  // must not keep a read going: the drain and a read each stop after this
  // long and the read then returns 0.
  static constexpr std::chrono::milliseconds kReadLimit{1000};
  // An HDOP older than this no longer gives a fix its accuracy. Receivers
  // send their satellite sentences (and so gpsd its SKY reports) every
  // cycle or every few cycles.
  static constexpr std::chrono::milliseconds kHdopMaxAge{5000};

  // Connects to gpsd at `host` (a name or an address; empty means
  // kDefaultHost) and `port` (1 to 65535). Waits at most kOpenTimeout for
  // gpsd to accept, plus the time the system's resolver takes for a name
  // it must ask a DNS server for (none for an address, "localhost" or a
  // name in /etc/hosts). Sends nothing yet: connect() asks for reports.
  // `trace` (may be null) must outlive the link.
  static GpsdOpenResult open(const std::string& host, int port, GpsTrace* trace,
                             GpsdLinkClock clock = GpsdLinkClock::system());

  ~GpsdLink();
  GpsdLink(const GpsdLink&) = delete;
  GpsdLink& operator=(const GpsdLink&) = delete;

  // Starts afresh (accuracy ring, remembered HDOP), asks gpsd to stream its
  // reports (a WATCH command) and waits for a first fix with a position:
  // up to kConnectAttempts reads, the first one draining, with
  // kConnectRetryPause after each that gave nothing. False when none came,
  // gpsd went away, or the clock says the caller has given up.
  bool connect() override;

  // 1: a new fix passed the fix filter and is in `fix`; 0: nothing new
  // (no report, no report with a fix, or the filter dropped it); -1: gpsd
  // went away (lastError() says how; every later read returns -1 too).
  // `fix` is left alone unless 1 is returned. `first` drains what queued
  // up while nobody read: reports until kDrainQuietTime passes without one.
  // Never takes much longer than kReadLimit.
  int readFix(bool first, GpsFix& fix) override;

  // "HOST:PORT" as given to open() ("[::1]:2947" for an IPv6 address).
  const std::string& address() const { return address_; }
  // Why connect() or readFix() failed; empty before.
  std::string lastError() const override { return lastError_; }

  // gpsd's estimate of the horizontal error of the last fix report, in
  // metres ("eph"); negative when the last position report had no fix or
  // no estimate. Not used for the accuracy: HDOP keeps fixes comparable.
  double horizontalErrorMetres() const { return horizontalErrorMetres_; }
  // True while gpsd's last position report said the receiver has no fix.
  bool acquiring() const { return acquiring_; }
  // For the status bar: no position while acquiring, else eph rounded to
  // whole metres; nothing before a position report or without an estimate.
  std::optional<GpsReceiverStatus> receiverStatus() const override;

 private:
  struct Session;

  GpsdLink(std::unique_ptr<Session> session, std::string address, GpsTrace* trace, GpsdLinkClock clock);

  // Reads the next report, waiting until `waitUntil` for one: 1 a report
  // was read, 0 none came, -1 gpsd went away.
  int nextReport(std::chrono::milliseconds waitUntil);
  // What the report just read says: a fix, or nothing.
  std::optional<GpsFix> takeReport();
  // -1 when gpsd went away, else 0.
  int drain(std::chrono::milliseconds deadline);
  void fail(const std::string& reason);

  std::unique_ptr<Session> session_;
  std::string address_;
  GpsTrace* trace_;
  GpsdLinkClock clock_;
  GpsFixFilter filter_;
  std::optional<double> hdop_;
  std::chrono::milliseconds hdopTime_{0};
  double horizontalErrorMetres_ = -1.0;
  bool acquiring_ = false;
  bool failed_ = false;
  std::string lastError_;
};

}  // namespace corvanta
