/*
 * Tests the HID report descriptor parser and the reader that loads a hidraw node's descriptor from
 * a sysfs tree. Well-formed descriptors must produce the expected input, output and feature
 * lengths and the numbered flag. Truncated items, bad report IDs, unbalanced or over-deep
 * push/pop, oversized fields or reports, and overlong descriptors must produce no value. The
 * reader must accept only proper hidraw device paths and enforce the descriptor size limit
 * inclusively.
 */
#include "devices/transport/hid_report_descriptor.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "support/temporary_folder.h"

namespace corvanta {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Vendor page, one application collection: a 63-byte unnumbered feature
// report and a 64-byte input report.
const Bytes kUnnumbered = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08,
                           0x95, 0x3F, 0x09, 0x01, 0xB1, 0x02, 0x95, 0x40, 0x09, 0x01, 0x81, 0x02, 0xC0};

// 512 fields of 256 bits: a feature report of exactly kMaxHidReportBytes.
const Bytes kLongestReport = {0x76, 0x00, 0x01, 0x96, 0x00, 0x02, 0xB1, 0x02};

// Concatenates descriptor fragments in order, so a case can reuse a whole descriptor and add items
// after it.
Bytes joined(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST(HidReportDescriptorTest, LengthsOfWellFormedDescriptors) {
  struct Case {
    const char* name;
    Bytes descriptor;
    HidReportLayout layout;
  };
  // Expected layouts are {input, output, feature, numbered}, and each length is the longest report
  // of that kind plus one byte. In the numbered case that gives input 8+1=9, output 4+1=5 and
  // feature 32+1=33, the larger of the two feature reports. Bit fields round up per report: 1 byte
  // + 2 bytes = 3, plus one = 4. An empty descriptor has no reports, so every length is 0.
  const std::vector<Case> cases = {
      {"unnumbered reports", kUnnumbered, {65, 0, 64, false}},
      {"empty descriptor", {}, {0, 0, 0, false}},
      {"numbered reports: the longest of each kind",
       joined({{0x06, 0x00, 0xFF, 0xA1, 0x01, 0x75, 0x08},
               {0x85, 0x01, 0x95, 0x10, 0xB1, 0x02, 0x95, 0x08, 0x81, 0x02},  // ID 1: feature 16, input 8
               {0x85, 0x02, 0x95, 0x20, 0xB1, 0x02, 0x95, 0x04, 0x91, 0x02},  // ID 2: feature 32, output 4
               {0xC0}}),
       {9, 5, 33, true}},
      {"fields of a report add up, bits round up to bytes",
       // 3 x 1 bit + 1 x 5 bits = 1 byte; then 9 x 1 bit = 2 bytes more.
       {0x75, 0x01, 0x95, 0x03, 0x81, 0x02, 0x75, 0x05, 0x95, 0x01, 0x81, 0x01, 0x75, 0x01, 0x95, 0x09, 0x81, 0x02},
       {4, 0, 0, false}},
      {"push and pop restore size, count and report ID",
       {0x85, 0x01, 0x75, 0x08, 0x95, 0x02, 0xA4, 0x85, 0x02, 0x95, 0x10, 0xB1, 0x02, 0xB4, 0xB1, 0x02},
       {0, 0, 17, true}},
      {"4-byte and long items",
       {0x77, 0x08, 0x00, 0x00, 0x00, 0x97, 0x0A, 0x00, 0x00, 0x00, 0xFE, 0x02, 0x10, 0xAA, 0xBB, 0xB1, 0x02},
       {0, 0, 11, false}},
      {"a zero-length report still exists", {0x75, 0x08, 0x95, 0x00, 0xB1, 0x02}, {0, 0, 1, false}},
      {"the longest report allowed", kLongestReport, {0, 0, kMaxHidReportBytes + 1, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every well-formed case must parse, so the assertion stops before dereferencing an empty
    // optional.
    const std::optional<HidReportLayout> layout = parseReportDescriptor(c.descriptor);
    ASSERT_TRUE(layout.has_value());
    EXPECT_EQ(*layout, c.layout) << "input " << layout->inputReportLength << ", output "
                                 << layout->outputReportLength << ", feature " << layout->featureReportLength;
  }
}

TEST(HidReportDescriptorTest, MalformedDescriptorsAreRefused) {
  Bytes deepPush;
  // Thirty-three pushes with no pop exceed the nesting the parser allows.
  for (int i = 0; i < 33; ++i) deepPush.push_back(0xA4);
  struct Case {
    const char* name;
    Bytes descriptor;
  };
  // The refused cases cover truncation at each item form, report IDs outside 1..255, pop
  // underflow, over-deep push, field size and count past their limits, a report one bit past
  // kMaxHidReportBytes, and a descriptor one byte too long.
  const std::vector<Case> cases = {
      {"item cut off", {0x75, 0x08, 0x96, 0x10}},
      {"4-byte item cut off", {0x77, 0x08, 0x00}},
      {"long item header cut off", {0xFE, 0x05}},
      {"long item data cut off", {0xFE, 0x05, 0x10, 0x01, 0x02}},
      {"report ID 0", {0x85, 0x00, 0xB1, 0x02}},
      {"report ID 256", {0x86, 0x00, 0x01}},
      {"pop without push", {0xB4}},
      {"push nested too deep", deepPush},
      {"field wider than 256 bits", {0x76, 0x01, 0x01}},
      {"field counted too often", {0x96, 0x01, 0x30}},
      {"report one bit too long", joined({kLongestReport, {0x75, 0x01, 0x95, 0x01, 0xB1, 0x02}})},
      {"descriptor too long", Bytes(kMaxReportDescriptorBytes + 1, 0x00)},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(parseReportDescriptor(c.descriptor).has_value()) << c.name;
  }
  // The longest descriptor allowed is read (0x00 items are main items
  // without a report).
  EXPECT_TRUE(parseReportDescriptor(Bytes(kMaxReportDescriptorBytes, 0x00)).has_value());
}

TEST(HidReportDescriptorTest, ReadsTheDescriptorOfAHidrawNode) {
  testing::TemporaryFolder sysfs;
  const std::filesystem::path device = std::filesystem::path(sysfs.path()) / "class/hidraw/hidraw7/device";
  std::filesystem::create_directories(device);
  // Each write replaces the descriptor file, so the reads below see only the latest content.
  const auto write = [&](const Bytes& bytes) {
    std::ofstream(device / "report_descriptor", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  };
  write(kUnnumbered);
  // /dev/hidraw7 resolves to class/hidraw/hidraw7/device/report_descriptor under the given root.
  EXPECT_EQ(readReportDescriptor("/dev/hidraw7", sysfs.path()), kUnnumbered);

  // Refused: a node with no descriptor, a different device, no number, another directory, a path
  // using "..", trailing characters after the number, and a relative name.
  for (const char* path : {"/dev/hidraw8", "/dev/sda", "/dev/hidraw", "/tmp/hidraw7", "/dev/../dev/hidraw7",
                           "/dev/hidraw7x", "hidraw7"}) {
    EXPECT_FALSE(readReportDescriptor(path, sysfs.path()).has_value()) << path;
  }

  write(Bytes(kMaxReportDescriptorBytes, 0x00));
  // value_or gives size 0 if the read fails, so a refusal shows up as a size mismatch rather than
  // a crash.
  EXPECT_EQ(readReportDescriptor("/dev/hidraw7", sysfs.path()).value_or(Bytes{}).size(), kMaxReportDescriptorBytes);
  write(Bytes(kMaxReportDescriptorBytes + 1, 0x00));
  // One byte over the limit gives no value at all, not a truncated read.
  EXPECT_FALSE(readReportDescriptor("/dev/hidraw7", sysfs.path()).has_value());
}

}  // namespace
}  // namespace corvanta
