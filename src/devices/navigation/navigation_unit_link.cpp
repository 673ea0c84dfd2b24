#include "devices/navigation/navigation_unit_link.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>

#include "devices/transport/serial_port.h"

namespace corvanta {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kUnitIdentification = "Point Research";
constexpr std::uint16_t kCapabilityFlagNewUnit = 0x200;
constexpr std::uint8_t kFastRateCode = 3;
// Before switching the rate, frames still coming at the old one are
// dropped until the unit pauses this long (or gives up after the limit).
constexpr std::chrono::milliseconds kQuietBeforeSwitch{50};
constexpr std::chrono::milliseconds kQuietLimit{1000};
// The unit needs a moment at its new rate before it takes commands.
constexpr std::chrono::milliseconds kPauseAfterSwitch{30};
constexpr std::chrono::milliseconds kPauseBetweenHeadings{50};

bool containsText(const std::vector<std::uint8_t>& data, std::string_view text) {
  return std::search(data.begin(), data.end(), text.begin(), text.end(),
                     [](std::uint8_t byte, char c) { return byte == static_cast<std::uint8_t>(c); }) != data.end();
}

// The configuration P carries: mode, 16-bit stride, 16-bit heading offset
// (the negated reference), little-endian.
std::array<std::uint8_t, 5> configuration(std::uint8_t mode, std::uint16_t stride, std::uint16_t reference) {
  const auto offset = static_cast<std::uint16_t>(0U - reference);
  return {mode, static_cast<std::uint8_t>(stride & 0xFF), static_cast<std::uint8_t>(stride >> 8),
          static_cast<std::uint8_t>(offset & 0xFF), static_cast<std::uint8_t>(offset >> 8)};
}

// The smaller way round between two raw headings (0..32768).
int headingDifference(std::uint16_t a, std::uint16_t b) {
  const int difference = std::abs(static_cast<int>(a) - static_cast<int>(b));
  return std::min(difference, 65536 - difference);
}

}  // namespace

int navHeadingChangeTenthsOfDegree(std::uint16_t oldReference, std::uint16_t newReference) {
  return (static_cast<int>(newReference) - static_cast<int>(oldReference)) * 3600 / 65536;
}

SerialLinkOpener serialPortOpener() {
  return [](const std::string& path, int baudRate) {
    SerialOpenResult opened = SerialPort::open(path, baudRate);
    return SerialLinkOpenResult{std::move(opened.port), std::move(opened.message)};
  };
}

NavigationUnitLink::NavigationUnitLink(std::string portPath, SerialLinkOpener opener, NavigationUnitClock clock)
    : portPath_(std::move(portPath)), opener_(std::move(opener)), clock_(std::move(clock)) {}

NavigationUnitLink::~NavigationUnitLink() = default;

bool NavigationUnitLink::openPort() {
  close();
  lastError_.clear();
  SerialLinkOpenResult opened = opener_ ? opener_(portPath_, baudRate_) : SerialLinkOpenResult{};
  if (!opened.link) {
    lastError_ = opened.message.empty() ? "Cannot open serial device " + portPath_ + "." : opened.message;
    return false;
  }
  port_ = std::move(opened.link);
  channel_ = std::make_unique<NavFrameChannel>(*port_, clock_);
  return true;
}

void NavigationUnitLink::close() {
  channel_.reset();
  port_.reset();
}

void NavigationUnitLink::noteFailure(NavStatus status) {
  if (status == NavStatus::Failed && port_ != nullptr) lastError_ = port_->lastError();
}

bool NavigationUnitLink::switchBaudRate(int baudRate) {
  const TransportStatus status = port_->setBaudRate(baudRate);
  if (status != TransportStatus::Ok) {
    lastError_ = port_->lastError();
    return false;
  }
  baudRate_ = baudRate;
  // Whatever came in at the old rate is noise at the new one.
  channel_->reset();
  return true;
}

bool NavigationUnitLink::checkPresence() {
  // Over a port already in use the check asks the unit at the rate it
  // runs at; a lost answer must not move the port off it.
  if (isOpen()) return identify(false);
  if (!openPort()) return false;
  // At 9600 a silent port is not tried at 38400.
  const bool present = identify(baudRate_ != kSlowBaudRate);
  close();
  return present;
}

std::optional<std::uint16_t> NavigationUnitLink::open(std::int32_t strideLengthMm, std::uint16_t headingReference) {
  headingReference_ = headingReference;
  if (!openPort()) return std::nullopt;
  // The unit takes the stride as 16 bits; a longer one (a calibration
  // over few steps) is sent as the longest it takes, not wrapped round.
  const auto stride = static_cast<std::uint16_t>(std::clamp<std::int32_t>(strideLengthMm, 0, 0xFFFF));
  const std::optional<std::uint16_t> heading = identify(true) ? start(stride) : std::nullopt;
  if (!heading) close();
  return heading;
}

