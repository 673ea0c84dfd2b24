#pragma once

// The NMEA 0183 GPS link: a receiver on a serial port sending sentences
// ($GPGGA, $GPRMC, Garmin's $PGRMF) that the link turns into fixes.
//
// Reading a fix: the first read after connecting drains what queued up
// while nobody listened (reads until 50 ms pass without input), so the
// survey does not start with a stale position. Then bytes are read with a
// time-out of 50 ms per byte; the read returns at the first completed
// sentence with a position (the bytes after it stay buffered for the next
// read), 0 when the receiver pauses, -1 when the device fails or has sent
// nothing at all for kSilenceLimit.

#include <chrono>
#include <cstddef>
#include <string>

#include "devices/gps/gps_fix.h"
#include "devices/gps/gps_fix_filter.h"
#include "devices/gps/gps_link.h"
#include "devices/gps/gps_link_clock.h"
#include "devices/gps/nmea_parser.h"
#include "devices/transport/byte_transport.h"

namespace corvanta {

class GpsTrace;

using NmeaLinkClock = GpsLinkClock;

class NmeaLink final : public GpsLink {
 public:
  static constexpr int kConnectAttempts = 5;
  static constexpr std::chrono::milliseconds kConnectRetryPause{500};
  // The drain ends after this long without input.
  static constexpr std::chrono::milliseconds kDrainQuietTime{50};
  static constexpr std::size_t kDrainBlockSize = 1024;
  // The wait for the next byte of a sentence (10 ms per byte plus 40 ms).
  static constexpr std::chrono::milliseconds kByteTimeout{50};
  // A receiver that never pauses (or sends noise without a sentence) must
  // not keep a read going for ever: the drain and a read each stop after
  // this long and the read then returns 0.
  static constexpr std::chrono::milliseconds kReadLimit{1000};
  // A receiver sends its sentences every second or more often. One that
  // sent nothing at all for this long was switched off or cut off behind a
  // port that stays (a built-in serial port, a powered adapter): the read
  // reports the link as failed, as it does for an adapter pulled out, so
  // the surveyor hears of it instead of waiting for positions that never
  // come. Longer than connect() waits for a first fix.
  static constexpr std::chrono::milliseconds kSilenceLimit{3000};

  // `transport` and `trace` (may be null) must outlive the link.
  NmeaLink(ByteTransport& transport, GpsTrace* trace, NmeaLinkClock clock = NmeaLinkClock::system());

  // Starts afresh (accuracy ring, parser, buffered bytes) and waits for a
  // first fix with a position: up to kConnectAttempts reads, the first one
  // draining, with kConnectRetryPause after each that gave nothing. False
  // when none came, the device failed, or the clock says the caller has
  // given up.
  bool connect() override;

  // 1: a new fix passed the fix filter and is in `fix`; 0: nothing new;
  // -1: the device failed (lastError() says how). `fix` is left alone
  // unless 1 is returned.
  int readFix(bool first, GpsFix& fix) override;

  // Sentences and characters the parser rejected since connect().
  std::uint64_t errorCount() const { return reader_.errorCount(); }
  // Whether the last failed read failed because the receiver fell silent
  // (lastError() then says so without naming the device, which the link
  // does not know).
  bool fellSilent() const { return fellSilent_; }
  std::string lastError() const override;

 private:
  // -1 when the device failed, else 0.
  int drainInput(std::chrono::milliseconds deadline);
  // Feeds buffered bytes to the parser; true at a completed fix, with the
  // rest kept buffered.
  bool feedBuffered();

  ByteTransport& transport_;
  GpsTrace* trace_;
  NmeaLinkClock clock_;
  NmeaFixReader reader_;
  GpsFixFilter filter_;
  std::string pending_;
  std::size_t pendingStart_ = 0;
  // When the receiver last sent anything (or the link connected).
  std::chrono::milliseconds lastInput_;
  bool fellSilent_ = false;
};

}  // namespace corvanta
