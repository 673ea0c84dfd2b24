#pragma once

// A USB device opened through libusb-1.0, as the three pipes of one of its
// interfaces (bulk out, bulk in, interrupt in). Found by vendor and product
// id; a kernel driver that holds the interface (Linux's garmin_gps module
// binds Garmin receivers and offers them as a tty) is detached while the
// device is open and given back when it closes.
//
// Each UsbDevice has a libusb context of its own: nothing is shared
// between devices or with other code in the process.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "devices/transport/usb_pipes.h"

struct libusb_context;
struct libusb_device_handle;

namespace corvanta {

class UsbDevice;

// Which device to open.
struct UsbDeviceMatch {
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
  // Among several attached devices with these ids, the one at this index
  // (in the order the system lists them).
  int index = 0;
  int interfaceNumber = 0;
  // What the user calls the device, for messages ("Garmin USB GPS
  // receiver").
  std::string name;
};

struct UsbOpenResult {
  TransportStatus status = TransportStatus::Failed;
  // For the user when status is not Ok: says what was wrong and, for a
  // device this user may not open, its device file and how to get access.
  std::string message;
  std::unique_ptr<UsbDevice> device;  // set only when status is Ok
};

class UsbDevice final : public UsbPipes {
 public:
  // Finds, opens and claims the device. Never waits for the device itself
  // (opening and claiming are requests to the kernel).
  static UsbOpenResult open(const UsbDeviceMatch& match);

  ~UsbDevice() override;
  UsbDevice(const UsbDevice&) = delete;
  UsbDevice& operator=(const UsbDevice&) = delete;

  TransportResult bulkWrite(std::span<const std::uint8_t> bytes, std::chrono::milliseconds timeout) override;
  TransportResult bulkRead(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) override;
  TransportResult interruptRead(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) override;
  std::size_t bulkOutPacketSize() const override { return bulkOutPacketSize_; }
  std::string lastError() const override { return lastError_; }

  // The device file, /dev/bus/usb/BBB/DDD.
  const std::string& deviceFile() const { return deviceFile_; }

 private:
  UsbDevice(libusb_context* context, libusb_device_handle* handle, int interfaceNumber, std::string deviceFile);
  TransportResult transfer(std::uint8_t endpoint, bool interrupt, std::uint8_t* data, std::size_t length,
                           std::chrono::milliseconds timeout, const char* operation);

  libusb_context* context_;
  libusb_device_handle* handle_;
  int interfaceNumber_;
  std::string deviceFile_;
  std::uint8_t bulkIn_ = 0;
  std::uint8_t bulkOut_ = 0;
  std::uint8_t interruptIn_ = 0;
  std::size_t bulkOutPacketSize_ = 0;
  std::string lastError_;
};

// --- the parts that need no device -------------------------------------------

// The status a libusb error code (LIBUSB_ERROR_*, or 0 for success) maps to:
// time-out TimedOut, no device Closed (it went away), access
// PermissionDenied, not found NotFound, anything else Failed.
TransportStatus usbErrorStatus(int libusbError);

// The device file of the device at `address` on `bus`: /dev/bus/usb/BBB/DDD.
std::string usbDeviceFile(int bus, int address);

// The time-out libusb is given for a wait of `timeout`, or nothing when the
// call must time out at once: libusb reads a time-out of 0 as "wait for
// ever", so a wait that has no time left never reaches it. At least 1 ms.
std::optional<unsigned int> usbTransferTimeoutMs(std::chrono::milliseconds timeout);

// An endpoint as its descriptor describes it.
struct UsbEndpointDescription {
  std::uint8_t address = 0;     // bit 7 set: in (device to host)
  std::uint8_t attributes = 0;  // bits 0-1: 0 control, 1 isochronous, 2 bulk, 3 interrupt
  std::uint16_t maxPacketSize = 0;
};

struct UsbEndpointChoice {
  std::uint8_t bulkIn = 0;
  std::uint8_t bulkOut = 0;
  std::uint8_t interruptIn = 0;
  std::size_t bulkOutPacketSize = 0;
};

// The first bulk-in, bulk-out and interrupt-in endpoints of an interface;
// nothing when one of them is missing (or the bulk-out endpoint has no
// packet size).
std::optional<UsbEndpointChoice> chooseUsbEndpoints(std::span<const UsbEndpointDescription> endpoints);

// Where the udev rules that give the logged-in user access to the devices
// are: udev/60-corvanta.rules in the program's data folder (installed as
// <prefix>/share/corvanta/udev/60-corvanta.rules).
std::string udevRulesPath();

// Why a device could not be opened, for usbOpenMessage.
struct UsbOpenFailure {
  UsbDeviceMatch match;
  // The libusb error of the step that failed; 0 when no device matched.
  int libusbError = 0;
  // The step that failed ("open", "claim interface 0", ...), for the
  // message of an unexpected failure.
  std::string step;
  // The matched device's file; empty when none matched.
  std::string deviceFile;
  std::string udevRules;
};

// The status of a failure: NotFound when no device matched (or it went
// away while being opened), PermissionDenied when this user may not open
// it, else Failed.
TransportStatus usbOpenStatus(const UsbOpenFailure& failure);

// The message for the user. A device that exists but may not be opened is
// named by its device file, with the rules file to install; a device that
// another program holds says so.
std::string usbOpenMessage(const UsbOpenFailure& failure);

}  // namespace corvanta