bool NavigationUnitLink::identify(bool mayChangeRate) {
  NavReply identification = channel_->request('D');
  if (identification.status != NavStatus::Ok) {
    noteFailure(identification.status);
    // A unit left at 38400 by an earlier session does not hear 9600 (and
    // a unit switched off and on since does not hear 38400).
    if (identification.status == NavStatus::Failed || !mayChangeRate) return false;
    if (!switchBaudRate(baudRate_ == kFastBaudRate ? kSlowBaudRate : kFastBaudRate)) return false;
    identification = channel_->request('D');
    if (identification.status != NavStatus::Ok) {
      noteFailure(identification.status);
      return false;
    }
  }
  if (!containsText(identification.frame.data, kUnitIdentification)) return false;

  const NavReply capability = channel_->request('C');
  if (capability.status != NavStatus::Ok) {
    noteFailure(capability.status);
    return false;
  }
  // The length table guarantees 12 bytes.
  const std::uint16_t version = navUint16At(capability.frame.data, 0).value_or(0);
  const std::uint16_t flags = navUint16At(capability.frame.data, 4).value_or(0);
  const bool newUnit = (flags & kCapabilityFlagNewUnit) != 0;
  const std::uint16_t lowestVersion = newUnit ? 1 : 2;
  if (version < lowestVersion || version > 8) return false;
  if (!newUnit) {
    const std::array<std::uint8_t, 1> zero{0};
    (void)channel_->request('^', zero);  // older units want it; what they answer does not matter
  }
  return true;
}

std::optional<std::uint16_t> NavigationUnitLink::start(std::uint16_t strideLengthMm) {
  channel_->discardUntilQuiet(kQuietBeforeSwitch, kQuietLimit);
  if (baudRate_ == kSlowBaudRate) {
    const std::array<std::uint8_t, 1> fastRate{kFastRateCode};
    const NavReply switched = channel_->request('G', fastRate);
    // One byte: the length table was checked.
    if (switched.status != NavStatus::Ok || switched.frame.data[0] != kFastRateCode) {
      noteFailure(switched.status);
      return std::nullopt;
    }
    if (!switchBaudRate(kFastBaudRate)) return std::nullopt;
  }
  clock_.sleep(kPauseAfterSwitch);
  const NavReply started = channel_->request('V');
  if (started.status != NavStatus::Ok) {
    noteFailure(started.status);
    return std::nullopt;
  }
  const NavReply configured = channel_->request('P', configuration(kModeTrack, strideLengthMm, headingReference_));
  if (configured.status != NavStatus::Ok) {
    noteFailure(configured.status);
    return std::nullopt;
  }
  const NavReply heading = channel_->request('I');
  if (heading.status != NavStatus::Ok) {
    noteFailure(heading.status);
    return std::nullopt;
  }
  // At least 4 bytes: the length table was checked.
  return navUint16At(heading.frame.data, 2);
}

int NavigationUnitLink::readPosition(NavPosition& position) {
  if (!isOpen()) return -1;
  const NavReply reply = channel_->awaitAnswer('W', kPositionTimeout);
  if (reply.status == NavStatus::Failed) {
    noteFailure(reply.status);
    return -1;
  }
  if (reply.status != NavStatus::Ok) return 0;
  // 25 or 26 bytes: the length table was checked.
  const std::span<const std::uint8_t> data = reply.frame.data;
  position.y = navInt32At(data, 1).value_or(0);
  position.x = navInt32At(data, 5).value_or(0);
  position.rawHeading = navUint16At(data, 19).value_or(0);
  return 1;
}

std::optional<NavFrame> NavigationUnitLink::requestWithRetry(char command, std::span<const std::uint8_t> data,
                                                             const NavRetryPrompt& askRetry) {
  for (;;) {
    if (!isOpen()) return std::nullopt;
    NavReply reply = channel_->request(command, data);
    if (reply.status == NavStatus::Ok) return std::move(reply.frame);
    noteFailure(reply.status);
    if (!askRetry || !askRetry()) return std::nullopt;
  }
}

std::optional<NavOrientation> NavigationUnitLink::orient(const NavRetryPrompt& askRetry) {
  if (!isOpen()) return std::nullopt;
  if (!requestWithRetry('P', configuration(kModeOrient, 0, 0), askRetry)) return std::nullopt;

  clock_.sleep(kPauseBetweenHeadings);
  std::optional<std::uint16_t> previous;
  std::uint16_t heading = 0;
  int stableReadings = 0;
  for (int reading = 0; reading < kOrientReadings && stableReadings < kStableReadingsNeeded; ++reading) {
    clock_.sleep(kPauseBetweenHeadings);
    const std::optional<NavFrame> answer = requestWithRetry('I', {}, askRetry);
    if (!answer) return std::nullopt;
    heading = navUint16At(answer->data, 2).value_or(0);  // at least 4 bytes: the length table
    // The difference is taken the short way round: a surveyor facing
    // north reads 65530 and 10 alternately, 16 apart, not 65520.
    if (previous && headingDifference(heading, *previous) < kStableHeadingDifference) ++stableReadings;
    previous = heading;
  }

  if (!requestWithRetry('P', configuration(kModeOrient, 0, heading), askRetry)) return std::nullopt;
  NavOrientation orientation{heading, navHeadingChangeTenthsOfDegree(headingReference_, heading)};
  headingReference_ = heading;
  return orientation;
}

bool NavigationUnitLink::calibrate(const NavRetryPrompt& askRetry) {
  if (!isOpen()) return false;
  const std::array<std::uint8_t, 5> zeros{};
  return requestWithRetry('V', zeros, askRetry).has_value();
}

}  // namespace corvanta
