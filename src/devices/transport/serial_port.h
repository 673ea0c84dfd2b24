#pragma once

// A serial port (a USB-serial adapter, a USB modem-class receiver or a
// built-in UART) as a ByteTransport, opened through libserialport:
// 8 data bits, no parity, one stop bit, no flow control, DTR and RTS off.
// Ports are device paths: /dev/ttyUSB0, /dev/ttyACM0, or a stable
// /dev/serial/by-id/... link to one of them.

#include <array>
#include <memory>
#include <string>

#include "devices/transport/serial_link.h"

struct sp_port;

namespace corvanta {

class SerialPort;

struct SerialOpenResult {
  TransportStatus status = TransportStatus::Failed;
  // For the user when status is not Ok: names the device file and, for
  // PermissionDenied, says how to get access.
  std::string message;
  std::unique_ptr<SerialPort> port;  // set only when status is Ok
};

class SerialPort final : public SerialLink {
 public:
  // The rates GPS receivers and the options dialog offer.
  static constexpr std::array<int, 8> kBaudRates{2400, 4800, 9600, 14400, 19200, 38400, 57600, 115200};
  static bool isSupportedBaudRate(int baudRate);

  // Opens `path` exclusively at `baudRate` (one of kBaudRates). Never
  // blocks on the device (the port is opened without waiting for carrier).
  static SerialOpenResult open(const std::string& path, int baudRate);

  ~SerialPort() override;
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  TransportResult read(std::span<char> buffer, std::chrono::milliseconds timeout) override;
  TransportResult write(std::span<const char> bytes, std::chrono::milliseconds timeout) override;
  TransportStatus drain(std::chrono::milliseconds timeout) override;
  std::string lastError() const override { return lastError_; }

  // One of kBaudRates. On a pseudo-terminal the rate is only recorded in
  // its settings (there is no line to clock), as at open.
  TransportStatus setBaudRate(int baudRate) override;
  int baudRate() const override { return baudRate_; }

  const std::string& path() const { return path_; }

 private:
  // `port` is null for a terminal opened without libserialport; `fd` is
  // then ours to close.
  SerialPort(std::string path, sp_port* port, int fd, int baudRate);
  TransportStatus failFromErrno(int error, const char* operation);

  std::string path_;
  sp_port* port_ = nullptr;
  int fd_ = -1;
  int baudRate_ = 0;
  std::string lastError_;
};

// The message for a port that could not be opened. `detail` is the
// system's text for the failure (may be empty).
std::string serialOpenMessage(TransportStatus status, const std::string& path, const std::string& detail);

// The status an errno value from opening a device maps to.
TransportStatus serialOpenStatus(int error);

}  // namespace corvanta
