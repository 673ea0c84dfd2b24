#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <span>
#include <string>

#include "survey/acquisition/gateway.h"

namespace corvanta {

// The echo payload: 1024 bytes, byte i being 'A' + i % 26 (the alphabet over
// and over). Fixed so that a capture of the traffic shows what it is.
inline constexpr std::size_t kEchoPayloadBytes = 1024;
const std::array<std::uint8_t, kEchoPayloadBytes>& echoPayload();

// The time-to-live of the echo request.
inline constexpr int kEchoTimeToLive = 100;

// The ICMP socket kinds, in the order they are tried.
enum class IcmpSocketKind {
  None,
  // socket(AF_INET, SOCK_DGRAM, IPPROTO_ICMP): open to the groups in the
  // sysctl net.ipv4.ping_group_range; the kernel sets the identifier and
  // delivers only the replies to this socket.
  Datagram,
  // socket(AF_INET, SOCK_RAW, IPPROTO_ICMP): needs CAP_NET_RAW; sees all ICMP
  // traffic of the host, so replies are matched by identifier too.
  Raw,
};

enum class PingStatus {
  Replied,     // roundTripMs >= 1
  NoAddress,   // the address was 0; roundTripMs 0
  NoReply,     // no matching reply within the time-out; roundTripMs -1
  Failed,      // sending or receiving failed (no route, unreachable, ...); roundTripMs -1
  NoSocket,    // neither socket kind may be opened by this process; roundTripMs -1
};

struct PingResult {
  // Round-trip time in milliseconds, at least 1 (a faster reply counts as
  // 1); 0 when the address was 0; -1 on any failure or time-out.
  int roundTripMs = -1;
  PingStatus status = PingStatus::Failed;
  IcmpSocketKind socketKind = IcmpSocketKind::None;   // the kind that was used
  int error = 0;                                      // errno of a failure, else 0
};

struct PingOptions {
  // The longest wait for the reply, counted from the send.
  std::chrono::milliseconds timeout{100};
  // Interface to send from; empty for the routing table's choice.
  std::string interfaceName;
  // Which kinds may be tried (tests force one); None means both, datagram first.
  IcmpSocketKind onlyKind = IcmpSocketKind::None;
};

// Sends one ICMP echo request with the echo payload and TTL 100 to `address`
// and waits, polling, at most the time-out for its reply. Never blocks longer
// than the time-out, never throws, needs no root where ping_group_range
// admits the process's group. Safe to call from several threads at once.
PingResult ping(Ipv4Address address, const PingOptions& options = {});

// What a received packet must be to answer our echo request: an echo reply
// (type 0, code 0) from `expectedSource`, with our sequence number and, for
// raw sockets, our identifier (a datagram socket's kernel rewrites the
// identifier and already filters by it). `packet` is what recvfrom returned:
// for a raw socket the IPv4 header comes first, for a datagram socket the
// ICMP header does. Bounds are checked; anything short or odd is no match.
bool isEchoReplyFor(std::span<const std::uint8_t> packet, IcmpSocketKind kind, Ipv4Address source,
                    Ipv4Address expectedSource, std::uint16_t identifier, std::uint16_t sequence);

}  // namespace corvanta
