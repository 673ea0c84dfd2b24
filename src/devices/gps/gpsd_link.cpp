#include "devices/gps/gpsd_link.h"

#include <fcntl.h>
#include <gps.h>
#include <netdb.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

#include "devices/gps/gps_trace.h"

// gps_read() with a buffer for the report text came with API 7 (gpsd 3.18);
// Debian 12 has API 11 (gpsd 3.22).
#if GPSD_API_MAJOR_VERSION < 7
#error "libgps is too old: gpsd 3.18 or later is needed"
#endif

namespace corvanta {
namespace {

using std::chrono::milliseconds;

// libgps (3.22) reads a report line of up to 20480 bytes; a longer line ends
// the connection. The trace gets each report whole up to this length.
constexpr std::size_t kMaxReportLength = 20480;

// gpsd's command to stream JSON reports; what gps_stream(WATCH_ENABLE |
// WATCH_JSON) sends.
constexpr std::string_view kWatchCommand = R"(?WATCH={"enable":true,"json":true};)";

int pollTimeout(milliseconds left) {
  return static_cast<int>(std::clamp<milliseconds::rep>(left.count(), 0, 60'000));
}

std::string addressText(const std::string& host, int port) {
  const bool ipv6 = host.find(':') != std::string::npos;
  return (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

// The accuracy an HDOP gives, rounded as for an NMEA GGA sentence.
std::int32_t roundedHdop(double hdop) {
  const double rounded = std::trunc(hdop + 0.5);
  if (!(rounded < static_cast<double>(kUnknownGpsAccuracy))) return kUnknownGpsAccuracy;
  return static_cast<std::int32_t>(rounded);
}

struct Reached {
  std::string numericHost;  // the address that accepted, empty when none did
  std::string reason;       // why none did
};

// Connects to each address of `host` in turn until one accepts, all within
// `timeout`, and hangs up again. libgps connects with a blocking connect()
// that waits minutes for a host that does not answer; given the address
// that just accepted, it connects at once.
Reached reachGpsd(const std::string& host, const std::string& port, const GpsdLinkClock& clock,
                  milliseconds timeout) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* addresses = nullptr;
  const int lookup = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &addresses);
  if (lookup != 0) {
    return {{}, lookup == EAI_SYSTEM ? std::strerror(errno) : ::gai_strerror(lookup)};
  }
  Reached reached{{}, "no address"};
  const milliseconds deadline = clock.now() + timeout;
  for (const addrinfo* address = addresses; address != nullptr; address = address->ai_next) {
    const int fd = ::socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                            address->ai_protocol);
    if (fd < 0) {
      reached.reason = std::strerror(errno);
      continue;
    }
    int error = 0;
    if (::connect(fd, address->ai_addr, address->ai_addrlen) != 0) error = errno;
    if (error == EINPROGRESS) {
      pollfd writable{fd, POLLOUT, 0};
      int ready = 0;
      do {
        ready = ::poll(&writable, 1, pollTimeout(deadline - clock.now()));
      } while (ready < 0 && errno == EINTR);
      socklen_t size = sizeof error;
      if (ready > 0 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
      if (ready == 0) error = ETIMEDOUT;
      if (ready < 0) error = errno;
    }
    if (error == 0) {
      std::vector<char> numeric(NI_MAXHOST);
      if (::getnameinfo(address->ai_addr, address->ai_addrlen, numeric.data(), static_cast<socklen_t>(numeric.size()),
                        nullptr, 0, NI_NUMERICHOST) == 0) {
        reached.numericHost = numeric.data();
      } else {
        reached.reason = "cannot tell the address that answered";
      }
    } else {
      reached.reason = std::strerror(error);
    }
    ::close(fd);
    if (!reached.numericHost.empty()) break;
  }
  ::freeaddrinfo(addresses);
  return reached;
}

}  // namespace

// libgps's connection: gps_data_t is large (a sky view, a device list, a
// union of rarely used records), so it lives on the heap.
struct GpsdLink::Session {
  gps_data_t data{};
  bool open = false;
  std::vector<char> report = std::vector<char>(kMaxReportLength + 1);

  ~Session() { close(); }
  void close() {
    if (open) ::gps_close(&data);
    open = false;
  }
};

GpsdOpenResult GpsdLink::open(const std::string& host, int port, GpsTrace* trace, GpsdLinkClock clock) {
  const std::string name = host.empty() ? std::string(kDefaultHost) : host;
  const std::string address = addressText(name, port);
  GpsdOpenResult result;
  const auto unreachable = [&](const std::string& reason) {
    result.message = "cannot reach gpsd at " + address + ": " + reason;
    return std::move(result);
  };
  if (port < 1 || port > 65535) return unreachable("the port must be between 1 and 65535");

  const std::string portText = std::to_string(port);
  const Reached reached = reachGpsd(name, portText, clock, kOpenTimeout);
  if (reached.numericHost.empty()) return unreachable(reached.reason);

  auto session = std::make_unique<Session>();
  errno = 0;
  if (::gps_open(reached.numericHost.c_str(), portText.c_str(), &session->data) != 0) {
    // libgps reports its own negative codes through errno.
    const int error = errno;
    return unreachable(error < 0 ? ::gps_errstr(error) : error > 0 ? std::strerror(error) : "libgps failed");
  }
  session->open = true;
  // libgps makes the socket non-blocking but leaves it to programs we start.
  (void)::fcntl(session->data.gps_fd, F_SETFD, FD_CLOEXEC);
  result.link.reset(new GpsdLink(std::move(session), address, trace, std::move(clock)));
  return result;
}

GpsdLink::GpsdLink(std::unique_ptr<Session> session, std::string address, GpsTrace* trace, GpsdLinkClock clock)
    : session_(std::move(session)), address_(std::move(address)), trace_(trace), clock_(std::move(clock)) {}

GpsdLink::~GpsdLink() = default;

void GpsdLink::fail(const std::string& reason) {
  lastError_ = "lost the connection to gpsd at " + address_ + ": " + reason;
  failed_ = true;
  session_->close();
}

bool GpsdLink::connect() {
  filter_.clearAccuracyRing();
  hdop_.reset();
  if (failed_) return false;
  lastError_.clear();
  // Sent by hand rather than with gps_stream(): that writes with write(),
  // and a write to a gpsd that has gone away raises SIGPIPE, which ends the
  // program unless someone ignores it process-wide.
  const ssize_t sent =
      ::send(session_->data.gps_fd, kWatchCommand.data(), kWatchCommand.size(), MSG_NOSIGNAL);
  if (sent != static_cast<ssize_t>(kWatchCommand.size())) {
    fail(sent < 0 ? std::strerror(errno) : "the watch command did not go out");
    return false;
  }
  if (awaitFirstFix(*this, clock_, kConnectAttempts, kConnectRetryPause)) return true;
  if (lastError_.empty()) lastError_ = "gpsd at " + address_ + " reported no position";
  return false;
}

int GpsdLink::nextReport(milliseconds waitUntil) {
  gps_data_t& data = session_->data;
  for (;;) {
    data.set = 0;
    errno = 0;
    const int got = ::gps_read(&data, session_->report.data(), static_cast<int>(session_->report.size()));
    if (got > 0) {
      if (trace_ != nullptr && trace_->enabled()) {
        std::string_view line(session_->report.data());
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        trace_->write(std::string(line) + "\n");
      }
      return 1;
    }
    if (got < 0) {
      const int error = errno;
      int pending = 0;
      if (error != 0) {
        fail(std::strerror(error));
      } else if (::ioctl(data.gps_fd, FIONREAD, &pending) == 0 && pending > 0) {
        fail("a report longer than " + std::to_string(kMaxReportLength) + " bytes");
      } else {
        fail("gpsd closed the connection");
      }
      return -1;
    }
    // No whole line buffered: wait for the socket. gps_waiting() would not
    // do: it answers at once while part of a line is buffered, and a gpsd
    // stalled in mid-line would turn this wait into a busy loop.
    const milliseconds left = waitUntil - clock_.now();
    if (left <= milliseconds::zero()) return 0;
    pollfd readable{data.gps_fd, POLLIN, 0};
    const int ready = ::poll(&readable, 1, pollTimeout(left));
    if (ready == 0) return 0;
    if (ready < 0 && errno != EINTR) {
      fail(std::strerror(errno));
      return -1;
    }
  }
}

std::optional<GpsFix> GpsdLink::takeReport() {
  const gps_data_t& data = session_->data;
  const milliseconds now = clock_.now();
  // A SKY report; one without an HDOP leaves the last one standing (some
  // gpsd versions split satellites and dilutions into separate reports).
  if ((data.set & SATELLITE_SET) != 0 && std::isfinite(data.dop.hdop) && data.dop.hdop > 0.0) {
    hdop_ = data.dop.hdop;
    hdopTime_ = now;
  }
  if ((data.set & MODE_SET) == 0) return std::nullopt;  // not a TPV report
  acquiring_ = data.fix.mode < MODE_2D;
  horizontalErrorMetres_ = !acquiring_ && std::isfinite(data.fix.eph) && data.fix.eph >= 0.0 ? data.fix.eph : -1.0;
  if (acquiring_) {
    hdop_.reset();
    return std::nullopt;
  }
  const double latitude = data.fix.latitude;
  const double longitude = data.fix.longitude;
  if ((data.set & LATLON_SET) == 0 || !std::isfinite(latitude) || !std::isfinite(longitude) ||
      std::abs(latitude) > 90.0 || std::abs(longitude) > 180.0) {
    return std::nullopt;
  }
  GpsFix fix{latitude, longitude, kUnknownGpsAccuracy};
  if (hdop_ && now - hdopTime_ <= kHdopMaxAge) fix.accuracy = roundedHdop(*hdop_);
  return fix;
}

int GpsdLink::drain(milliseconds deadline) {
  for (;;) {
    const milliseconds now = clock_.now();
    if (now >= deadline) return 0;
    const int got = nextReport(std::min(deadline, now + kDrainQuietTime));
    if (got <= 0) return got;
    // A fix that queued up is stale; an HDOP is still the latest known.
    (void)takeReport();
  }
}

int GpsdLink::readFix(bool first, GpsFix& fix) {
  if (failed_) return -1;
  const milliseconds deadline = clock_.now() + kReadLimit;
  if (first && drain(deadline) < 0) return -1;
  for (;;) {
    const milliseconds now = clock_.now();
    if (now >= deadline) return 0;
    const int got = nextReport(std::min(deadline, now + kReportTimeout));
    if (got < 0) return -1;
    if (got == 0) {
      if (trace_ != nullptr) trace_->write("Timeout\n");
      return 0;
    }
    const std::optional<GpsFix> candidate = takeReport();
    if (!candidate) continue;
    const std::optional<GpsFix> accepted = filter_.accept(*candidate, clock_.now());
    if (!accepted) return 0;
    fix = *accepted;
    return 1;
  }
}

std::optional<GpsReceiverStatus> GpsdLink::receiverStatus() const {
  if (acquiring_) return GpsReceiverStatus{false, kUnknownGpsAccuracy};
  if (!(horizontalErrorMetres_ >= 0.0)) return std::nullopt;
  const double rounded = std::trunc(horizontalErrorMetres_ + 0.5);
  const bool fits = rounded < static_cast<double>(kUnknownGpsAccuracy);
  return GpsReceiverStatus{true, fits ? static_cast<std::int32_t>(rounded) : kUnknownGpsAccuracy};
}

}  // namespace corvanta
