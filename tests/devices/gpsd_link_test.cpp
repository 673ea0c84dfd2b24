#include "devices/gps/gpsd_link.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>

#include "devices/gps/gps_trace.h"
#include "support/temporary_folder.h"

namespace corvanta {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kGpsdProgram = "/usr/sbin/gpsd";

std::string fileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// A TCP port on 127.0.0.1 that nobody listened on a moment ago.
int freeTcpPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
    port = ntohs(address.sin_port);
  }
  ::close(fd);
  return port;
}

// A blocking connection to 127.0.0.1:`port`, or -1.
int connectLoopback(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// ---------------------------------------------------------------------------
// NMEA sentences as a multi-constellation receiver sends them.

// "$<body>*CS\r\n"; `corrupt` sends a checksum that does not match.
std::string sentence(const std::string& body, bool corrupt = false) {
  unsigned checksum = 0;
  for (const char c : body) checksum ^= static_cast<unsigned char>(c);
  if (corrupt) checksum ^= 0x5A;
  std::array<char, 3> digits{};
  std::snprintf(digits.data(), digits.size(), "%02X", checksum);
  return "$" + body + "*" + digits.data() + "\r\n";
}

// hhmmss.00 for `second` seconds after noon.
std::string timeOfDay(int second) {
  std::array<char, 16> text{};
  std::snprintf(text.data(), text.size(), "%02d%02d%02d.00", 12 + second / 3600 % 12, second / 60 % 60, second % 60);
  return text.data();
}

struct Position {
  std::string latitude;   // ddmm.mmm
  std::string north;      // "N" or "S"
  std::string longitude;  // dddmm.mmm
  std::string east;       // "E" or "W"
  double latitudeDegrees;
  double longitudeDegrees;
};

const Position kMunich{"4807.038", "N", "01131.000", "E", 48.1173, 11.516667};
const Position kSantiago{"3351.2840", "S", "07036.9000", "W", -33.854733, -70.615};
const Position kEquator{"1200.000", "N", "02000.000", "E", 12.0, 20.0};
const Position kLondon{"5130.000", "N", "00007.000", "W", 51.5, -0.116667};

bool isAt(const GpsFix& fix, const Position& position) {
  return std::abs(fix.latitude - position.latitudeDegrees) < 1e-5 &&
         std::abs(fix.longitude - position.longitudeDegrees) < 1e-5;
}

std::string satellitesInView() {
  return sentence("GPGSV,2,1,08,01,40,083,46,02,17,308,41,03,07,344,39,04,22,228,45") +
         sentence("GPGSV,2,2,08,05,40,083,46,06,17,308,41,07,07,344,39,08,22,228,45");
}

// One receiver cycle with a fix: GGA (position, HDOP), GSA (2D or 3D, the
// dilutions), GSV (satellites) and RMC. `corruptPosition` spoils the
// checksums of the two sentences that carry the position.
std::string fixCycle(int second, const Position& at, const std::string& hdop, int dimensions,
                     bool corruptPosition = false) {
  const std::string time = timeOfDay(second);
  const std::string where = at.latitude + "," + at.north + "," + at.longitude + "," + at.east;
  return sentence("GNGGA," + time + "," + where + ",1,08," + hdop + ",545.4,M,46.9,M,,", corruptPosition) +
         sentence("GNGSA,A," + std::to_string(dimensions) + ",01,02,03,04,05,06,07,08,,,,,2.5," + hdop + ",2.1,1") +
         satellitesInView() +
         sentence("GNRMC," + time + ",A," + where + ",0.0,0.0,141226,,,A", corruptPosition);
}

// A cycle of a receiver that sees satellites but has no position yet.
std::string noFixCycle(int second) {
  const std::string time = timeOfDay(second);
  return sentence("GNGGA," + time + ",,,,,0,00,,,M,,M,,") + satellitesInView() +
         sentence("GNRMC," + time + ",V,,,,,,,141226,,,N");
}

// ---------------------------------------------------------------------------
// A receiver on a pseudo-terminal: a thread writes one cycle of sentences
// to the master side every 200 ms (each a second later in receiver time);
// gpsd reads the slave side like a serial port.
class PseudoReceiver {
 public:
  using Cycle = std::function<std::string(int second)>;

  PseudoReceiver() {
    std::array<char, 256> name{};
    termios settings{};
    cfmakeraw(&settings);
    if (::openpty(&master_, &slave_, name.data(), &settings, nullptr) != 0) return;
    path_ = name.data();
    (void)::fcntl(master_, F_SETFD, FD_CLOEXEC);
    (void)::fcntl(slave_, F_SETFD, FD_CLOEXEC);
    // A receiver whose listener is gone loses its sentences; it never
    // blocks the test.
    (void)::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  }
  ~PseudoReceiver() {
    stop();
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
  }
  PseudoReceiver(const PseudoReceiver&) = delete;
  PseudoReceiver& operator=(const PseudoReceiver&) = delete;

  const std::string& path() const { return path_; }

  void start(Cycle cycle) {
    send(std::move(cycle));
    thread_ = std::thread([this] {
      for (int second = 0; !stopping_; ++second) {
        std::string bytes;
        {
          const std::lock_guard lock(mutex_);
          bytes = cycle_(second);
        }
        (void)!::write(master_, bytes.data(), bytes.size());
        std::this_thread::sleep_for(200ms);
      }
    });
  }
  // What the receiver sends from its next cycle on.
  void send(Cycle cycle) {
    const std::lock_guard lock(mutex_);
    cycle_ = std::move(cycle);
  }
  void stop() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string path_;
  std::mutex mutex_;
  Cycle cycle_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// ---------------------------------------------------------------------------
// The Debian gpsd, started for one test: in the foreground (-N), polling
// the receiver without waiting for a client (-n), never writing to it
// (-b), on a port chosen at run time (-S) and with its control socket in
// the test's folder (-F). Killed and reaped when the object goes, however
// the test ended.
class GpsdDaemon {
 public:
  GpsdDaemon() = default;
  ~GpsdDaemon() { stop(); }
  GpsdDaemon(const GpsdDaemon&) = delete;
  GpsdDaemon& operator=(const GpsdDaemon&) = delete;

  // Starts gpsd on `device` and waits until it serves its port. Another
  // program (another test shard) may take the port between our look and
  // gpsd's bind: gpsd then fails or never answers, and the next port is
  // tried. On failure `error` says why, with gpsd's log.
  bool start(const std::string& device, const std::string& folder, std::string& error) {
    logPath_ = folder + "/gpsd.log";
    for (int attempt = 0; attempt < 3; ++attempt) {
      port_ = freeTcpPort();
      if (port_ > 0 && spawn(device, folder + "/gpsd.sock") && waitUntilServing(30s)) return true;
      stop();
    }
    error = "gpsd did not start; its log:\n" + fileText(logPath_);
    return false;
  }

  int port() const { return port_; }

  // SIGTERM, then SIGKILL when it has not ended within 5 s; reaps it.
  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    for (int wait = 0; wait < 100; ++wait) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return;
      }
      std::this_thread::sleep_for(50ms);
    }
    kill();
  }
  // Ends it at once, as a crash would.
  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  bool spawn(const std::string& device, const std::string& controlSocket) {
    const std::string port = std::to_string(port_);
    std::vector<std::string> arguments = {kGpsdProgram, "-N", "-n", "-b", "-S", port, "-F", controlSocket, device};
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const int log = ::open(logPath_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    const int input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (log < 0 || input < 0) return false;
    pid_ = ::fork();
    if (pid_ == 0) {
      // Only async-signal-safe calls between fork and exec.
      ::dup2(input, 0);
      ::dup2(log, 1);
      ::dup2(log, 2);
      ::close_range(3, ~0U, 0);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(log);
    ::close(input);
    return pid_ > 0;
  }

  // True once a connection to the port gets gpsd's VERSION greeting (and
  // so no other program's answer); false when gpsd exited or `limit` passed.
  bool waitUntilServing(std::chrono::seconds limit) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
      }
      const int fd = connectLoopback(port_);
      if (fd >= 0) {
        std::string greeting;
        std::array<char, 512> buffer{};
        pollfd readable{fd, POLLIN, 0};
        while (greeting.find('\n') == std::string::npos && ::poll(&readable, 1, 2000) > 0) {
          const ssize_t count = ::recv(fd, buffer.data(), buffer.size(), 0);
          if (count <= 0) break;
          greeting.append(buffer.data(), static_cast<std::size_t>(count));
        }
        ::close(fd);
        if (greeting.find(R"("class":"VERSION")") != std::string::npos) return true;
      }
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  pid_t pid_ = -1;
  int port_ = 0;
  std::string logPath_;
};

