#pragma once

// HID devices through hidapi (hidraw backend): enumeration by vendor and
// product id, opening by device path (/dev/hidraw3), and the opened device
// as a HidTransport.
//
// Report lengths come from the device's report descriptor, which the
// kernel publishes in sysfs (hidapi 0.13 has no call for it). When it
// cannot be read or parsed, the device is taken to have unnumbered reports
// and feature and input reports of kDefaultFeatureReportLength bytes.
//
// hidapi keeps process-wide state. It is set up once, on first use, under
// std::call_once; hid_exit() is never called, because another part of the
// process may still hold a device (the system frees everything at exit).
// The calls that report errors through hidapi's one global error text
// (enumerate, open) are serialised by one lock, so HidapiBus may be used
// from several threads; each opened device belongs to one thread at a time.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "devices/transport/hid_report_descriptor.h"
#include "devices/transport/hid_transport.h"

namespace corvanta {

// Feature report length (ID byte included) assumed for a device whose
// report descriptor cannot be read: one full-speed USB packet.
inline constexpr std::size_t kDefaultFeatureReportLength = 64;


struct HidDeviceInfo {
  std::string path;  // /dev/hidrawN
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
  int interfaceNumber = -1;
};

class HidapiBus final : public HidBus {
 public:
  // The attached devices with this vendor and product id (0 matches any),
  // in the order the system lists them. Empty when there are none or hidapi
  // cannot start.
  std::vector<HidDeviceInfo> enumerate(std::uint16_t vendorId, std::uint16_t productId);

  // Opens the device node `path` for reading and writing.
  HidOpenResult openPath(const std::string& path);

  HidOpenResult open(std::uint16_t vendorId, std::uint16_t productId) override;
};

// The report layout of a device node: its report descriptor's, or the
// default (unnumbered reports, feature and input reports of
// kDefaultFeatureReportLength) when it cannot be read or parsed.
// `sysfsRoot` is for tests.
HidReportLayout hidReportLayout(const std::string& devicePath, const std::filesystem::path& sysfsRoot = "/sys");

// The message for a device node that could not be opened. `detail` is the
// system's text for the failure (may be empty).
std::string hidOpenMessage(TransportStatus status, const std::string& path, const std::string& detail);

// The status an errno value from opening a device node maps to.
TransportStatus hidOpenStatus(int error);

}  // namespace corvanta
