/*
 * Opens HID devices on Linux hidraw nodes through hidapi and wraps each open device as a
 * HidTransport. HidapiBus::open enumerates matching devices and tries openPath on each. openPath
 * checks access, checks that the node is hidraw, starts the library and opens the node under a
 * shared lock. It then builds a HidapiDevice with the report layout read from sysfs. HidapiDevice
 * sends and fetches feature reports and reads input reports, turning failures into a
 * TransportStatus plus lastError text. One process-wide library object holds the one-time start
 * and the lock that every call reading hidapi's global error text takes.
 */
#include "devices/transport/hid_device.h"
#include "devices/transport/usb_device.h"

#include <hidapi/hidapi.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace corvanta {
namespace {

// hidapi's process-wide part: set up once, and one lock around the calls
// that use its global error text.
struct HidapiLibrary {
  // Guards hid_init: once the lambda returns, a failed start is not tried again, and ready stays
  // false for the life of the process.
  std::once_flag initOnce;
  bool ready = false;
  std::mutex globalCalls;
};

// A function-local static, so it is constructed on first use and shared by all callers and
// threads.
HidapiLibrary& hidapiLibrary() {
  static HidapiLibrary library;
  return library;
}

// Starts hidapi the first time; false when it cannot start.
bool startHidapi() {
  HidapiLibrary& library = hidapiLibrary();
  std::call_once(library.initOnce, [&library] {
    const std::lock_guard lock(library.globalCalls);
    library.ready = hid_init() == 0;
  });
  return library.ready;
}

// hidapi's texts are wide strings of ASCII (the C library's error texts);
// anything else becomes '?'.
std::string narrow(const wchar_t* text) {
  std::string result;
  if (text == nullptr) return result;
  // A wide character of 0x80 or above, or a negative one, turns into '?', so a non-ASCII character
  // such as é shows as one '?'.
  for (; *text != L'\0'; ++text) result += (*text > 0 && *text < 0x80) ? static_cast<char>(*text) : '?';
  return result;
}

// Error 0 gives an empty detail, which hidOpenMessage then leaves out of the message.
std::string systemText(int error) { return error == 0 ? std::string() : std::string(std::strerror(error)); }

std::string usbId(std::uint16_t vendorId, std::uint16_t productId) {
  char text[16];
  // The output is always 9 characters, so 16 bytes is enough; vendor 0x1a2b and product 0x3c give
  // "1a2b:003c".
  std::snprintf(text, sizeof text, "%04x:%04x", static_cast<unsigned>(vendorId), static_cast<unsigned>(productId));
  return text;
}

// A character device whose kernel subsystem is hidraw (a link such as a
// udev alias is followed).
bool isHidrawNode(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISCHR(info.st_mode)) return false;
  // The device number as "major:minor" names the node's entry under /sys/dev/char; canonical
  // resolves its subsystem link to the subsystem directory, and any error yields false.
  const std::string device = std::to_string(major(info.st_rdev)) + ":" + std::to_string(minor(info.st_rdev));
  std::error_code error;
  const std::filesystem::path subsystem =
      std::filesystem::canonical(std::filesystem::path("/sys/dev/char") / device / "subsystem", error);
  return !error && subsystem.filename() == "hidraw";
}

class HidapiDevice final : public HidTransport {
 public:
  // input_ has one byte more than the largest report, leaving room for the 0 put in front of
  // unnumbered reports.
  HidapiDevice(hid_device* device, std::string path, HidReportLayout layout)
      : device_(device), path_(std::move(path)), layout_(layout), input_(kMaxHidReportBytes + 1) {}
  ~HidapiDevice() override { hid_close(device_); }
  HidapiDevice(const HidapiDevice&) = delete;
  HidapiDevice& operator=(const HidapiDevice&) = delete;