// A pseudo-receiver and a gpsd that reads it.
class GpsdLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::access(kGpsdProgram, X_OK), 0)
        << kGpsdProgram << " is missing: these tests need the Debian package gpsd (scripts/setup-deps installs it)";
    ASSERT_FALSE(receiver_.path().empty()) << "no pseudo-terminal";
    giveTerminalToGpsd();
  }

  // Starts gpsd with the receiver already sending `cycle`.
  void startGpsd(PseudoReceiver::Cycle cycle) {
    receiver_.start(std::move(cycle));
    std::string error;
    ASSERT_TRUE(daemon_.start(receiver_.path(), folder_.path(), error)) << error;
  }

  std::unique_ptr<GpsdLink> openLink(GpsTrace* trace = nullptr) {
    GpsdOpenResult opened = GpsdLink::open("127.0.0.1", daemon_.port(), trace);
    EXPECT_TRUE(opened.link) << opened.message;
    return std::move(opened.link);
  }

  // Reads until a fix `wanted` accepts arrives (or 20 s pass, or gpsd goes).
  static std::optional<GpsFix> readUntil(GpsdLink& link, const std::function<bool(const GpsFix&)>& wanted) {
    const auto end = Clock::now() + 20s;
    while (Clock::now() < end) {
      GpsFix fix;
      const int result = link.readFix(false, fix);
      if (result < 0) {
        ADD_FAILURE() << link.lastError();
        return std::nullopt;
      }
      if (result == 1 && wanted(fix)) return fix;
    }
    return std::nullopt;
  }

  testing::TemporaryFolder folder_;
  PseudoReceiver receiver_;
  GpsdDaemon daemon_;

 private:
  // gpsd started as root opens the devices named on its command line
  // first, then drops to the user "gpsd" and that user's group (dialout on
  // Debian). Any later open of the device (gpsd reopens a device after a
  // SIGHUP or a read error) happens as that user, and the terminal openpty
  // made is root's alone, mode 0600: the reopen fails with "Permission
  // denied". Giving the terminal to gpsd's group makes both opens work. As
  // a normal user gpsd keeps our identity and the terminal is ours.
  void giveTerminalToGpsd() {
    if (::geteuid() != 0) return;
    gid_t gpsdGroup = 0;
    if (const passwd* user = ::getpwnam("gpsd")) {
      gpsdGroup = user->pw_gid;
    } else if (const group* dialout = ::getgrnam("dialout")) {
      gpsdGroup = dialout->gr_gid;
    }
    ASSERT_NE(gpsdGroup, 0U) << "neither the user gpsd nor the group dialout exists";
    ASSERT_EQ(::chown(receiver_.path().c_str(), static_cast<uid_t>(-1), gpsdGroup), 0);
    ASSERT_EQ(::chmod(receiver_.path().c_str(), 0660), 0);
  }
};

