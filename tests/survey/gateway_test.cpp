#include "survey/acquisition/gateway.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/temporary_folder.h"

namespace corvanta {
namespace {

// Tables as a little-endian host prints /proc/net/route (tab-separated,
// each line padded with blanks to 127 characters by the kernel).
const std::string kHeader =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT              \n";

std::string row(const std::string& iface, const std::string& destination, const std::string& gateway,
                const std::string& flags, const std::string& metric, const std::string& mask) {
  return iface + "\t" + destination + "\t" + gateway + "\t" + flags + "\t0\t0\t" + metric + "\t" + mask +
         "\t0\t0\t0                                                                \n";
}

// A laptop on Wi-Fi and Ethernet with a VPN: wlan0 has two default routes
// (metrics 600 and 20), eth0 one, tun0 only a subnet route.
const std::string kLaptop = kHeader +
                            row("eth0", "00000000", "FE01A8C0", "0003", "100", "00000000") +
                            row("wlan0", "00000000", "0101A8C0", "0003", "600", "00000000") +
                            row("wlan0", "00000000", "0A0A0A0A", "0003", "20", "00000000") +
                            row("wlan0", "0001A8C0", "00000000", "0001", "600", "00FFFFFF") +
                            row("tun0", "0000080A", "00000000", "0001", "0", "0000FFFF");

struct GatewayCase {
  const char* name;
  std::string table;
  std::string interfaceName;
  Ipv4Address expected;
};

class ParseDefaultGateway : public ::testing::TestWithParam<GatewayCase> {};

TEST_P(ParseDefaultGateway, FindsTheInterfacesBestDefaultRoute) {
  const GatewayCase& c = GetParam();
  EXPECT_EQ(parseDefaultGateway(c.table, c.interfaceName), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Tables, ParseDefaultGateway,
    ::testing::Values(
        // 192.168.1.1: the lowest byte is the first dotted number.
        GatewayCase{"Home", kHeader + row("wlan0", "00000000", "0101A8C0", "0003", "600", "00000000"),
                    "wlan0", 0x0101A8C0u},
        GatewayCase{"LowestMetricWins", kLaptop, "wlan0", 0x0A0A0A0Au},
        GatewayCase{"OtherInterfacesRoute", kLaptop, "eth0", 0xFE01A8C0u},
        GatewayCase{"OnlyASubnetRoute", kLaptop, "tun0", 0u},
        GatewayCase{"InterfaceNotInTable", kLaptop, "wlan1", 0u},
        GatewayCase{"NamesAreExact", kLaptop, "WLAN0", 0u},
        GatewayCase{"PrefixOfAName", kLaptop, "wlan", 0u},
        GatewayCase{"EmptyInterfaceName", kLaptop, "", 0u},
        GatewayCase{"EmptyTable", "", "wlan0", 0u},
        GatewayCase{"HeaderOnly", kHeader, "wlan0", 0u},
        GatewayCase{"FirstOfEqualMetrics",
                    kHeader + row("wlan0", "00000000", "0101A8C0", "0003", "5", "00000000") +
                        row("wlan0", "00000000", "0201A8C0", "0003", "5", "00000000"),
                    "wlan0", 0x0101A8C0u},
        // A default route without the gateway flag (a point-to-point link)
        // or marked reject (unreachable) has no gateway to ping.
        GatewayCase{"NoGatewayFlag", kHeader + row("wlan0", "00000000", "0101A8C0", "0001", "0", "00000000"),
                    "wlan0", 0u},
        GatewayCase{"RejectRoute", kHeader + row("wlan0", "00000000", "0101A8C0", "0203", "0", "00000000"),
                    "wlan0", 0u},
        GatewayCase{"RouteDown", kHeader + row("wlan0", "00000000", "0101A8C0", "0002", "0", "00000000"),
                    "wlan0", 0u},
        GatewayCase{"ZeroGateway", kHeader + row("wlan0", "00000000", "00000000", "0003", "0", "00000000"),
                    "wlan0", 0u},
        // A route to 0.0.0.0/1 is not the default route.
        GatewayCase{"HalfDefault", kHeader + row("wlan0", "00000000", "0101A8C0", "0003", "0", "00000080"),
                    "wlan0", 0u},
        GatewayCase{"NoHeaderStillReads", row("wlan0", "00000000", "0101A8C0", "0003", "0", "00000000"),
                    "wlan0", 0x0101A8C0u},
        GatewayCase{"CarriageReturns",
                    "Iface\tDestination\tGateway\r\nwlan0\t00000000\t0101A8C0\t0003\t0\t0\t0\t00000000\r\n",
                    "wlan0", 0x0101A8C0u},
        GatewayCase{"NoFinalLineEnd", "wlan0\t00000000\t0101A8C0\t0003\t0\t0\t0\t00000000", "wlan0",
                    0x0101A8C0u},
        // Malformed lines are skipped; the good line after them still counts.
        GatewayCase{"MalformedLinesSkipped",
                    kHeader + "wlan0\t00000000\t0101A8C0\t0003\t0\t0\t0\n" +          // truncated: no mask
                        row("wlan0", "00000000", "0101A8ZZ", "0003", "0", "00000000") +  // not hex
                        row("wlan0", "00000000", "10101A8C0", "0003", "0", "00000000") + // nine digits
                        row("wlan0", "00000000", "-101A8C0", "0003", "0", "00000000") +  // sign
                        row("wlan0", "00000000", "0101A8C0", "0003", "x1", "00000000") + // metric not decimal
                        row("wlan0", "00000000", "0101A8C0", "0003", "99999999999", "00000000") +  // too long
                        "\n\t\t\n" + std::string(300, 'x') + "\n" +
                        row("wlan0", "00000000", "0201A8C0", "0003", "900", "00000000"),
                    "wlan0", 0x0201A8C0u},
        GatewayCase{"TruncatedMidLine", kHeader + "wlan0\t00000000\t0101A8", "wlan0", 0u},
        GatewayCase{"Garbage", std::string("\0\xff\x01wlan0\t\t", 9), "wlan0", 0u}),
    [](const ::testing::TestParamInfo<GatewayCase>& param) { return std::string(param.param.name); });

TEST(DiscoverGateway, ReadsTheTableFile) {
  testing::TemporaryFolder folder;
  const std::string path = folder / "route";
  std::ofstream(path) << kLaptop;
  EXPECT_EQ(discoverGateway("wlan0", path), 0x0A0A0A0Au);
  EXPECT_EQ(discoverGateway("tun0", path), 0u);
}

TEST(DiscoverGateway, UnreadableTableGivesNoGateway) {
  testing::TemporaryFolder folder;
  EXPECT_EQ(discoverGateway("wlan0", folder / "missing"), 0u);
  EXPECT_EQ(discoverGateway("wlan0", folder.path()), 0u);   // a folder, not a file
}

TEST(DiscoverGateway, KernelTableGivesNoGatewayForAnInterfaceThatDoesNotExist) {
  EXPECT_EQ(discoverGateway("no-such-if0"), 0u);
}

}  // namespace
}  // namespace corvanta
