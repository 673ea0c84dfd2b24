#include "devices/transport/serial_port.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "devices/gps/nmea_link.h"
#include "support/temporary_folder.h"

namespace corvanta {
namespace {

using namespace std::chrono_literals;

// A pseudo-terminal pair: the test plays the receiver on the master side,
// the code under test opens the slave's device path like a serial port.
class PseudoTerminal {
 public:
  PseudoTerminal() {
    std::array<char, 256> name{};
    termios settings{};
    cfmakeraw(&settings);
    cfsetispeed(&settings, B4800);
    cfsetospeed(&settings, B4800);
    if (::openpty(&master_, &slave_, name.data(), &settings, nullptr) != 0) return;
    path_ = name.data();
  }
  ~PseudoTerminal() {
    closeMaster();
    if (slave_ >= 0) ::close(slave_);
  }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  const std::string& path() const { return path_; }
  void send(const std::string& bytes) const { ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }
  std::string receive() const {
    std::array<char, 256> buffer{};
    const ssize_t count = ::read(master_, buffer.data(), buffer.size());
    return count > 0 ? std::string(buffer.data(), static_cast<std::size_t>(count)) : std::string();
  }
  int slave() const { return slave_; }
  void closeMaster() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }
  // Our own handle on the slave is not needed once the port is open; a
  // hang-up is only seen when no one else holds the slave.
  void closeSlave() {
    if (slave_ >= 0) ::close(slave_);
    slave_ = -1;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string path_;
};

SerialPort& openOrFail(const std::string& path, SerialOpenResult& result) {
  result = SerialPort::open(path, 4800);
  EXPECT_EQ(result.status, TransportStatus::Ok) << result.message;
  return *result.port;
}

TEST(SerialPortTest, ReadsWritesAndTimesOutOnAPseudoTerminal) {
  PseudoTerminal pty;
  ASSERT_FALSE(pty.path().empty());
  SerialOpenResult opened;
  SerialPort& port = openOrFail(pty.path(), opened);
  ASSERT_TRUE(opened.port);
  pty.closeSlave();

  std::array<char, 64> buffer{};
  EXPECT_EQ(port.read(buffer, 20ms).status, TransportStatus::TimedOut);

  pty.send("$GPGGA");
  const TransportResult got = port.read(buffer, 100ms);
  ASSERT_EQ(got.status, TransportStatus::Ok);
  EXPECT_EQ(std::string(buffer.data(), got.bytes), "$GPGGA");

  const std::string command = "$PGRMO,,2\r\n";
  EXPECT_EQ(port.write(command, 100ms).status, TransportStatus::Ok);
  EXPECT_NE(port.drain(100ms), TransportStatus::Failed);
  EXPECT_EQ(pty.receive(), command);
}

TEST(SerialPortTest, MasterClosingMidStreamIsAStatusNotAHang) {
  PseudoTerminal pty;
  SerialOpenResult opened;
  SerialPort& port = openOrFail(pty.path(), opened);
  ASSERT_TRUE(opened.port);
  pty.closeSlave();
  pty.send("$GPGGA,0830");
  std::array<char, 64> buffer{};
  ASSERT_EQ(port.read(buffer, 100ms).status, TransportStatus::Ok);
  pty.closeMaster();
  EXPECT_EQ(port.read(buffer, 100ms).status, TransportStatus::Closed);
  EXPECT_NE(port.lastError().find(pty.path()), std::string::npos) << port.lastError();
  EXPECT_EQ(port.write("x", 100ms).status, TransportStatus::Closed);
}

TEST(SerialPortTest, NmeaLinkReadsAReceiverAtItsPace) {
  PseudoTerminal pty;
  SerialOpenResult opened;
  SerialPort& port = openOrFail(pty.path(), opened);
  ASSERT_TRUE(opened.port);
  pty.closeSlave();
  NmeaLink link(port, nullptr);

  const std::string gga = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n";
  const std::string rmc = "$GPRMC,083015,A,3351.2840,S,15112.5600,E,000.5,054.7,141226,011.8,E*62\r\n";
  pty.send("stale input from before $GPGGA,1,2");
  // The receiver: a sentence in pieces with 20 ms between them, then
  // silence; after the read gave up, another sentence.
  std::thread receiver([&] {
    std::this_thread::sleep_for(60ms);  // after the drain's quiet time
    for (std::size_t at = 0; at < gga.size(); at += 25) {
      pty.send(gga.substr(at, 25));
      std::this_thread::sleep_for(20ms);
    }
  });
  GpsFix fix;
  int result = 0;
  // The first read drains, then waits for bytes 50 ms at a time; the
  // thread's start may be late, so allow a few reads.
  for (int attempt = 0; attempt < 5 && result == 0; ++attempt) result = link.readFix(attempt == 0, fix);
  receiver.join();
  ASSERT_EQ(result, 1);
  EXPECT_NEAR(fix.latitude, 48.1173, 1e-4);
  EXPECT_NEAR(fix.longitude, 11.516667, 1e-6);
  EXPECT_EQ(fix.accuracy, 1);

  EXPECT_EQ(link.readFix(false, fix), 0) << "silence";
  pty.send(rmc + rmc.substr(0, 10));
  std::this_thread::sleep_for(10ms);
  // 500 ms have not passed since the first fix and RMC gives no accuracy:
  // the fix filter drops it.
  EXPECT_EQ(link.readFix(false, fix), 0);
  pty.closeMaster();
  EXPECT_EQ(link.readFix(false, fix), -1) << "receiver unplugged mid-sentence";
}

TEST(SerialPortTest, OpenFailures) {
  const testing::TemporaryFolder folder;
  const std::string plainFile = folder / "not-a-device";
  { FILE* file = std::fopen(plainFile.c_str(), "w"); ASSERT_NE(file, nullptr); std::fclose(file); }
  struct Case {
    std::string path;
    int baudRate;
    TransportStatus status;
  };
  const std::vector<Case> cases = {
      {folder / "ttyUSB9", 4800, TransportStatus::NotFound},
      {"/dev/serial/by-id/usb-no-such-receiver-if00-port0", 4800, TransportStatus::NotFound},
      {plainFile, 4800, TransportStatus::NotFound},
      {"/dev/null", 4800, TransportStatus::Failed},  // a character device, but no terminal
      {"/dev/ptmx", 4801, TransportStatus::Failed},
  };
  for (const Case& c : cases) {
    const SerialOpenResult result = SerialPort::open(c.path, c.baudRate);
    EXPECT_EQ(result.status, c.status) << c.path << ": " << result.message;
    EXPECT_FALSE(result.port);
    EXPECT_NE(result.message.find(c.path), std::string::npos) << result.message;
  }
}

TEST(SerialPortTest, OpensThroughAStableLink) {
  PseudoTerminal pty;
  const testing::TemporaryFolder folder;
  const std::string link = folder / "usb-Prolific_GPS-if00-port0";
  std::filesystem::create_symlink(pty.path(), link);
  const SerialOpenResult result = SerialPort::open(link, 9600);
  ASSERT_EQ(result.status, TransportStatus::Ok) << result.message;
  EXPECT_EQ(result.port->path(), link);
}

TEST(SerialPortTest, ChangesRateWhileOpenAndCanBeOpenedAgain) {
  PseudoTerminal pty;
  {
    SerialOpenResult opened = SerialPort::open(pty.path(), 9600);
    ASSERT_EQ(opened.status, TransportStatus::Ok) << opened.message;
    SerialPort& port = *opened.port;
    EXPECT_EQ(port.baudRate(), 9600);
    EXPECT_EQ(port.setBaudRate(38400), TransportStatus::Ok) << port.lastError();
    EXPECT_EQ(port.baudRate(), 38400);
    termios settings{};
    ASSERT_EQ(::tcgetattr(pty.slave(), &settings), 0);
    EXPECT_EQ(cfgetospeed(&settings), static_cast<speed_t>(B38400));
    EXPECT_EQ(cfgetispeed(&settings), static_cast<speed_t>(B38400));
    EXPECT_EQ(port.setBaudRate(12345), TransportStatus::Failed);
    EXPECT_NE(port.lastError().find("12345"), std::string::npos) << port.lastError();
    EXPECT_EQ(port.baudRate(), 38400);
  }
  // Closing gives the exclusive claim back, also to a user who is not root
  // (root may open a claimed terminal anyway).
  ASSERT_EQ(::chmod(pty.path().c_str(), 0666), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::getuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
    ::_exit(SerialPort::open(pty.path(), 9600).status == TransportStatus::Ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_NE(WEXITSTATUS(status), 2) << "could not drop privileges for the test";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(SerialPortTest, PermissionDeniedNamesTheDeviceAndTheFix) {
  PseudoTerminal pty;
  ASSERT_EQ(::chmod(pty.path().c_str(), 0600), 0);
  // Root may open anything: try as an unprivileged user in a child.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::getuid() != 0) {
      if (::chmod(pty.path().c_str(), 0) != 0) ::_exit(2);
    } else if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
      ::_exit(2);
    }
    const SerialOpenResult result = SerialPort::open(pty.path(), 4800);
    const bool named = result.message.find(pty.path()) != std::string::npos &&
                       result.message.find("dialout") != std::string::npos;
    ::_exit(result.status == TransportStatus::PermissionDenied && named ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_NE(WEXITSTATUS(status), 2) << "could not drop privileges for the test";
  EXPECT_EQ(WEXITSTATUS(status), 0);

  const std::string message = serialOpenMessage(TransportStatus::PermissionDenied, "/dev/ttyUSB0", "Permission denied");
  EXPECT_NE(message.find("/dev/ttyUSB0"), std::string::npos);
  EXPECT_NE(message.find("dialout"), std::string::npos);
  EXPECT_NE(message.find("udev"), std::string::npos);
  EXPECT_EQ(serialOpenStatus(EACCES), TransportStatus::PermissionDenied);
  EXPECT_EQ(serialOpenStatus(ENOENT), TransportStatus::NotFound);
  EXPECT_EQ(serialOpenStatus(EBUSY), TransportStatus::Failed);
}

}  // namespace
}  // namespace corvanta
