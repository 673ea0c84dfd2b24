/*
 * Tests the HID transport: the open-failure messages and how errno values map to statuses, opening
 * paths and vendor/product ids that are not HID devices, and the permission-denied case run in a
 * forked child without privileges. It also checks how the report layout is read from a sysfs tree
 * given as a root folder, with a fallback when there is none, and that one HidapiBus per thread
 * can open devices concurrently. Each test builds its own files in a TemporaryFolder, so no real
 * device is needed.
 */
#include "devices/transport/hid_device.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <thread>
#include <vector>

#include "support/temporary_folder.h"

namespace corvanta {
namespace {

bool mentions(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Only EACCES and EPERM become PermissionDenied, and both ENOENT and ENODEV become NotFound. EBUSY
// stands for any other errno and maps to Failed, whose message carries the system's error text.
TEST(HidDeviceTest, OpenMessagesNameTheDeviceAndTheFix) {
  const std::string denied = hidOpenMessage(TransportStatus::PermissionDenied, "/dev/hidraw3", "Permission denied");
  EXPECT_TRUE(mentions(denied, "/dev/hidraw3")) << denied;
  EXPECT_TRUE(mentions(denied, "/udev/60-corvanta.rules")) << denied;
  EXPECT_TRUE(mentions(denied, "/etc/udev/rules.d/")) << denied;
  EXPECT_FALSE(mentions(denied, "No HID device")) << denied;

  EXPECT_TRUE(mentions(hidOpenMessage(TransportStatus::NotFound, "/dev/hidraw9", {}), "/dev/hidraw9"));
  const std::string failed = hidOpenMessage(TransportStatus::Failed, "/dev/hidraw2", "Device or resource busy");
  EXPECT_TRUE(mentions(failed, "/dev/hidraw2") && mentions(failed, "busy")) << failed;
  // Ok produces no message, so callers can test the text for emptiness instead of the status.
  EXPECT_TRUE(hidOpenMessage(TransportStatus::Ok, "/dev/hidraw2", {}).empty());

  EXPECT_EQ(hidOpenStatus(EACCES), TransportStatus::PermissionDenied);
  EXPECT_EQ(hidOpenStatus(EPERM), TransportStatus::PermissionDenied);
  EXPECT_EQ(hidOpenStatus(ENOENT), TransportStatus::NotFound);
  EXPECT_EQ(hidOpenStatus(ENODEV), TransportStatus::NotFound);
  EXPECT_EQ(hidOpenStatus(EBUSY), TransportStatus::Failed);
}

TEST(HidDeviceTest, OpeningWhatIsNotAHidDeviceFails) {
  HidapiBus bus;
  // A path that does not exist is NotFound, and every failing open leaves the device pointer null.
  const HidOpenResult missing = bus.openPath("/dev/hidraw-none-such");
  EXPECT_EQ(missing.status, TransportStatus::NotFound);
  EXPECT_TRUE(mentions(missing.message, "/dev/hidraw-none-such")) << missing.message;
  EXPECT_EQ(missing.device, nullptr);

  testing::TemporaryFolder folder;
  const std::string file = folder / "hidraw0";
  std::ofstream(file) << "not a device";
  // A file that exists but is not a HID node is Failed, not NotFound, so the two cases get
  // different advice.
  const HidOpenResult notHid = bus.openPath(file);
  EXPECT_EQ(notHid.status, TransportStatus::Failed);
  EXPECT_TRUE(mentions(notHid.message, file)) << notHid.message;
  EXPECT_EQ(notHid.device, nullptr);

  // A character device, but not a HID one.
  const HidOpenResult null = bus.openPath("/dev/null");
  EXPECT_EQ(null.status, TransportStatus::Failed);
  EXPECT_TRUE(mentions(null.message, "/dev/null")) << null.message;

  // Nobody makes a device with these ids.
  const HidOpenResult absent = bus.open(0xFFFF, 0xFFFE);
  EXPECT_EQ(absent.status, TransportStatus::NotFound);
  EXPECT_TRUE(mentions(absent.message, "ffff:fffe")) << absent.message;
  // Enumerating the same ids finds nothing, which matches the NotFound above.
  EXPECT_TRUE(bus.enumerate(0xFFFF, 0xFFFE).empty());
}

TEST(HidDeviceTest, PermissionDeniedNamesTheDeviceFileAndTheRules) {
  testing::TemporaryFolder folder;
  const std::string node = folder / "hidraw5";
  std::ofstream(node) << "";
  // The folder has to be searchable by others so that the unprivileged child can reach the node.
  // The node itself is readable and writable by its owner only.
  ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(node.c_str(), 0600), 0);
  // Root may open anything: try as an unprivileged user in a child.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A non-root user owns the node, so mode 0 is needed to deny even the owner. Root instead
    // drops its group before its user, because once the uid is unprivileged setgid would fail.
    // Exit code 2 marks a setup failure, so it is never mistaken for a failed check (1).
    if (::getuid() != 0) {
      if (::chmod(node.c_str(), 0) != 0) ::_exit(2);
    } else if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
      ::_exit(2);
    }
    HidapiBus bus;
    const HidOpenResult result = bus.openPath(node);
    const bool named = mentions(result.message, node) && mentions(result.message, "60-corvanta.rules");
    ::_exit(result.status == TransportStatus::PermissionDenied && named && !result.device ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  // A setup failure aborts the test with its own message, so it is not reported as a wrong status.
  ASSERT_NE(WEXITSTATUS(status), 2) << "could not drop privileges for the test";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(HidDeviceTest, ReportLayoutFromSysfsOrTheDefault) {
  testing::TemporaryFolder sysfs;
  // No descriptor: unnumbered reports and the default feature length.
  const HidReportLayout fallback = hidReportLayout("/dev/hidraw2", sysfs.path());
  EXPECT_EQ(fallback.featureReportLength, kDefaultFeatureReportLength);
  EXPECT_FALSE(fallback.numberedReports);

  const std::filesystem::path device = std::filesystem::path(sysfs.path()) / "class/hidraw/hidraw2/device";
  std::filesystem::create_directories(device);
  // Report ID 0x53, a 63-byte feature report.
  const std::vector<std::uint8_t> numbered = {0x85, 0x53, 0x75, 0x08, 0x95, 0x3F, 0xB1, 0x02};
  std::ofstream(device / "report_descriptor", std::ios::binary)
      .write(reinterpret_cast<const char*>(numbered.data()), static_cast<std::streamsize>(numbered.size()));
  // Report lengths count the report ID byte: 63 data bytes + 1 = 64.
  const HidReportLayout layout = hidReportLayout("/dev/hidraw2", sysfs.path());
  EXPECT_EQ(layout.featureReportLength, 64u);
  EXPECT_TRUE(layout.numberedReports);

  // A descriptor that does not parse falls back as well.
  std::ofstream(device / "report_descriptor", std::ios::binary) << '\xB4';
  // A descriptor that fails to parse gives exactly the no-descriptor layout, field for field.
  EXPECT_EQ(hidReportLayout("/dev/hidraw2", sysfs.path()), fallback);
}

TEST(HidDeviceTest, BusMayBeUsedFromSeveralThreads) {
  // hidapi's global error text is shared: unserialised, these calls race
  // (the sanitizer builds see it).
  testing::TemporaryFolder folder;
  const std::string file = folder / "hidraw0";
  std::ofstream(file) << "not a device";
  std::vector<std::thread> threads;
  // Each thread counts in its own slot, so the counting itself is not shared state.
  std::vector<int> failures(4, 0);
  for (std::size_t t = 0; t < failures.size(); ++t) {
    threads.emplace_back([&, t] {
      // Every thread has its own bus, so any race would come only from state the library shares
      // across instances.
      HidapiBus bus;
      for (int i = 0; i < 20; ++i) {
        if (bus.open(0xFFFF, 0xFFFE).status != TransportStatus::NotFound) ++failures[t];
        if (bus.openPath(file).status != TransportStatus::Failed) ++failures[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace corvanta