  TransportStatus sendFeatureReport(std::span<const std::uint8_t> report) override {
    // An empty report has no report ID byte and is refused before hidapi sees it.
    if (report.empty()) return failWith("send feature report: empty report");
    const int sent = hid_send_feature_report(device_, report.data(), report.size());
    if (sent < 0) return fail("send feature report");
    if (static_cast<std::size_t>(sent) != report.size()) {
      return failWith("send feature report: " + std::to_string(sent) + " of " + std::to_string(report.size()) +
                      " bytes went out");
    }
    return TransportStatus::Ok;
  }

  TransportResult getFeatureReport(std::span<std::uint8_t> report) override {
    if (report.empty()) return {failWith("get feature report: no room for the report ID"), 0};
    const int received = hid_get_feature_report(device_, report.data(), report.size());
    if (received < 0) return {fail("get feature report"), 0};
    // The count is clamped so the caller never sees more than its buffer holds.
    return {TransportStatus::Ok, std::min(static_cast<std::size_t>(received), report.size())};
  }

  TransportResult readInputReport(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) override {
    // Never -1: hidapi waits for ever then.
    const int timeoutMs = static_cast<int>(std::clamp<long long>(timeout.count(), 0, INT_MAX));
    // hidraw hands over a report without an ID byte when the device does
    // not number its reports: read behind a 0 so every report starts with
    // its ID.
    const std::size_t offset = layout_.numberedReports ? 0 : 1;
    // For an unnumbered 8-byte report, the data lands at input_[1..8], received is 8, and length
    // becomes 9 with a 0 at input_[0].
    const int received = hid_read_timeout(device_, input_.data() + offset, input_.size() - offset, timeoutMs);
    if (received < 0) return {fail("read"), 0};
    if (received == 0) return {TransportStatus::TimedOut, 0};
    // For numbered reports input_[0] already holds the ID and is left as it is.
    input_[0] = layout_.numberedReports ? input_[0] : 0;
    const std::size_t length = static_cast<std::size_t>(received) + offset;
    // A report longer than the caller's buffer is cut short; the excess bytes are dropped.
    const std::size_t copied = std::min(length, buffer.size());
    std::copy_n(input_.begin(), copied, buffer.begin());
    return {TransportStatus::Ok, copied};
  }

  std::size_t featureReportLength() const override { return layout_.featureReportLength; }
  std::string lastError() const override { return lastError_; }

 private:
  // A failed call: Closed when the device node has gone (unplugged), else
  // Failed, with hidapi's text.
  TransportStatus fail(const char* operation) {
    // The node's disappearance is what tells an unplugged device from another failure.
    const bool gone = ::access(path_.c_str(), F_OK) != 0;
    const std::string detail = gone ? std::string("device unplugged") : narrow(hid_error(device_));
    lastError_ = path_ + ": " + operation + ": " + detail;
    return gone ? TransportStatus::Closed : TransportStatus::Failed;
  }
  TransportStatus failWith(const std::string& text) {
    lastError_ = path_ + ": " + text;
    return TransportStatus::Failed;
  }

  hid_device* device_;
  std::string path_;
  HidReportLayout layout_;
  std::vector<std::uint8_t> input_;
  std::string lastError_;
};

}  // namespace

TransportStatus hidOpenStatus(int error) { return openErrorStatus(error); }

std::string hidOpenMessage(TransportStatus status, const std::string& path, const std::string& detail) {
  switch (status) {
    case TransportStatus::Ok: return {};
    // Every status other than Ok, PermissionDenied and NotFound (Closed, TimedOut, Failed) falls
    // to the generic text below, with the detail appended when there is one.
    case TransportStatus::PermissionDenied:
      return "Permission denied opening " + path +
             ". Install the udev rules that come with Corvanta, which let the logged-in user use it: "
             "sudo cp " + udevRulesPath() + " /etc/udev/rules.d/ && sudo udevadm control --reload-rules && "
             "sudo udevadm trigger, then plug the device in again.";
    case TransportStatus::NotFound: return "No HID device " + path + ". Check that the device is plugged in.";
    default: {
      std::string message = "Cannot open HID device " + path;
      if (!detail.empty()) message += ": " + detail;
      return message + ".";
    }
  }
}

