#include "devices/transport/usb_device.h"

#include <gtest/gtest.h>
#include <libusb.h>

#include "devices/gps/garmin_link.h"

namespace corvanta {
namespace {

using namespace std::chrono_literals;

TEST(UsbDeviceTest, ErrorStatuses) {
  struct Case {
    int error;
    TransportStatus status;
  };
  const std::vector<Case> cases = {
      {LIBUSB_SUCCESS, TransportStatus::Ok},
      {LIBUSB_ERROR_TIMEOUT, TransportStatus::TimedOut},
      {LIBUSB_ERROR_NO_DEVICE, TransportStatus::Closed},
      {LIBUSB_ERROR_ACCESS, TransportStatus::PermissionDenied},
      {LIBUSB_ERROR_NOT_FOUND, TransportStatus::NotFound},
      {LIBUSB_ERROR_IO, TransportStatus::Failed},
      {LIBUSB_ERROR_PIPE, TransportStatus::Failed},
      {LIBUSB_ERROR_OVERFLOW, TransportStatus::Failed},
      {LIBUSB_ERROR_BUSY, TransportStatus::Failed},
      {LIBUSB_ERROR_OTHER, TransportStatus::Failed},
  };
  for (const Case& c : cases) EXPECT_EQ(usbErrorStatus(c.error), c.status) << libusb_error_name(c.error);
}

TEST(UsbDeviceTest, DeviceFile) {
  EXPECT_EQ(usbDeviceFile(1, 5), "/dev/bus/usb/001/005");
  EXPECT_EQ(usbDeviceFile(12, 127), "/dev/bus/usb/012/127");
}

TEST(UsbDeviceTest, TimeOutsNeverBecomeAnEndlessWait) {
  EXPECT_EQ(usbTransferTimeoutMs(0ms), std::nullopt) << "libusb would wait for ever";
  EXPECT_EQ(usbTransferTimeoutMs(-5ms), std::nullopt);
  EXPECT_EQ(usbTransferTimeoutMs(1ms), 1U);
  EXPECT_EQ(usbTransferTimeoutMs(500ms), 500U);
  EXPECT_EQ(usbTransferTimeoutMs(std::chrono::milliseconds(1LL << 40)), 0xFFFFFFFFU);
}

TEST(UsbDeviceTest, ChoosesTheBulkAndInterruptEndpoints) {
  // A Garmin receiver's interface 0: interrupt in, bulk in, bulk out.
  const std::vector<UsbEndpointDescription> garmin = {{0x83, 0x03, 64}, {0x81, 0x02, 64}, {0x02, 0x02, 64}};
  const std::optional<UsbEndpointChoice> choice = chooseUsbEndpoints(garmin);
  ASSERT_TRUE(choice.has_value());
  EXPECT_EQ(choice->bulkIn, 0x81);
  EXPECT_EQ(choice->bulkOut, 0x02);
  EXPECT_EQ(choice->interruptIn, 0x83);
  EXPECT_EQ(choice->bulkOutPacketSize, 64U);

  // High speed, with the extra-transaction bits set in wMaxPacketSize, and
  // a second bulk-in endpoint that is not taken.
  const std::vector<UsbEndpointDescription> more = {
      {0x81, 0x02, 512}, {0x84, 0x02, 512}, {0x01, 0x02, 0x0A00}, {0x82, 0x03, 64}};
  const std::optional<UsbEndpointChoice> highSpeed = chooseUsbEndpoints(more);
  ASSERT_TRUE(highSpeed.has_value());
  EXPECT_EQ(highSpeed->bulkIn, 0x81);
  EXPECT_EQ(highSpeed->bulkOutPacketSize, 0x200U);

  const std::vector<std::vector<UsbEndpointDescription>> incomplete = {
      {},
      {{0x81, 0x02, 64}, {0x02, 0x02, 64}},                      // no interrupt in
      {{0x83, 0x03, 64}, {0x02, 0x02, 64}},                      // no bulk in
      {{0x83, 0x03, 64}, {0x81, 0x02, 64}, {0x02, 0x03, 64}},    // interrupt out, no bulk out
      {{0x83, 0x03, 64}, {0x81, 0x02, 64}, {0x02, 0x02, 0}},     // bulk out without a packet size
  };
  for (const auto& endpoints : incomplete) EXPECT_FALSE(chooseUsbEndpoints(endpoints).has_value());
}

UsbOpenFailure garminFailure(int error, std::string deviceFile) {
  UsbOpenFailure failure;
  failure.match = {GarminLink::kUsbVendorId, GarminLink::kUsbProductId, 0, 0, "Garmin USB GPS receiver"};
  failure.libusbError = error;
  failure.step = "opening it";
  failure.deviceFile = std::move(deviceFile);
  failure.udevRules = "/usr/share/corvanta/udev/60-corvanta.rules";
  return failure;
}

TEST(UsbDeviceTest, OpenMessages) {
  const UsbOpenFailure denied = garminFailure(LIBUSB_ERROR_ACCESS, "/dev/bus/usb/003/017");
  EXPECT_EQ(usbOpenStatus(denied), TransportStatus::PermissionDenied);
  const std::string deniedText = usbOpenMessage(denied);
  EXPECT_NE(deniedText.find("/dev/bus/usb/003/017"), std::string::npos) << deniedText;
  EXPECT_NE(deniedText.find("/usr/share/corvanta/udev/60-corvanta.rules"), std::string::npos) << deniedText;
  EXPECT_NE(deniedText.find("/etc/udev/rules.d/"), std::string::npos) << deniedText;
  EXPECT_EQ(deniedText.find("No "), std::string::npos) << "the device is there: " << deniedText;

  const UsbOpenFailure missing = garminFailure(LIBUSB_SUCCESS, "");
  EXPECT_EQ(usbOpenStatus(missing), TransportStatus::NotFound);
  EXPECT_EQ(usbOpenMessage(missing),
            "No Garmin USB GPS receiver is connected (USB id 091e:0003). Plug it in, switch it on and try again.");
  UsbOpenFailure second = missing;
  second.match.index = 1;
  EXPECT_NE(usbOpenMessage(second).find("number 2"), std::string::npos);
  EXPECT_EQ(usbOpenStatus(garminFailure(LIBUSB_ERROR_NO_DEVICE, "/dev/bus/usb/003/017")), TransportStatus::NotFound)
      << "unplugged while being opened";

  UsbOpenFailure noInterface = garminFailure(LIBUSB_ERROR_NOT_FOUND, "/dev/bus/usb/003/017");
  noInterface.step = "claiming interface 0";
  EXPECT_EQ(usbOpenStatus(noInterface), TransportStatus::Failed) << "the device is there";
  EXPECT_EQ(usbOpenMessage(noInterface).rfind("Cannot open the Garmin USB GPS receiver at /dev/bus/usb/003/017: "
                                              "claiming interface 0 failed",
                                              0),
            0U);

  const UsbOpenFailure busy = garminFailure(LIBUSB_ERROR_BUSY, "/dev/bus/usb/003/017");
  EXPECT_EQ(usbOpenStatus(busy), TransportStatus::Failed);
  EXPECT_NE(usbOpenMessage(busy).find("in use by another program"), std::string::npos);

  const UsbOpenFailure io = garminFailure(LIBUSB_ERROR_IO, "/dev/bus/usb/003/017");
  EXPECT_EQ(usbOpenMessage(io), "Cannot open the Garmin USB GPS receiver at /dev/bus/usb/003/017: opening it failed (" +
                                    std::string(libusb_strerror(LIBUSB_ERROR_IO)) + ").");
}

TEST(UsbDeviceTest, OpeningADeviceThatIsNotThere) {
  // No device has these ids; on a machine without USB at all libusb itself
  // cannot start. Either way: a status, a message, no device, no wait.
  const UsbOpenResult result = UsbDevice::open({0xFFFF, 0xFFFE, 0, 0, "test device"});
  EXPECT_NE(result.status, TransportStatus::Ok);
  EXPECT_EQ(result.device, nullptr);
  EXPECT_NE(result.message.find("test device"), std::string::npos) << result.message;
}

}  // namespace
}  // namespace corvanta
