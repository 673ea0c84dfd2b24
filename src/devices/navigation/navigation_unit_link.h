#pragma once

// The dead-reckoning navigation unit on a serial port: it counts the
// surveyor's steps, knows the stride length and its compass heading, and
// streams its displacement from where it started counting.
//
// The link opens its own port (through an opener, so tests put a scripted
// unit or a pseudo-terminal behind it), finds the unit's rate (9600 baud
// at power-up, 38400 once a session moved it there; the rate found is kept
// for the life of the link), identifies and starts it, orients and
// calibrates it, and reads its position frames. Every exchange is a
// request of up to three tries (NavFrameChannel), so no call hangs on a
// silent unit.
//
// Commands (answer lengths: navAnswerLengthFits):
//   D            identification text, must contain "Point Research"
//   C            capability: 16-bit version at 0, flags at 4 (bit 0x200)
//   ^ 0          sent at connection when flag 0x200 is clear
//   G 3          move the unit to 38400 baud; the answer echoes 3
//   V            start (no data) or calibrate (5 zero bytes)
//   P m s s r r  configure: mode m, stride s in mm, heading offset r
//   I            raw heading at answer offset 2
//   W            streamed: 32-bit y at 1, 32-bit x at 5, raw heading at 19
// A raw heading is 0..65535 for a full turn.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "devices/navigation/nav_frame_channel.h"
#include "devices/transport/serial_link.h"

namespace corvanta {

// A position frame: the displacement from where the unit started counting
// (world units) and its heading.
struct NavPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint16_t rawHeading = 0;

  bool operator==(const NavPosition&) const = default;
};

// The outcome of orienting the unit.
struct NavOrientation {
  std::uint16_t reference = 0;  // the new heading reference (raw)
  // The new reference minus the old one, in tenths of a degree (-3599..3599).
  int changeTenthsOfDegree = 0;
};

// The change from `oldReference` to `newReference` in tenths of a degree:
// (new - old) * 3600 / 65536, truncated toward zero.
int navHeadingChangeTenthsOfDegree(std::uint16_t oldReference, std::uint16_t newReference);

struct SerialLinkOpenResult {
  std::unique_ptr<SerialLink> link;  // null when the port did not open
  std::string message;               // why not, for the user
};
// Opens `path` at `baudRate` (8 data bits, no parity, one stop bit, no flow
// control, DTR and RTS off).
using SerialLinkOpener = std::function<SerialLinkOpenResult(const std::string& path, int baudRate)>;
// The opener for real ports (SerialPort).
SerialLinkOpener serialPortOpener();

// Asks the surveyor whether to try the unit again: true for Retry, false
// for Cancel.
using NavRetryPrompt = std::function<bool()>;

// Used on one thread (the acquisition worker's).
class NavigationUnitLink {
 public:
  static constexpr int kSlowBaudRate = 9600;   // the unit's rate at power-up
  static constexpr int kFastBaudRate = 38400;  // the rate a session moves it to
  static constexpr std::chrono::milliseconds kPositionTimeout{250};
  // Orientation: up to this many heading readings; three readings within
  // kStableHeadingDifference of the one before end it early.
  static constexpr int kOrientReadings = 10;
  static constexpr int kStableReadingsNeeded = 3;
  static constexpr int kStableHeadingDifference = 546;  // 3 degrees, raw
  static constexpr std::uint8_t kModeTrack = 3;
  static constexpr std::uint8_t kModeOrient = 2;

  NavigationUnitLink(std::string portPath, SerialLinkOpener opener,
                     NavigationUnitClock clock = NavigationUnitClock::system());
  ~NavigationUnitLink();
  NavigationUnitLink(const NavigationUnitLink&) = delete;
  NavigationUnitLink& operator=(const NavigationUnitLink&) = delete;

  bool isOpen() const { return port_ != nullptr; }

  // Whether a navigation unit answers: opens the port, identifies the unit
  // (without starting it) and closes the port again. At 9600 baud a silent
  // port is not tried at 38400. With the port already open the check runs
  // over it at its rate and leaves it open.
  bool checkPresence();

  // Opens the port at the rate found so far and connects: identifies the
  // unit (trying the other rate when it is silent), moves it to 38400 baud,
  // starts it and configures it with `strideLengthMm` (clamped to
  // 0..65535) and `headingReference`. Returns the unit's current raw
  // heading, or none when any of that failed; the port is then closed.
  std::optional<std::uint16_t> open(std::int32_t strideLengthMm, std::uint16_t headingReference);

  // Waits up to kPositionTimeout for a position frame: 1 with `position`
  // set, 0 when none came (or it was damaged), -1 when the link failed or
  // is closed. `position` is left alone unless 1 is returned.
  int readPosition(NavPosition& position);

  // Orients the unit to the top of the map (the surveyor faces it): reads
  // the heading until it is steady (or kOrientReadings times, the last
  // reading then counts), makes it the reference and tells the unit. Each
  // failed request asks `askRetry`; none when the surveyor cancels or the
  // port is closed.
  std::optional<NavOrientation> orient(const NavRetryPrompt& askRetry);

  // Tells the unit the surveyor stands at a known point (V with five zero
  // bytes). Each failed request asks `askRetry`; false when the surveyor
  // cancels or the port is closed.
  bool calibrate(const NavRetryPrompt& askRetry);

  void close();

  // The rate the port is opened with next (or runs at now).
  int baudRate() const { return baudRate_; }
  // The heading reference the unit was last given.
  std::uint16_t headingReference() const { return headingReference_; }
  // What the port or the transport said at the last failure since the
  // port was last opened (why it did not open, an unplugged adapter);
  // empty when nothing failed or the unit merely did not answer.
  const std::string& lastError() const { return lastError_; }

 private:
  bool openPort();
  // Asks the unit who it is and what it can do: D (tried again at the
  // other rate when silent and `mayChangeRate`), C, and ^ for older units.
  bool identify(bool mayChangeRate);
  // Starts an identified unit: moves it to 38400 baud, starts it (V),
  // configures it (P) and returns its raw heading (I).
  std::optional<std::uint16_t> start(std::uint16_t strideLengthMm);
  bool switchBaudRate(int baudRate);
  // Repeats a request, asking after each failure; none when cancelled.
  std::optional<NavFrame> requestWithRetry(char command, std::span<const std::uint8_t> data,
                                           const NavRetryPrompt& askRetry);
  // Notes the transport's error after a Failed status.
  void noteFailure(NavStatus status);

  std::string portPath_;
  SerialLinkOpener opener_;
  NavigationUnitClock clock_;
  int baudRate_ = kSlowBaudRate;
  std::uint16_t headingReference_ = 0;
  std::string lastError_;
  std::unique_ptr<SerialLink> port_;
  std::unique_ptr<NavFrameChannel> channel_;
};

}  // namespace corvanta
