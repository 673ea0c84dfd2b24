#include "devices/transport/hid_report_descriptor.h"

#include <algorithm>
#include <array>
#include <fstream>

namespace corvanta {
namespace {

// Limits the kernel's HID parser applies too: a descriptor beyond them is
// not one a device can use.
constexpr std::uint32_t kMaxFieldBits = 256;
constexpr std::uint32_t kMaxFieldCount = 12288;
constexpr std::size_t kMaxPushDepth = 32;

constexpr std::uint8_t kLongItemPrefix = 0xFE;

enum ItemType : std::uint8_t { kMain = 0, kGlobal = 1, kLocal = 2 };

// Main item tags of the three report kinds, and the global tags used here.
constexpr std::uint8_t kTagInput = 0x8;
constexpr std::uint8_t kTagOutput = 0x9;
constexpr std::uint8_t kTagFeature = 0xB;
constexpr std::uint8_t kTagReportSize = 0x7;
constexpr std::uint8_t kTagReportId = 0x8;
constexpr std::uint8_t kTagReportCount = 0x9;
constexpr std::uint8_t kTagPush = 0xA;
constexpr std::uint8_t kTagPop = 0xB;

struct GlobalState {
  std::uint32_t reportSizeBits = 0;
  std::uint32_t reportCount = 0;
  std::uint8_t reportId = 0;
};

enum ReportKind : std::size_t { kInput = 0, kOutput = 1, kFeature = 2 };

// Bits of each report (by ID) of each kind; a report of a kind exists once
// a main item of that kind named it.
struct ReportBits {
  std::array<std::array<std::uint64_t, 256>, 3> bits{};
  std::array<bool, 3> any{};
};

std::size_t lengthOf(const ReportBits& reports, ReportKind kind) {
  if (!reports.any[kind]) return 0;
  const std::uint64_t longest = *std::max_element(reports.bits[kind].begin(), reports.bits[kind].end());
  return 1 + static_cast<std::size_t>((longest + 7) / 8);
}

}  // namespace

std::optional<HidReportLayout> parseReportDescriptor(std::span<const std::uint8_t> descriptor) {
  if (descriptor.size() > kMaxReportDescriptorBytes) return std::nullopt;
  GlobalState global;
  std::vector<GlobalState> pushed;
  ReportBits reports;
  HidReportLayout layout;

  std::size_t at = 0;
  while (at < descriptor.size()) {
    const std::uint8_t prefix = descriptor[at];
    if (prefix == kLongItemPrefix) {
      // 0xFE, data size, tag, data: carries nothing about lengths.
      if (descriptor.size() - at < 3) return std::nullopt;
      const std::size_t dataBytes = descriptor[at + 1];
      if (descriptor.size() - at - 3 < dataBytes) return std::nullopt;
      at += 3 + dataBytes;
      continue;
    }
    const std::size_t sizeCode = prefix & 0x3u;
    const std::size_t dataBytes = sizeCode == 3 ? 4 : sizeCode;
    if (descriptor.size() - at - 1 < dataBytes) return std::nullopt;
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < dataBytes; ++i) value |= std::uint32_t{descriptor[at + 1 + i]} << (8 * i);
    const auto type = static_cast<std::uint8_t>((prefix >> 2) & 0x3u);
    const auto tag = static_cast<std::uint8_t>(prefix >> 4);
    at += 1 + dataBytes;

    if (type == kGlobal) {
      switch (tag) {
        case kTagReportSize:
          if (value > kMaxFieldBits) return std::nullopt;
          global.reportSizeBits = value;
          break;
        case kTagReportCount:
          if (value > kMaxFieldCount) return std::nullopt;
          global.reportCount = value;
          break;
        case kTagReportId:
          if (value == 0 || value > 255) return std::nullopt;
          global.reportId = static_cast<std::uint8_t>(value);
          layout.numberedReports = true;
          break;
        case kTagPush:
          if (pushed.size() >= kMaxPushDepth) return std::nullopt;
          pushed.push_back(global);
          break;
        case kTagPop:
          if (pushed.empty()) return std::nullopt;
          global = pushed.back();
          pushed.pop_back();
          break;
        default: break;
      }
    } else if (type == kMain && (tag == kTagInput || tag == kTagOutput || tag == kTagFeature)) {
      const ReportKind kind = tag == kTagInput ? kInput : tag == kTagOutput ? kOutput : kFeature;
      // At most 256 x 12288 bits per item and 4096 items: no overflow.
      std::uint64_t& bits = reports.bits[kind][global.reportId];
      bits += std::uint64_t{global.reportSizeBits} * global.reportCount;
      if (bits > std::uint64_t{kMaxHidReportBytes} * 8) return std::nullopt;
      reports.any[kind] = true;
    }
    // Local items and collections do not change lengths.
  }

  layout.inputReportLength = lengthOf(reports, kInput);
  layout.outputReportLength = lengthOf(reports, kOutput);
  layout.featureReportLength = lengthOf(reports, kFeature);
  return layout;
}

std::optional<std::vector<std::uint8_t>> readReportDescriptor(const std::string& devicePath,
                                                               const std::filesystem::path& sysfsRoot) {
  const std::filesystem::path node(devicePath);
  const std::string name = node.filename().string();
  // Only a hidraw node has this entry; anything else (a path with "..",
  // another device) is not looked up.
  if (node.parent_path() != "/dev" || name.rfind("hidraw", 0) != 0 || name.size() == 6 ||
      !std::all_of(name.begin() + 6, name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::ifstream file(sysfsRoot / "class" / "hidraw" / name / "device" / "report_descriptor", std::ios::binary);
  if (!file) return std::nullopt;
  // One byte more than allowed tells an over-long file from a full one.
  std::vector<std::uint8_t> bytes(kMaxReportDescriptorBytes + 1);
  file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (file.bad()) return std::nullopt;
  const auto count = static_cast<std::size_t>(file.gcount());
  if (count > kMaxReportDescriptorBytes) return std::nullopt;
  bytes.resize(count);
  return bytes;
}

}  // namespace corvanta
