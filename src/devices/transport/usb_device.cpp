#include "devices/transport/usb_device.h"

#include <libusb.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "common/data_folders.h"
#include "common/number_text.h"

namespace corvanta {
namespace {

constexpr std::uint8_t kEndpointDirectionIn = 0x80;
constexpr std::uint8_t kTransferTypeMask = 0x03;
constexpr std::uint8_t kTransferTypeBulk = 0x02;
constexpr std::uint8_t kTransferTypeInterrupt = 0x03;
// wMaxPacketSize: bits 11-12 count extra transactions per microframe.
constexpr std::uint16_t kPacketSizeMask = 0x07FF;

std::string libusbText(int error) { return libusb_strerror(error); }

std::string usbIdText(const UsbDeviceMatch& match) {
  return formatHex(match.vendorId, 4, HexLetters::Lower) + ":" + formatHex(match.productId, 4, HexLetters::Lower);
}

struct ContextDeleter {
  void operator()(libusb_context* context) const { libusb_exit(context); }
};
struct HandleDeleter {
  void operator()(libusb_device_handle* handle) const { libusb_close(handle); }
};
struct DeviceUnref {
  void operator()(libusb_device* device) const { libusb_unref_device(device); }
};
struct ConfigDeleter {
  void operator()(libusb_config_descriptor* config) const { libusb_free_config_descriptor(config); }
};
using ContextPtr = std::unique_ptr<libusb_context, ContextDeleter>;
using HandlePtr = std::unique_ptr<libusb_device_handle, HandleDeleter>;
using DevicePtr = std::unique_ptr<libusb_device, DeviceUnref>;
using ConfigPtr = std::unique_ptr<libusb_config_descriptor, ConfigDeleter>;

// The `index`-th attached device with the wanted ids, referenced; null when
// there are not that many. `error` is set when the list cannot be read.
DevicePtr findDevice(libusb_context* context, const UsbDeviceMatch& match, int& error) {
  libusb_device** list = nullptr;
  const ssize_t count = libusb_get_device_list(context, &list);
  if (count < 0) {
    error = static_cast<int>(count);
    return nullptr;
  }
  DevicePtr found;
  int seen = 0;
  for (ssize_t i = 0; i < count && !found; ++i) {
    libusb_device_descriptor descriptor{};
    if (libusb_get_device_descriptor(list[i], &descriptor) != LIBUSB_SUCCESS) continue;
    if (descriptor.idVendor != match.vendorId || descriptor.idProduct != match.productId) continue;
    if (seen++ == match.index) found.reset(libusb_ref_device(list[i]));
  }
  libusb_free_device_list(list, 1);
  return found;
}

// The endpoints of the first alternate setting of `interfaceNumber` in the
// active configuration.
std::vector<UsbEndpointDescription> interfaceEndpoints(libusb_device* device, int interfaceNumber, int& error) {
  libusb_config_descriptor* raw = nullptr;
  error = libusb_get_active_config_descriptor(device, &raw);
  if (error != LIBUSB_SUCCESS) return {};
  const ConfigPtr config(raw);
  std::vector<UsbEndpointDescription> endpoints;
  for (int i = 0; i < config->bNumInterfaces; ++i) {
    const libusb_interface& interface = config->interface[i];
    if (interface.num_altsetting < 1) continue;
    const libusb_interface_descriptor& setting = interface.altsetting[0];
    if (setting.bInterfaceNumber != interfaceNumber) continue;
    for (int e = 0; e < setting.bNumEndpoints; ++e) {
      const libusb_endpoint_descriptor& endpoint = setting.endpoint[e];
      endpoints.push_back({endpoint.bEndpointAddress, endpoint.bmAttributes, endpoint.wMaxPacketSize});
    }
    break;
  }
  return endpoints;
}

UsbOpenResult failure(UsbOpenFailure problem) {
  UsbOpenResult result;
  problem.udevRules = udevRulesPath();
  result.status = usbOpenStatus(problem);
  result.message = usbOpenMessage(problem);
  return result;
}

}  // namespace

TransportStatus usbErrorStatus(int libusbError) {
  switch (libusbError) {
    case LIBUSB_SUCCESS: return TransportStatus::Ok;
    case LIBUSB_ERROR_TIMEOUT: return TransportStatus::TimedOut;
    case LIBUSB_ERROR_NO_DEVICE: return TransportStatus::Closed;
    case LIBUSB_ERROR_ACCESS: return TransportStatus::PermissionDenied;
    case LIBUSB_ERROR_NOT_FOUND: return TransportStatus::NotFound;
    default: return TransportStatus::Failed;
  }
}

std::string usbDeviceFile(int bus, int address) {
  return "/dev/bus/usb/" + formatZeroPadded(bus, 3) + "/" + formatZeroPadded(address, 3);
}

std::optional<unsigned int> usbTransferTimeoutMs(std::chrono::milliseconds timeout) {
  if (timeout.count() <= 0) return std::nullopt;
  constexpr auto kLongest = static_cast<long long>(std::numeric_limits<unsigned int>::max());
  return static_cast<unsigned int>(std::min<long long>(timeout.count(), kLongest));
}

std::optional<UsbEndpointChoice> chooseUsbEndpoints(std::span<const UsbEndpointDescription> endpoints) {
  std::optional<std::uint8_t> bulkIn;
  std::optional<std::uint8_t> bulkOut;
  std::optional<std::uint8_t> interruptIn;
  std::size_t bulkOutPacketSize = 0;
  for (const UsbEndpointDescription& endpoint : endpoints) {
    const bool in = (endpoint.address & kEndpointDirectionIn) != 0;
    const std::uint8_t type = endpoint.attributes & kTransferTypeMask;
    if (type == kTransferTypeBulk && in && !bulkIn) {
      bulkIn = endpoint.address;
    } else if (type == kTransferTypeBulk && !in && !bulkOut) {
      bulkOut = endpoint.address;
      bulkOutPacketSize = endpoint.maxPacketSize & kPacketSizeMask;
    } else if (type == kTransferTypeInterrupt && in && !interruptIn) {
      interruptIn = endpoint.address;
    }
  }
  if (!bulkIn || !bulkOut || !interruptIn || bulkOutPacketSize == 0) return std::nullopt;
  return UsbEndpointChoice{*bulkIn, *bulkOut, *interruptIn, bulkOutPacketSize};
}

std::string udevRulesPath() { return dataFolder() + "/udev/60-corvanta.rules"; }

TransportStatus usbOpenStatus(const UsbOpenFailure& failure) {
  if (failure.libusbError == LIBUSB_SUCCESS || failure.libusbError == LIBUSB_ERROR_NO_DEVICE) {
    return TransportStatus::NotFound;
  }
  // Every other failure concerns a device that is there: a step that found
  // no interface or configuration is a failure of that device, not a
  // missing one.
  return usbErrorStatus(failure.libusbError) == TransportStatus::PermissionDenied ? TransportStatus::PermissionDenied
                                                                                   : TransportStatus::Failed;
}

std::string usbOpenMessage(const UsbOpenFailure& failure) {
  const UsbDeviceMatch& match = failure.match;
  switch (usbOpenStatus(failure)) {
    case TransportStatus::NotFound: {
      std::string which = "USB id " + usbIdText(match);
      if (match.index > 0) which += ", number " + formatInteger(match.index + 1);
      return "No " + match.name + " is connected (" + which + "). Plug it in, switch it on and try again.";
    }
    case TransportStatus::PermissionDenied:
      return "Permission denied opening the " + match.name + " at " + failure.deviceFile +
             ". Install the udev rules that come with Corvanta, which let the logged-in user use it: "
             "sudo cp " + failure.udevRules + " /etc/udev/rules.d/ && sudo udevadm control --reload-rules && "
             "sudo udevadm trigger, then plug the device in again.";
    default: break;
  }
  if (failure.libusbError == LIBUSB_ERROR_BUSY) {
    return "The " + match.name + " at " + failure.deviceFile +
           " is in use by another program (gpsd, for example). Close that program and try again.";
  }
  const std::string reason = failure.step + " failed (" + libusbText(failure.libusbError) + ")";
  if (failure.deviceFile.empty()) return "Cannot look for the " + match.name + ": " + reason + ".";
  return "Cannot open the " + match.name + " at " + failure.deviceFile + ": " + reason + ".";
}

UsbOpenResult UsbDevice::open(const UsbDeviceMatch& match) {
  UsbOpenFailure problem{match, LIBUSB_SUCCESS, {}, {}, {}};
  libusb_context* rawContext = nullptr;
  if (const int error = libusb_init(&rawContext); error != LIBUSB_SUCCESS) {
    // libusb that cannot start says nothing about the device: never "not
    // connected".
    problem.libusbError = error == LIBUSB_ERROR_NO_DEVICE ? LIBUSB_ERROR_OTHER : error;
    problem.step = "starting libusb";
    return failure(problem);
  }
  ContextPtr context(rawContext);

  int error = LIBUSB_SUCCESS;
  const DevicePtr device = findDevice(context.get(), match, error);
  if (!device) {
    problem.libusbError = error;
    problem.step = "listing the USB devices";
    return failure(problem);
  }
  problem.deviceFile = usbDeviceFile(libusb_get_bus_number(device.get()), libusb_get_device_address(device.get()));

  const std::vector<UsbEndpointDescription> endpoints = interfaceEndpoints(device.get(), match.interfaceNumber, error);
  if (error != LIBUSB_SUCCESS) {
    problem.libusbError = error;
    problem.step = "reading its configuration";
    return failure(problem);
  }
  const std::optional<UsbEndpointChoice> choice = chooseUsbEndpoints(endpoints);
  if (!choice) {
    problem.libusbError = LIBUSB_ERROR_NOT_SUPPORTED;
    problem.step = "finding the bulk and interrupt endpoints of interface " + formatInteger(match.interfaceNumber);
    return failure(problem);
  }

  libusb_device_handle* rawHandle = nullptr;
  if (error = libusb_open(device.get(), &rawHandle); error != LIBUSB_SUCCESS) {
    problem.libusbError = error;
    problem.step = "opening it";
    return failure(problem);
  }
  HandlePtr handle(rawHandle);
  // A kernel driver bound to the interface is detached at the claim and
  // attached again when the interface is released. Systems without kernel
  // drivers to detach say "not supported"; that is fine.
  (void)libusb_set_auto_detach_kernel_driver(handle.get(), 1);
  if (error = libusb_claim_interface(handle.get(), match.interfaceNumber); error != LIBUSB_SUCCESS) {
    problem.libusbError = error;
    problem.step = "claiming interface " + formatInteger(match.interfaceNumber);
    return failure(problem);
  }

  UsbOpenResult result;
  result.status = TransportStatus::Ok;
  result.device.reset(new UsbDevice(context.release(), handle.release(), match.interfaceNumber, problem.deviceFile));
  result.device->bulkIn_ = choice->bulkIn;
  result.device->bulkOut_ = choice->bulkOut;
  result.device->interruptIn_ = choice->interruptIn;
  result.device->bulkOutPacketSize_ = choice->bulkOutPacketSize;
  return result;
}

UsbDevice::UsbDevice(libusb_context* context, libusb_device_handle* handle, int interfaceNumber, std::string deviceFile)
    : context_(context), handle_(handle), interfaceNumber_(interfaceNumber), deviceFile_(std::move(deviceFile)) {}

UsbDevice::~UsbDevice() {
  // Releasing gives the interface back to the kernel driver it was taken
  // from; a device that went away refuses, which changes nothing.
  (void)libusb_release_interface(handle_, interfaceNumber_);
  libusb_close(handle_);
  libusb_exit(context_);
}

TransportResult UsbDevice::transfer(std::uint8_t endpoint, bool interrupt, std::uint8_t* data, std::size_t length,
                                    std::chrono::milliseconds timeout, const char* operation) {
  const std::optional<unsigned int> timeoutMs = usbTransferTimeoutMs(timeout);
  if (!timeoutMs) return {TransportStatus::TimedOut, 0};
  // Transfers here are packets of a device protocol: a few kilobytes.
  const int wanted = static_cast<int>(std::min<std::size_t>(length, std::numeric_limits<int>::max()));
  int transferred = 0;
  const int error = interrupt ? libusb_interrupt_transfer(handle_, endpoint, data, wanted, &transferred, *timeoutMs)
                              : libusb_bulk_transfer(handle_, endpoint, data, wanted, &transferred, *timeoutMs);
  const std::size_t count = transferred > 0 ? static_cast<std::size_t>(transferred) : 0;
  if (error == LIBUSB_SUCCESS) return {TransportStatus::Ok, count};
  if (error == LIBUSB_ERROR_TIMEOUT) {
    // What came in before the time-out is kept: the next read would not
    // see it again.
    const bool in = (endpoint & kEndpointDirectionIn) != 0;
    return {in && count > 0 ? TransportStatus::Ok : TransportStatus::TimedOut, count};
  }
  const TransportStatus status = usbErrorStatus(error);
  lastError_ = deviceFile_ + ": " + operation + ": " +
               (status == TransportStatus::Closed ? std::string("device unplugged") : libusbText(error));
  return {status == TransportStatus::Ok ? TransportStatus::Failed : status, count};
}

TransportResult UsbDevice::bulkWrite(std::span<const std::uint8_t> bytes, std::chrono::milliseconds timeout) {
  // libusb takes a writable buffer for every direction; an out transfer
  // only reads it. A zero-length packet still needs a valid pointer.
  std::uint8_t none = 0;
  std::uint8_t* data = bytes.empty() ? &none : const_cast<std::uint8_t*>(bytes.data());
  return transfer(bulkOut_, false, data, bytes.size(), timeout, "bulk write");
}

TransportResult UsbDevice::bulkRead(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) {
  return transfer(bulkIn_, false, buffer.data(), buffer.size(), timeout, "bulk read");
}

TransportResult UsbDevice::interruptRead(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) {
  return transfer(interruptIn_, true, buffer.data(), buffer.size(), timeout, "interrupt read");
}

}  // namespace corvanta
