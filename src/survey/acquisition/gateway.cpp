#include "survey/acquisition/gateway.h"

#include <array>
#include <bit>
#include <charconv>
#include <fstream>
#include <limits>
#include <optional>
#include <string>

namespace corvanta {
namespace {

// Route flags of the kernel (linux/route.h).
constexpr unsigned kRouteUp = 0x0001;
constexpr unsigned kRouteGateway = 0x0002;
constexpr unsigned kRouteReject = 0x0200;

// Columns of /proc/net/route, in the order the kernel prints them.
enum Column { kIface, kDestination, kGateway, kFlags, kRefCnt, kUse, kMetric, kMask, kColumnCount };

template <typename Number>
std::optional<Number> parseNumber(std::string_view text, int base, std::size_t maxDigits) {
  if (text.empty() || text.size() > maxDigits) return std::nullopt;
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The table prints the address as the host's in-memory word; the bytes in
// memory are the network-order address, which is what Ipv4Address holds.
Ipv4Address addressFromTableWord(std::uint32_t word) {
  if constexpr (std::endian::native == std::endian::little) {
    return word;
  } else {
    return ((word & 0xFFu) << 24) | ((word & 0xFF00u) << 8) | ((word >> 8) & 0xFF00u) | (word >> 24);
  }
}

// Keeps the best default route of one interface while the table's lines
// come in one by one.
class DefaultRouteFinder {
 public:
  explicit DefaultRouteFinder(std::string_view interfaceName) : interfaceName_(interfaceName) {}

  void addLine(std::string_view line) {
    std::array<std::string_view, kColumnCount> fields;
    std::size_t count = 0;
    std::size_t position = 0;
    while (count < fields.size()) {
      position = line.find_first_not_of(" \t\r", position);
      if (position == std::string_view::npos) break;
      const std::size_t end = std::min(line.find_first_of(" \t\r", position), line.size());
      fields[count++] = line.substr(position, end - position);
      position = end;
    }
    // The header line ("Iface ...") and truncated lines fail here or below.
    if (count < fields.size() || fields[kIface] != interfaceName_) return;

    const auto destination = parseNumber<std::uint32_t>(fields[kDestination], 16, 8);
    const auto gateway = parseNumber<std::uint32_t>(fields[kGateway], 16, 8);
    const auto flags = parseNumber<unsigned>(fields[kFlags], 16, 8);
    const auto metric = parseNumber<std::uint32_t>(fields[kMetric], 10, 10);
    const auto mask = parseNumber<std::uint32_t>(fields[kMask], 16, 8);
    if (!destination || !gateway || !flags || !metric || !mask) return;

    const bool isDefault = *destination == 0 && *mask == 0 && *gateway != 0 &&
                           (*flags & (kRouteUp | kRouteGateway)) == (kRouteUp | kRouteGateway) &&
                           (*flags & kRouteReject) == 0;
    if (isDefault && (!best_ || *metric < bestMetric_)) {
      best_ = addressFromTableWord(*gateway);
      bestMetric_ = *metric;
    }
  }

  Ipv4Address gateway() const { return best_.value_or(0); }

 private:
  std::string_view interfaceName_;
  std::optional<Ipv4Address> best_;
  std::uint32_t bestMetric_ = std::numeric_limits<std::uint32_t>::max();
};

}  // namespace

Ipv4Address parseDefaultGateway(std::string_view routeTable, std::string_view interfaceName) {
  if (interfaceName.empty()) return 0;
  DefaultRouteFinder finder(interfaceName);
  while (!routeTable.empty()) {
    const std::size_t end = std::min(routeTable.find('\n'), routeTable.size());
    finder.addLine(routeTable.substr(0, end));
    routeTable.remove_prefix(std::min(end + 1, routeTable.size()));
  }
  return finder.gateway();
}

Ipv4Address discoverGateway(std::string_view interfaceName) {
  return discoverGateway(interfaceName, "/proc/net/route");
}

Ipv4Address discoverGateway(std::string_view interfaceName, const std::filesystem::path& routeTableFile) {
  if (interfaceName.empty()) return 0;
  // Line by line: a router's table can be long, and /proc files report no size.
  std::ifstream file(routeTableFile);
  if (!file) return 0;
  DefaultRouteFinder finder(interfaceName);
  std::string line;
  while (std::getline(file, line)) finder.addLine(line);
  return finder.gateway();
}

}  // namespace corvanta