TEST_F(GpsdLinkTest, FixesArriveWithTheirPositionAndRoundedHdop) {
  std::atomic<bool> moved{false};
  startGpsd([&](int second) {
    return moved ? fixCycle(second, kSantiago, "2.6", 2) : fixCycle(second, kMunich, "1.4", 3);
  });
  const std::unique_ptr<GpsdLink> link = openLink();
  ASSERT_TRUE(link);
  ASSERT_TRUE(link->connect()) << link->lastError();

  const std::optional<GpsFix> munich = readUntil(*link, [](const GpsFix& fix) { return fix.accuracy != kUnknownGpsAccuracy; });
  ASSERT_TRUE(munich) << "no fix with an accuracy";
  EXPECT_TRUE(isAt(*munich, kMunich)) << munich->latitude << " " << munich->longitude;
  EXPECT_EQ(munich->accuracy, 1) << "HDOP 1.4";

  // A 2D fix in the southern and western hemispheres.
  moved = true;
  const std::optional<GpsFix> santiago = readUntil(*link, [](const GpsFix& fix) { return isAt(fix, kSantiago); });
  ASSERT_TRUE(santiago) << "the receiver moved, the fixes did not";
  EXPECT_EQ(santiago->accuracy, 3) << "HDOP 2.6";
}

