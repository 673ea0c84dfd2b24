#include "devices/transport/serial_port.h"

#include <fcntl.h>
#include <libserialport.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>

namespace corvanta {
namespace {

using Clock = std::chrono::steady_clock;

int remainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 1'000'000));
}

// Errors after which the device is gone for good: a USB adapter pulled
// out, a hung-up terminal, the other end of a pseudo-terminal closed.
bool isGoneError(int error) { return error == EIO || error == ENXIO || error == ENODEV || error == EBADF; }

std::string systemText(int error) { return error == 0 ? std::string() : std::string(std::strerror(error)); }

TransportStatus openStatusOf(int error) {
  const TransportStatus status = serialOpenStatus(error);
  return status == TransportStatus::Ok ? TransportStatus::Failed : status;
}

// Opens and sets up a port libserialport knows. On failure `detail` is the
// system's text and the port is closed (not freed).
TransportStatus openWithLibrary(sp_port* port, int baudRate, int& fd, std::string& detail) {
  if (sp_open(port, SP_MODE_READ_WRITE) != SP_OK) {
    const int openError = errno;
    detail = systemText(openError);
    return openStatusOf(openError);
  }
  sp_port_config* config = nullptr;
  bool configured = sp_new_config(&config) == SP_OK;
  configured = configured && sp_set_config_baudrate(config, baudRate) == SP_OK &&
               sp_set_config_bits(config, 8) == SP_OK && sp_set_config_parity(config, SP_PARITY_NONE) == SP_OK &&
               sp_set_config_stopbits(config, 1) == SP_OK &&
               sp_set_config_flowcontrol(config, SP_FLOWCONTROL_NONE) == SP_OK &&
               sp_set_config(port, config) == SP_OK;
  if (config != nullptr) sp_free_config(config);
  // DTR and RTS off: some receivers are powered or reset through them. A
  // port without modem lines refuses; that is fine.
  (void)sp_set_dtr(port, SP_DTR_OFF);
  (void)sp_set_rts(port, SP_RTS_OFF);
  if (!configured || sp_get_port_handle(port, &fd) != SP_OK) {
    const int configError = errno;
    sp_close(port);
    detail = "cannot set 8N1 at " + std::to_string(baudRate) + " baud (" + systemText(configError) + ")";
    return TransportStatus::Failed;
  }
  return TransportStatus::Ok;
}

speed_t termiosSpeed(int baudRate) {
  switch (baudRate) {
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return B0;  // 14400 has no termios constant
  }
}

// A rate without a termios constant keeps the terminal's rate (a
// pseudo-terminal has no line to clock).
void setTermiosSpeed(termios& settings, int baudRate) {
  if (const speed_t speed = termiosSpeed(baudRate); speed != B0) {
    cfsetispeed(&settings, speed);
    cfsetospeed(&settings, speed);
  }
}

// The same set-up as openWithLibrary for a terminal libserialport does not
// list.
TransportStatus openTerminal(const std::string& device, int baudRate, int& fd, std::string& detail) {
  fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int openError = errno;
    detail = systemText(openError);
    return openStatusOf(openError);
  }
  termios settings{};
  if (::tcgetattr(fd, &settings) != 0) {
    detail = "not a serial port (" + systemText(errno) + ")";
    ::close(fd);
    fd = -1;
    return TransportStatus::Failed;
  }
  cfmakeraw(&settings);
  settings.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | PARENB | CRTSCTS | CSIZE);
  settings.c_cflag |= CS8 | CLOCAL | CREAD;
  settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  settings.c_cc[VMIN] = 0;
  settings.c_cc[VTIME] = 0;
  setTermiosSpeed(settings, baudRate);
  if (::tcsetattr(fd, TCSANOW, &settings) != 0) {
    detail = "cannot set 8N1 at " + std::to_string(baudRate) + " baud (" + systemText(errno) + ")";
    ::close(fd);
    fd = -1;
    return TransportStatus::Failed;
  }
  int lines = TIOCM_DTR | TIOCM_RTS;
  (void)::ioctl(fd, TIOCMBIC, &lines);
  return TransportStatus::Ok;
}

}  // namespace

