#include "survey/acquisition/ping.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvanta {
namespace {

constexpr Ipv4Address kLoopback = 0x0100007Fu;     // 127.0.0.1
constexpr Ipv4Address kOtherHost = 0x0200007Fu;    // 127.0.0.2
// 198.51.100.1 (TEST-NET-2, documentation only): nothing answers it.
constexpr Ipv4Address kSilent = 0x016433C6u;

std::string kindName(IcmpSocketKind kind) {
  switch (kind) {
    case IcmpSocketKind::Datagram: return "Datagram";
    case IcmpSocketKind::Raw: return "Raw";
    case IcmpSocketKind::None: break;
  }
  return "AnyKind";
}

// Why the machine refuses the kind, for the skip message.
std::string refusal(IcmpSocketKind kind) {
  const std::string datagram =
      "datagram ICMP sockets are refused (the group is outside sysctl net.ipv4.ping_group_range)";
  const std::string raw = "raw ICMP sockets are refused (the process lacks CAP_NET_RAW)";
  switch (kind) {
    case IcmpSocketKind::Datagram: return datagram;
    case IcmpSocketKind::Raw: return raw;
    case IcmpSocketKind::None: break;
  }
  return datagram + " and " + raw;
}

TEST(Ping, AddressZeroIsNotPinged) {
  const PingResult result = ping(0);
  EXPECT_EQ(result.roundTripMs, 0);
  EXPECT_EQ(result.status, PingStatus::NoAddress);
  EXPECT_EQ(result.socketKind, IcmpSocketKind::None);
}

class PingBySocketKind : public ::testing::TestWithParam<IcmpSocketKind> {
 protected:
  PingOptions options() const {
    PingOptions options;
    options.onlyKind = GetParam();
    return options;
  }
};

TEST_P(PingBySocketKind, LoopbackAnswersInAtLeastOneMillisecond) {
  const PingResult result = ping(kLoopback, options());
  if (result.status == PingStatus::NoSocket) GTEST_SKIP() << refusal(GetParam());
  EXPECT_EQ(result.status, PingStatus::Replied) << "errno " << result.error;
  // Loopback answers well within a millisecond; that still reads 1.
  EXPECT_GE(result.roundTripMs, 1);
  if (GetParam() != IcmpSocketKind::None) {
    EXPECT_EQ(result.socketKind, GetParam());
  }
}

// The time-out: the call returns, with -1, instead of waiting on. (Where the
// machine has no route out, sending fails at once, which is -1 too.)
TEST_P(PingBySocketKind, SilentAddressGivesMinusOne) {
  const PingResult result = ping(kSilent, options());
  if (result.status == PingStatus::NoSocket) GTEST_SKIP() << refusal(GetParam());
  EXPECT_EQ(result.roundTripMs, -1);
  EXPECT_TRUE(result.status == PingStatus::NoReply || result.status == PingStatus::Failed)
      << "status " << static_cast<int>(result.status);
}

// Binding to the interface is a preference: a name the kernel does not know
// (or a bind the process may not make) leaves the echo unbound.
TEST_P(PingBySocketKind, BindsToTheInterfaceOrCarriesOnUnbound) {
  for (const std::string interfaceName : {"lo", "no-such-if0"}) {
    PingOptions bound = options();
    bound.interfaceName = interfaceName;
    const PingResult result = ping(kLoopback, bound);
    if (result.status == PingStatus::NoSocket) GTEST_SKIP() << refusal(GetParam());
    EXPECT_EQ(result.status, PingStatus::Replied) << interfaceName << ": errno " << result.error;
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, PingBySocketKind,
                         ::testing::Values(IcmpSocketKind::None, IcmpSocketKind::Datagram, IcmpSocketKind::Raw),
                         [](const ::testing::TestParamInfo<IcmpSocketKind>& param) { return kindName(param.param); });

// ---- Which packets answer our request -----------------------------------

constexpr std::uint16_t kIdentifier = 0x1234;
constexpr std::uint16_t kSequence = 0x0207;

// An ICMP message: type, code, checksum (not checked), identifier, sequence, payload.
std::vector<std::uint8_t> icmp(std::uint8_t type, std::uint16_t identifier, std::uint16_t sequence,
                               std::size_t payloadBytes = 16) {
  std::vector<std::uint8_t> bytes = {type,
                                     0,
                                     0xAB,
                                     0xCD,
                                     static_cast<std::uint8_t>(identifier >> 8),
                                     static_cast<std::uint8_t>(identifier),
                                     static_cast<std::uint8_t>(sequence >> 8),
                                     static_cast<std::uint8_t>(sequence)};
  bytes.resize(bytes.size() + payloadBytes, 'A');
  return bytes;
}

// The same behind an IPv4 header of `headerWords` 32-bit words, as a raw socket reads it.
std::vector<std::uint8_t> withIpHeader(std::vector<std::uint8_t> message, std::uint8_t headerWords = 5,
                                       std::uint8_t protocol = 1) {
  std::vector<std::uint8_t> packet(static_cast<std::size_t>(headerWords) * 4, 0);
  packet[0] = static_cast<std::uint8_t>(0x40 | headerWords);
  packet[9] = protocol;
  packet.insert(packet.end(), message.begin(), message.end());
  return packet;
}

struct ReplyCase {
  const char* name;
  std::vector<std::uint8_t> packet;
  IcmpSocketKind kind;
  Ipv4Address source;
  bool matches;
};

class EchoReplyMatching : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(EchoReplyMatching, AcceptsOnlyTheReplyToOurRequest) {
  const ReplyCase& c = GetParam();
  EXPECT_EQ(isEchoReplyFor(c.packet, c.kind, c.source, kLoopback, kIdentifier, kSequence), c.matches);
}

const auto kDatagram = IcmpSocketKind::Datagram;
const auto kRaw = IcmpSocketKind::Raw;

INSTANTIATE_TEST_SUITE_P(
    Packets, EchoReplyMatching,
    ::testing::Values(
        ReplyCase{"DatagramReply", icmp(0, kIdentifier, kSequence), kDatagram, kLoopback, true},
        // The kernel sets a datagram socket's identifier itself.
        ReplyCase{"DatagramRewrittenIdentifier", icmp(0, 0x9999, kSequence), kDatagram, kLoopback, true},
        ReplyCase{"DatagramOtherSequence", icmp(0, kIdentifier, kSequence + 1), kDatagram, kLoopback, false},
        ReplyCase{"DatagramOtherSource", icmp(0, kIdentifier, kSequence), kDatagram, kOtherHost, false},
        ReplyCase{"DatagramHeaderOnly", icmp(0, kIdentifier, kSequence, 0), kDatagram, kLoopback, true},
        ReplyCase{"DatagramShort", std::vector<std::uint8_t>{0, 0, 0, 0, 0x12, 0x34, 0x02}, kDatagram, kLoopback,
                  false},
        ReplyCase{"Empty", {}, kDatagram, kLoopback, false},
        ReplyCase{"RawReply", withIpHeader(icmp(0, kIdentifier, kSequence)), kRaw, kLoopback, true},
        ReplyCase{"RawWithIpOptions", withIpHeader(icmp(0, kIdentifier, kSequence), 7), kRaw, kLoopback, true},
        // A raw socket sees every echo of the host: our own request on
        // loopback, other programs' pings, unreachable messages.
        ReplyCase{"RawOurOwnRequest", withIpHeader(icmp(8, kIdentifier, kSequence)), kRaw, kLoopback, false},
        ReplyCase{"RawOtherIdentifier", withIpHeader(icmp(0, 0x9999, kSequence)), kRaw, kLoopback, false},
        ReplyCase{"RawOtherSequence", withIpHeader(icmp(0, kIdentifier, 0x0206)), kRaw, kLoopback, false},
        ReplyCase{"RawOtherSource", withIpHeader(icmp(0, kIdentifier, kSequence)), kRaw, kOtherHost, false},
        ReplyCase{"RawUnreachable", withIpHeader(icmp(3, kIdentifier, kSequence)), kRaw, kLoopback, false},
        ReplyCase{"RawLongestIpHeader", withIpHeader(icmp(0, kIdentifier, kSequence, 0), 15), kRaw, kLoopback,
                  true},
        ReplyCase{"RawHeaderLengthTooSmall",
                  [] {
                    auto packet = withIpHeader(icmp(0, kIdentifier, kSequence));
                    packet[0] = 0x44;   // four words: shorter than any IPv4 header
                    return packet;
                  }(),
                  kRaw, kLoopback, false},
        ReplyCase{"RawTruncatedInHeader",
                  [] {
                    auto packet = withIpHeader(icmp(0, kIdentifier, kSequence), 15);
                    packet.resize(40);   // the header claims 60 bytes
                    return packet;
                  }(),
                  kRaw, kLoopback, false},
        ReplyCase{"RawNotIcmp", withIpHeader(icmp(0, kIdentifier, kSequence), 5, 17), kRaw, kLoopback, false},
        ReplyCase{"RawNotIpv4",
                  [] {
                    auto packet = withIpHeader(icmp(0, kIdentifier, kSequence));
                    packet[0] = 0x65;
                    return packet;
                  }(),
                  kRaw, kLoopback, false},
        // A datagram read handed to the raw parser would be misread as an IP header.
        ReplyCase{"DatagramBytesAsRaw", icmp(0, kIdentifier, kSequence), kRaw, kLoopback, false},
        ReplyCase{"NoSocketKind", icmp(0, kIdentifier, kSequence), IcmpSocketKind::None, kLoopback, false}),
    [](const ::testing::TestParamInfo<ReplyCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace corvanta