TEST_F(GpsdLinkTest, AReceiverWithoutPositionGivesNothingInTime) {
  startGpsd(noFixCycle);
  GpsTrace trace(folder_ / "gps-trace.out");
  trace.enable();
  const std::unique_ptr<GpsdLink> link = openLink(&trace);
  ASSERT_TRUE(link);
  EXPECT_FALSE(link->connect());
  EXPECT_NE(link->lastError().find("no position"), std::string::npos) << link->lastError();
  for (int read = 0; read < 3; ++read) {
    GpsFix fix{1.0, 2.0, 3};
    const auto start = Clock::now();
    EXPECT_EQ(link->readFix(false, fix), 0);
    EXPECT_LT(Clock::now() - start, 5s);
    EXPECT_EQ(fix, (GpsFix{1.0, 2.0, 3}));
  }
  // gpsd did report (satellites, a mode without fix): nothing was a fix.
  const std::string traced = fileText(trace.path());
  EXPECT_NE(traced.find(R"("class":"SKY")"), std::string::npos) << traced;
  EXPECT_NE(traced.find(R"("class":"TPV")"), std::string::npos) << traced;
  EXPECT_NE(traced.find("Timeout\n"), std::string::npos) << traced;
}

TEST_F(GpsdLinkTest, ConnectEndsWhenTheCallerGivesUp) {
  startGpsd(noFixCycle);
  std::atomic<int> pauses{0};
  GpsdLinkClock clock = GpsdLinkClock::system();
  clock.sleep = [&](std::chrono::milliseconds) { ++pauses; };
  clock.givenUp = [&] { return pauses > 0; };   // the survey stops at the first pause
  GpsdOpenResult opened = GpsdLink::open("127.0.0.1", daemon_.port(), nullptr, clock);
  ASSERT_TRUE(opened.link) << opened.message;
  EXPECT_FALSE(opened.link->connect());
  EXPECT_EQ(pauses, 1) << "no try after the caller gave up";
}

TEST_F(GpsdLinkTest, GpsdGoingAwayIsALinkError) {
  startGpsd([](int second) { return fixCycle(second, kMunich, "1.4", 3); });
  const std::unique_ptr<GpsdLink> link = openLink();
  ASSERT_TRUE(link);
  ASSERT_TRUE(link->connect()) << link->lastError();

  daemon_.kill();
  int result = 0;
  GpsFix fix;
  for (const auto end = Clock::now() + 20s; result >= 0 && Clock::now() < end;) result = link->readFix(false, fix);
  EXPECT_EQ(result, -1);
  const std::string address = "127.0.0.1:" + std::to_string(daemon_.port());
  EXPECT_NE(link->lastError().find(address), std::string::npos) << link->lastError();
  EXPECT_EQ(link->readFix(false, fix), -1) << "a lost link stays lost";
  EXPECT_FALSE(link->connect());
}

TEST_F(GpsdLinkTest, NoSentenceWithABadChecksumBecomesAFix) {
  enum class Phase { Good, BadChecksums, GoodAgain };
  std::atomic<Phase> phase{Phase::Good};
  startGpsd([&](int second) {
    switch (phase.load()) {
      case Phase::Good: return fixCycle(second, kMunich, "1.4", 3);
      case Phase::BadChecksums: return fixCycle(second, kEquator, "0.9", 3, true);
      case Phase::GoodAgain: break;
    }
    return fixCycle(second, kLondon, "1.4", 3);
  });
  const std::unique_ptr<GpsdLink> link = openLink();
  ASSERT_TRUE(link);
  ASSERT_TRUE(link->connect()) << link->lastError();

  phase = Phase::BadChecksums;
  int fromBadSentences = 0;
  for (const auto end = Clock::now() + 2s; Clock::now() < end;) {
    GpsFix fix;
    const int result = link->readFix(false, fix);
    ASSERT_GE(result, 0) << link->lastError();
    if (result == 1 && isAt(fix, kEquator)) ++fromBadSentences;
  }
  EXPECT_EQ(fromBadSentences, 0);

  // gpsd was still listening all along.
  phase = Phase::GoodAgain;
  EXPECT_TRUE(readUntil(*link, [](const GpsFix& fix) { return isAt(fix, kLondon); }));
}