std::string_view transportStatusName(TransportStatus status) {
  switch (status) {
    case TransportStatus::Ok: return "ok";
    case TransportStatus::TimedOut: return "timed out";
    case TransportStatus::Closed: return "device closed or unplugged";
    case TransportStatus::PermissionDenied: return "permission denied";
    case TransportStatus::NotFound: return "no such device";
    case TransportStatus::Failed: return "failed";
  }
  return "failed";
}

TransportStatus openErrorStatus(int error) {
  switch (error) {
    case 0: return TransportStatus::Ok;
    case EACCES:
    case EPERM: return TransportStatus::PermissionDenied;
    case ENOENT:
    case ENOTDIR:
    case ENXIO:
    case ENODEV: return TransportStatus::NotFound;
    default: return TransportStatus::Failed;
  }
}

TransportStatus serialOpenStatus(int error) { return openErrorStatus(error); }

std::string serialOpenMessage(TransportStatus status, const std::string& path, const std::string& detail) {
  switch (status) {
    case TransportStatus::Ok: return {};
    case TransportStatus::PermissionDenied:
      return "Permission denied opening " + path +
             ". Serial devices belong to the \"dialout\" group: add your user to it "
             "(sudo usermod -aG dialout $USER, then log in again) or add a udev rule that gives "
             "your user access to it.";
    case TransportStatus::NotFound:
      return "No serial device " + path + ". Check that the receiver is plugged in and the port name is right.";
    default: {
      std::string message = "Cannot open serial device " + path;
      if (!detail.empty()) message += ": " + detail;
      return message + ".";
    }
  }
}

bool SerialPort::isSupportedBaudRate(int baudRate) {
  return std::find(kBaudRates.begin(), kBaudRates.end(), baudRate) != kBaudRates.end();
}

SerialOpenResult SerialPort::open(const std::string& path, int baudRate) {
  SerialOpenResult result;
  if (!isSupportedBaudRate(baudRate)) {
    result.status = TransportStatus::Failed;
    result.message = serialOpenMessage(result.status, path, "unsupported baud rate " + std::to_string(baudRate));
    return result;
  }
  // A by-id link names the device by its serial number; the library wants
  // the device node itself.
  std::error_code error;
  const std::filesystem::path device = std::filesystem::canonical(path, error);
  if (error) {
    result.status = serialOpenStatus(error.value());
    if (result.status == TransportStatus::Ok) result.status = TransportStatus::Failed;
    result.message = serialOpenMessage(result.status, path, error.message());
    return result;
  }
  struct stat info {};
  if (::stat(device.c_str(), &info) != 0 || !S_ISCHR(info.st_mode)) {
    result.status = TransportStatus::NotFound;
    result.message = serialOpenMessage(result.status, path, {});
    return result;
  }
  // Ask the system first: libserialport reports some open failures without
  // the errno that tells a missing permission from the rest.
  if (::access(device.c_str(), R_OK | W_OK) != 0) {
    const int accessError = errno;
    result.status = serialOpenStatus(accessError);
    if (result.status == TransportStatus::Ok) result.status = TransportStatus::Failed;
    result.message = serialOpenMessage(result.status, path, systemText(accessError));
    return result;
  }

  sp_port* port = nullptr;
  int fd = -1;
  if (sp_get_port_by_name(device.c_str(), &port) == SP_OK) {
    const TransportStatus status = openWithLibrary(port, baudRate, fd, result.message);
    if (status != TransportStatus::Ok) {
      sp_free_port(port);
      result.status = status;
      result.message = serialOpenMessage(status, path, result.message);
      return result;
    }
  } else {
    // libserialport knows only ports the kernel lists as serial devices;
    // a pseudo-terminal (a receiver bridged over Bluetooth or the network
    // by socat, a replayed log) is set up through termios directly.
    std::string detail;
    const TransportStatus status = openTerminal(device.string(), baudRate, fd, detail);
    if (status != TransportStatus::Ok) {
      result.status = status;
      result.message = serialOpenMessage(status, path, detail);
      return result;
    }
  }
  // Another program reading the same receiver would steal half the
  // sentences: keep the port to ourselves.
  (void)::ioctl(fd, TIOCEXCL);
  result.status = TransportStatus::Ok;
  result.port.reset(new SerialPort(path, port, fd, baudRate));
  return result;
}

SerialPort::SerialPort(std::string path, sp_port* port, int fd, int baudRate)
    : path_(std::move(path)), port_(port), fd_(fd), baudRate_(baudRate) {}

