#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace corvanta {

// IPv4 addresses travel as a 32-bit value whose lowest byte is the first
// dotted number: 192.168.1.1 is 0x0101A8C0. 0 means no address.
using Ipv4Address = std::uint32_t;

// The default gateway of one interface from the text of the kernel's IPv4
// routing table (/proc/net/route). Sample (the columns are tab-separated;
// addresses and masks are the host's in-memory word of the network-order
// address printed as %08X, so little-endian hosts print 192.168.1.1 as
// 0101A8C0; flags hex, metric decimal):
//
//   Iface  Destination  Gateway   Flags  RefCnt  Use  Metric  Mask      MTU  Window  IRTT
//   wlan0  00000000     0101A8C0  0003   0       0    600     00000000  0    0       0
//   wlan0  0001A8C0     00000000  0001   0       0    600     00FFFFFF  0    0       0
//
// A default route is destination 0 with mask 0, flags up (0x1) and gateway
// (0x2) and not reject (0x200), and a nonzero gateway. Among the default
// routes whose interface is `interfaceName` (exact, case-sensitive) the one
// with the lowest metric wins, the first listed on a tie. Lines that do not
// parse (too few columns, a field that is not a number of its width) are
// skipped. Returns 0 when the interface has no default route.
Ipv4Address parseDefaultGateway(std::string_view routeTable, std::string_view interfaceName);

// The default gateway of the interface from the routing table file
// (/proc/net/route unless another is given); 0 when the file cannot be read,
// is empty or holds no default route of the interface. Never throws.
Ipv4Address discoverGateway(std::string_view interfaceName);
Ipv4Address discoverGateway(std::string_view interfaceName, const std::filesystem::path& routeTableFile);

}  // namespace corvanta