TEST(GpsdLinkOpenTest, SaysWhyGpsdCannotBeReached) {
  const int closedPort = freeTcpPort();
  ASSERT_GT(closedPort, 0);
  const std::string port = std::to_string(closedPort);
  struct Case {
    std::string host;
    int port;
    std::string address;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"127.0.0.1", closedPort, "127.0.0.1:" + port, "refused"},
      {"", closedPort, "localhost:" + port, "refused"},
      {"127.0.0.1", 0, "127.0.0.1:0", "between 1 and 65535"},
      {"localhost", 65536, "localhost:65536", "between 1 and 65535"},
  };
  for (const Case& c : cases) {
    const GpsdOpenResult opened = GpsdLink::open(c.host, c.port, nullptr);
    EXPECT_FALSE(opened.link) << c.address;
    EXPECT_EQ(opened.message.rfind("cannot reach gpsd at " + c.address + ": ", 0), 0U) << opened.message;
    EXPECT_NE(opened.message.find(c.reason), std::string::npos) << opened.message;
    EXPECT_EQ(opened.message.find('\n'), std::string::npos) << "one line";
  }
}

// ---------------------------------------------------------------------------
// A stand-in for gpsd that sends what a test tells it to, for what a real
// gpsd does not do on demand: reports in a given order, a stream that never
// pauses, a line too long to read.
class FakeGpsd {
 public:
  FakeGpsd() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) == 0 && ::listen(listener_, 8) == 0 &&
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
      port_ = ntohs(address.sin_port);
    }
  }
  ~FakeGpsd() {
    if (client_ >= 0) ::close(client_);
    ::close(listener_);
  }
  FakeGpsd(const FakeGpsd&) = delete;
  FakeGpsd& operator=(const FakeGpsd&) = delete;

  int port() const { return port_; }

  // Takes the link's connection, skipping connections that were closed
  // again at once (the link tries whether gpsd answers before libgps
  // connects).
  bool acceptClient() {
    pollfd pending{listener_, POLLIN, 0};
    while (::poll(&pending, 1, 5000) > 0) {
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) return false;
      char byte = 0;
      if (::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0) {
        ::close(fd);
        continue;
      }
      client_ = fd;
      (void)::fcntl(client_, F_SETFL, ::fcntl(client_, F_GETFL) | O_NONBLOCK);
      return true;
    }
    return false;
  }

  // Sends `lines` now; they are in the link's socket when this returns.
  void send(const std::string& lines) const {
    ASSERT_EQ(::send(client_, lines.data(), lines.size(), MSG_NOSIGNAL), static_cast<ssize_t>(lines.size()));
  }
  // Sends `line` until the connection takes no more; returns how often.
  int fill(const std::string& line) const {
    int count = 0;
    while (::send(client_, line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size())) ++count;
    return count;
  }

 private:
  int listener_ = -1;
  int client_ = -1;
  int port_ = 0;
};