SerialPort::~SerialPort() {
  // The exclusive claim outlives the last close on a pseudo-terminal (its
  // master keeps the terminal alive): without giving it back, nobody but
  // root could open the port again.
  if (fd_ >= 0) (void)::ioctl(fd_, TIOCNXCL);
  if (port_ != nullptr) {
    sp_close(port_);
    sp_free_port(port_);
  } else if (fd_ >= 0) {
    ::close(fd_);
  }
}

TransportStatus SerialPort::failFromErrno(int error, const char* operation) {
  const TransportStatus status = isGoneError(error) ? TransportStatus::Closed : TransportStatus::Failed;
  lastError_ = path_ + ": " + operation + ": " +
               (status == TransportStatus::Closed ? std::string("device closed or unplugged") : systemText(error));
  return status;
}

TransportResult SerialPort::read(std::span<char> buffer, std::chrono::milliseconds timeout) {
  if (buffer.empty()) return {TransportStatus::Ok, 0};
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    pollfd entry{fd_, POLLIN, 0};
    const int ready = ::poll(&entry, 1, remainingMs(deadline));
    if (ready < 0) {
      if (errno == EINTR) continue;
      return {failFromErrno(errno, "read"), 0};
    }
    if (ready == 0) return {TransportStatus::TimedOut, 0};
    const ssize_t count = ::read(fd_, buffer.data(), buffer.size());
    if (count > 0) return {TransportStatus::Ok, static_cast<std::size_t>(count)};
    if (count == 0) {
      // Readable but nothing to read: the line hung up.
      lastError_ = path_ + ": read: device closed or unplugged";
      return {TransportStatus::Closed, 0};
    }
    if (errno == EINTR || errno == EAGAIN) {
      if (remainingMs(deadline) == 0) return {TransportStatus::TimedOut, 0};
      continue;
    }
    return {failFromErrno(errno, "read"), 0};
  }
}

TransportResult SerialPort::write(std::span<const char> bytes, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  std::size_t written = 0;
  while (written < bytes.size()) {
    pollfd entry{fd_, POLLOUT, 0};
    const int ready = ::poll(&entry, 1, remainingMs(deadline));
    if (ready < 0) {
      if (errno == EINTR) continue;
      return {failFromErrno(errno, "write"), written};
    }
    if (ready == 0) return {TransportStatus::TimedOut, written};
    if ((entry.revents & (POLLHUP | POLLERR)) != 0 && (entry.revents & POLLOUT) == 0) {
      return {failFromErrno(EIO, "write"), written};
    }
    const ssize_t count = ::write(fd_, bytes.data() + written, bytes.size() - written);
    if (count < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return {failFromErrno(errno, "write"), written};
    }
    written += static_cast<std::size_t>(count);
  }
  return {TransportStatus::Ok, written};
}

TransportStatus SerialPort::setBaudRate(int baudRate) {
  if (!isSupportedBaudRate(baudRate)) {
    lastError_ = path_ + ": unsupported baud rate " + std::to_string(baudRate);
    return TransportStatus::Failed;
  }
  if (port_ != nullptr) {
    if (sp_set_baudrate(port_, baudRate) != SP_OK) {
      const int error = errno;
      const TransportStatus status = failFromErrno(error, "set baud rate");
      if (status == TransportStatus::Failed) {
        lastError_ = path_ + ": cannot set " + std::to_string(baudRate) + " baud (" + systemText(error) + ")";
      }
      return status;
    }
  } else {
    termios settings{};
    if (::tcgetattr(fd_, &settings) != 0) return failFromErrno(errno, "set baud rate");
    setTermiosSpeed(settings, baudRate);
    // TCSANOW: the caller has seen the answer to what it wrote last, so
    // nothing of ours is left on the line at the old rate.
    if (::tcsetattr(fd_, TCSANOW, &settings) != 0) return failFromErrno(errno, "set baud rate");
  }
  baudRate_ = baudRate;
  return TransportStatus::Ok;
}

TransportStatus SerialPort::drain(std::chrono::milliseconds timeout) {
  // tcdrain() waits without a limit; watch the output queue instead.
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    int queued = 0;
    if (::ioctl(fd_, TIOCOUTQ, &queued) != 0) return failFromErrno(errno, "drain");
    if (queued == 0) return TransportStatus::Ok;
    if (Clock::now() >= deadline) return TransportStatus::TimedOut;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace corvanta