HidReportLayout hidReportLayout(const std::string& devicePath, const std::filesystem::path& sysfsRoot) {
  if (const auto descriptor = readReportDescriptor(devicePath, sysfsRoot)) {
    if (const auto layout = parseReportDescriptor(*descriptor)) return *layout;
  }
  // Used when the descriptor cannot be read or parsed: both report lengths become
  // kDefaultFeatureReportLength.
  HidReportLayout fallback;
  fallback.featureReportLength = kDefaultFeatureReportLength;
  fallback.inputReportLength = kDefaultFeatureReportLength;
  return fallback;
}

std::vector<HidDeviceInfo> HidapiBus::enumerate(std::uint16_t vendorId, std::uint16_t productId) {
  std::vector<HidDeviceInfo> devices;
  if (!startHidapi()) return devices;
  // The lock is held until the list is freed, so no other hidapi call overlaps the enumeration.
  const std::lock_guard lock(hidapiLibrary().globalCalls);
  hid_device_info* const list = hid_enumerate(vendorId, productId);
  for (const hid_device_info* info = list; info != nullptr; info = info->next) {
    // Entries without a path cannot be opened later and are skipped.
    if (info->path == nullptr) continue;
    devices.push_back({info->path, info->vendor_id, info->product_id, info->interface_number});
  }
  hid_free_enumeration(list);
  return devices;
}

HidOpenResult HidapiBus::openPath(const std::string& path) {
  HidOpenResult result;
  // Ask the system first: hidapi reports a failed open without the errno
  // that tells a missing permission from the rest.
  if (::access(path.c_str(), R_OK | W_OK) != 0) {
    const int error = errno;
    result.status = hidOpenStatus(error);
    // An errno that maps to Ok is forced to Failed, so a refused access never reads as success.
    if (result.status == TransportStatus::Ok) result.status = TransportStatus::Failed;
    result.message = hidOpenMessage(result.status, path, systemText(error));
    return result;
  }
  // hidapi 0.13 crashes when asked to open anything but a hidraw node.
  if (!isHidrawNode(path)) {
    result.status = TransportStatus::Failed;
    result.message = hidOpenMessage(result.status, path, "not a hidraw device");
    return result;
  }
  if (!startHidapi()) {
    result.status = TransportStatus::Failed;
    result.message = hidOpenMessage(result.status, path, "the HID library cannot start");
    return result;
  }
  hid_device* device = nullptr;
  {
    const std::lock_guard lock(hidapiLibrary().globalCalls);
    device = hid_open_path(path.c_str());
    if (device == nullptr) {
      result.status = TransportStatus::Failed;
      // hid_error(nullptr) returns the global error text, read under the same lock as the open
      // that set it.
      result.message = hidOpenMessage(result.status, path, narrow(hid_error(nullptr)));
      return result;
    }
  }
  result.status = TransportStatus::Ok;
  result.device = std::make_unique<HidapiDevice>(device, path, hidReportLayout(path));
  return result;
}

HidOpenResult HidapiBus::open(std::uint16_t vendorId, std::uint16_t productId) {
  HidOpenResult result;
  // The result stays NotFound when enumeration returns nothing, which includes hidapi failing to
  // start.
  result.status = TransportStatus::NotFound;
  result.message = "No USB HID device " + usbId(vendorId, productId) + " is attached.";
  bool failed = false;
  for (const HidDeviceInfo& info : enumerate(vendorId, productId)) {
    HidOpenResult attempt = openPath(info.path);
    if (attempt.status == TransportStatus::Ok) return attempt;
    // Of several devices that cannot be opened, the first one denied to
    // this user is reported: that is the one the user can fix.
    const bool denied = attempt.status == TransportStatus::PermissionDenied;
    // With three devices that fail as Failed, PermissionDenied and PermissionDenied, the result
    // becomes the first, then the second; the third is ignored.
    if (!failed || (denied && result.status != TransportStatus::PermissionDenied)) {
      result = std::move(attempt);
      failed = true;
    }
  }
  return result;
}

}  // namespace corvanta