// The link over a FakeGpsd, on a clock the test moves: `step` is added at
// every look at it.
struct FakeLink {
  explicit FakeLink(std::chrono::milliseconds clockStep = 0ms, GpsTrace* trace = nullptr) : step(clockStep) {
    GpsdOpenResult opened = GpsdLink::open("127.0.0.1", gpsd.port(), trace,
                                           GpsdLinkClock{[this] {
                                                           ++looks;
                                                           return now += step;
                                                         },
                                                         [this](std::chrono::milliseconds pause) { now += pause; }});
    EXPECT_TRUE(opened.link) << opened.message;
    link = std::move(opened.link);
    EXPECT_TRUE(gpsd.acceptClient());
  }
  FakeGpsd gpsd;
  std::chrono::milliseconds step;
  std::chrono::milliseconds now{100'000};
  int looks = 0;
  std::unique_ptr<GpsdLink> link;
};

std::string tpv(int mode, const std::string& position = R"("lat":10.5,"lon":-20.25)") {
  return R"({"class":"TPV","device":"/dev/ttyACM0","mode":)" + std::to_string(mode) +
         (position.empty() ? "" : "," + position) + "}\r\n";
}
std::string sky(const std::string& hdop) {
  return R"({"class":"SKY","device":"/dev/ttyACM0")" + (hdop.empty() ? "" : R"(,"hdop":)" + hdop) +
         R"(,"satellites":[{"PRN":1,"el":40.0,"az":83.0,"ss":46.0,"used":true}]})" + "\r\n";
}

TEST(GpsdLinkReportTest, WhichReportsAreFixesAndTheirAccuracy) {
  const std::int32_t unknown = kUnknownGpsAccuracy;
  const std::string device = R"({"class":"DEVICE","path":"/dev/ttyACM0","driver":"u-blox"})" "\r\n";
  struct Case {
    const char* name;
    std::string reports;
    std::int32_t accuracy;
  };
  const std::vector<Case> cases = {
      {"3D fix after a SKY", sky("1.4") + tpv(3), 1},
      {"2D fix, HDOP rounded up", sky("2.5") + tpv(2), 3},
      {"HDOP below one half", sky("0.4") + tpv(3), 0},
      {"no SKY report", tpv(3), unknown},
      {"SKY without HDOP", sky("") + tpv(3), unknown},
      {"SKY without HDOP keeps the one before", sky("1.4") + sky("") + tpv(3), 1},
      {"a report without a fix forgets the HDOP", sky("1.4") + tpv(1) + tpv(3), unknown},
      {"mode 1 with a position is not a fix", tpv(1, R"("lat":1.0,"lon":1.0)") + sky("1.4") + tpv(3), 1},
      {"mode 0 is not a fix", tpv(0, R"("lat":1.0,"lon":1.0)") + tpv(3), unknown},
      {"fix without a position", tpv(3, "") + tpv(3, R"("lat":1.0)") + sky("1.4") + tpv(3), 1},
      {"latitude out of range", tpv(3, R"("lat":95.0,"lon":1.0)") + tpv(3), unknown},
      {"longitude out of range", tpv(3, R"("lat":1.0,"lon":-181.0)") + tpv(3), unknown},
      {"other reports and noise", device + "not json\r\n" + R"({"class":"TPV","mode":3,"lat":)" "\r\n" + tpv(3), unknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeLink fake;
    ASSERT_TRUE(fake.link);
    fake.gpsd.send(c.reports);
    GpsFix fix;
    ASSERT_EQ(fake.link->readFix(false, fix), 1);
    EXPECT_EQ(fix, (GpsFix{10.5, -20.25, c.accuracy}));
    EXPECT_EQ(fake.link->readFix(false, fix), 0) << "one fix";
  }
}

TEST(GpsdLinkReportTest, TheLastPositionReportSaysWhetherTheReceiverHasAFix) {
  FakeLink fake;
  ASSERT_TRUE(fake.link);
  EXPECT_FALSE(fake.link->acquiring());
  GpsFix fix;
  fake.gpsd.send(tpv(1));
  EXPECT_EQ(fake.link->readFix(false, fix), 0);
  EXPECT_TRUE(fake.link->acquiring());
  EXPECT_LT(fake.link->horizontalErrorMetres(), 0.0);
  fake.gpsd.send(tpv(3, R"("lat":10.5,"lon":-20.25,"eph":7.25)"));
  EXPECT_EQ(fake.link->readFix(false, fix), 1);
  EXPECT_FALSE(fake.link->acquiring());
  EXPECT_DOUBLE_EQ(fake.link->horizontalErrorMetres(), 7.25);
  fake.gpsd.send(tpv(3));
  EXPECT_EQ(fake.link->readFix(false, fix), 0) << "the same fix again at once";
  EXPECT_LT(fake.link->horizontalErrorMetres(), 0.0) << "no estimate in this report";
}

TEST(GpsdLinkReportTest, AnOldHdopNoLongerCounts) {
  FakeLink fake;
  ASSERT_TRUE(fake.link);
  fake.gpsd.send(sky("1.4"));
  GpsFix fix;
  ASSERT_EQ(fake.link->readFix(false, fix), 0);
  fake.now += GpsdLink::kHdopMaxAge;
  fake.gpsd.send(tpv(3));
  ASSERT_EQ(fake.link->readFix(false, fix), 1);
  EXPECT_EQ(fix.accuracy, 1) << "just old enough";
  fake.now += GpsdLink::kHdopMaxAge;
  fake.gpsd.send(tpv(3, R"("lat":10.0,"lon":20.0)"));
  ASSERT_EQ(fake.link->readFix(false, fix), 1);
  EXPECT_EQ(fix.accuracy, kUnknownGpsAccuracy) << "too old";
}

TEST(GpsdLinkReportTest, FirstReadDrainsWhatQueuedUp) {
  FakeLink fake;
  ASSERT_TRUE(fake.link);
  fake.gpsd.send(sky("1.4") + tpv(3, R"("lat":1.0,"lon":1.0)") + tpv(3, R"("lat":2.0,"lon":2.0)"));
  GpsFix fix;
  EXPECT_EQ(fake.link->readFix(true, fix), 0) << "the queued fixes are stale";
  fake.gpsd.send(tpv(3));
  ASSERT_EQ(fake.link->readFix(false, fix), 1);
  EXPECT_EQ(fix, (GpsFix{10.5, -20.25, 1})) << "the drained SKY's HDOP still counts";
}

TEST(GpsdLinkReportTest, EndlessReportsWithoutAFixDoNotKeepAReadGoing) {
  // The connection is filled with SKY reports; the clock moves 1 ms at each
  // look, so the limit is reached long before the reports run out.
  for (const bool first : {true, false}) {
    SCOPED_TRACE(first ? "drain" : "read");
    const testing::TemporaryFolder folder;
    GpsTrace trace(folder / "gps-trace.out");
    trace.enable();
    FakeLink fake(1ms, &trace);
    ASSERT_TRUE(fake.link);
    const std::string report = sky("1.4");
    const int sent = fake.gpsd.fill(report);
    ASSERT_GT(sent, 2000);
    const auto start = fake.now;
    GpsFix fix;
    EXPECT_EQ(fake.link->readFix(first, fix), 0);
    EXPECT_GE(fake.now - start, GpsdLink::kReadLimit);
    EXPECT_LT(fake.now - start, 2 * GpsdLink::kReadLimit);
    const std::string traced = fileText(trace.path());
    EXPECT_EQ(traced.find("Timeout"), std::string::npos) << "the read ended at its limit, not for want of reports";
    const auto lines = std::count(traced.begin(), traced.end(), '\n');
    EXPECT_GT(lines, 100);
    EXPECT_LT(lines, sent);
  }
}

TEST(GpsdLinkReportTest, APartOfALineIsWaitedForNotSpunOn) {
  FakeLink fake(1ms);
  ASSERT_TRUE(fake.link);
  const std::string report = tpv(3);
  fake.gpsd.send(report.substr(0, 30));
  GpsFix fix;
  const int looksBefore = fake.looks;
  EXPECT_EQ(fake.link->readFix(false, fix), 0);
  // A wait that answers "input waiting" while part of a line is buffered
  // would look at the clock until the read limit, a thousand times.
  EXPECT_LT(fake.looks - looksBefore, 20);
  fake.gpsd.send(report.substr(30));
  ASSERT_EQ(fake.link->readFix(false, fix), 1);
  EXPECT_EQ(fix, (GpsFix{10.5, -20.25, kUnknownGpsAccuracy}));
}

TEST(GpsdLinkReportTest, ALineTooLongToReadIsALinkError) {
  FakeLink fake;
  ASSERT_TRUE(fake.link);
  fake.gpsd.send(R"({"class":"DEVICE","path":")" + std::string(30'000, 'x'));
  GpsFix fix;
  EXPECT_EQ(fake.link->readFix(false, fix), -1);
  EXPECT_NE(fake.link->lastError().find("longer than"), std::string::npos) << fake.link->lastError();
}

}  // namespace
}  // namespace corvanta
