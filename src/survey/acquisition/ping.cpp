#include "survey/acquisition/ping.h"

#include <netinet/in.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

namespace corvanta {
namespace {

constexpr std::size_t kIcmpHeaderBytes = 8;
constexpr std::uint8_t kIcmpEchoReply = 0;
constexpr std::uint8_t kIcmpEchoRequest = 8;
// A reply to our request is header and payload; a raw socket adds the IPv4
// header (at most 60 bytes). Larger datagrams are cut, which loses nothing we read.
constexpr std::size_t kReceiveBufferBytes = 2048;

class SocketHandle {
 public:
  explicit SocketHandle(int fd) : fd_(fd) {}
  ~SocketHandle() {
    if (fd_ >= 0) ::close(fd_);
  }
  SocketHandle(const SocketHandle&) = delete;
  SocketHandle& operator=(const SocketHandle&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Errors that mean "this process may not open this kind of socket" (or the
// kernel has none), as opposed to a shortage such as too many open files.
bool isNotPermitted(int error) {
  return error == EACCES || error == EPERM || error == EPROTONOSUPPORT || error == ESOCKTNOSUPPORT ||
         error == EAFNOSUPPORT;
}

in_addr toInAddr(Ipv4Address address) {
  const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(address >> 8),
                                 static_cast<std::uint8_t>(address >> 16),
                                 static_cast<std::uint8_t>(address >> 24)};
  in_addr result{};
  std::memcpy(&result.s_addr, bytes, sizeof bytes);
  return result;
}

Ipv4Address fromInAddr(const in_addr& address) {
  std::uint8_t bytes[4];
  std::memcpy(bytes, &address.s_addr, sizeof bytes);
  return static_cast<Ipv4Address>(bytes[0]) | (static_cast<Ipv4Address>(bytes[1]) << 8) |
         (static_cast<Ipv4Address>(bytes[2]) << 16) | (static_cast<Ipv4Address>(bytes[3]) << 24);
}

std::uint16_t readBigEndian16(const std::uint8_t* bytes) {
  return static_cast<std::uint16_t>((bytes[0] << 8) | bytes[1]);
}

// The Internet checksum (RFC 1071) over the message, written into it at bytes 2 and 3.
void writeChecksum(std::vector<std::uint8_t>& message) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i + 1 < message.size(); i += 2) sum += readBigEndian16(&message[i]);
  if (message.size() % 2 != 0) sum += static_cast<std::uint32_t>(message.back()) << 8;
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  const auto checksum = static_cast<std::uint16_t>(~sum);
  message[2] = static_cast<std::uint8_t>(checksum >> 8);
  message[3] = static_cast<std::uint8_t>(checksum);
}

std::vector<std::uint8_t> echoRequest(std::uint16_t identifier, std::uint16_t sequence) {
  std::vector<std::uint8_t> message(kIcmpHeaderBytes + kEchoPayloadBytes, 0);
  message[0] = kIcmpEchoRequest;
  message[1] = 0;
  message[4] = static_cast<std::uint8_t>(identifier >> 8);
  message[5] = static_cast<std::uint8_t>(identifier);
  message[6] = static_cast<std::uint8_t>(sequence >> 8);
  message[7] = static_cast<std::uint8_t>(sequence);
  const auto& payload = echoPayload();
  std::memcpy(message.data() + kIcmpHeaderBytes, payload.data(), payload.size());
  writeChecksum(message);
  return message;
}

// Each request of the process gets its own sequence number, so that pings
// running at the same time on several threads tell their replies apart.
std::uint16_t nextSequence() {
  static std::atomic<std::uint16_t> sequence{0};
  return sequence.fetch_add(1, std::memory_order_relaxed);
}

struct OpenedSocket {
  int fd = -1;
  IcmpSocketKind kind = IcmpSocketKind::None;
  int error = 0;
  bool notPermitted = false;
};

OpenedSocket openIcmpSocket(IcmpSocketKind onlyKind) {
  OpenedSocket opened;
  bool allNotPermitted = true;
  for (const IcmpSocketKind kind : {IcmpSocketKind::Datagram, IcmpSocketKind::Raw}) {
    if (onlyKind != IcmpSocketKind::None && onlyKind != kind) continue;
    const int type = kind == IcmpSocketKind::Datagram ? SOCK_DGRAM : SOCK_RAW;
    const int fd = ::socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd >= 0) return {fd, kind, 0, false};
    opened.error = errno;
    allNotPermitted = allNotPermitted && isNotPermitted(opened.error);
  }
  opened.notPermitted = allNotPermitted;
  return opened;
}

PingResult failure(PingStatus status, IcmpSocketKind kind, int error) {
  return {-1, status, kind, error};
}

}  // namespace

const std::array<std::uint8_t, kEchoPayloadBytes>& echoPayload() {
  static const auto payload = [] {
    std::array<std::uint8_t, kEchoPayloadBytes> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>('A' + i % 26);
    return bytes;
  }();
  return payload;
}

bool isEchoReplyFor(std::span<const std::uint8_t> packet, IcmpSocketKind kind, Ipv4Address source,
                    Ipv4Address expectedSource, std::uint16_t identifier, std::uint16_t sequence) {
  if (source != expectedSource) return false;
  if (kind == IcmpSocketKind::Raw) {
    // IPv4 header: version and header length in 32-bit words in byte 0, protocol in byte 9.
    if (packet.size() < 20 || (packet[0] >> 4) != 4 || packet[9] != IPPROTO_ICMP) return false;
    const std::size_t headerBytes = static_cast<std::size_t>(packet[0] & 0x0F) * 4;
    if (headerBytes < 20 || packet.size() < headerBytes) return false;
    packet = packet.subspan(headerBytes);
  } else if (kind != IcmpSocketKind::Datagram) {
    return false;
  }
  if (packet.size() < kIcmpHeaderBytes) return false;
  if (packet[0] != kIcmpEchoReply || packet[1] != 0) return false;
  if (readBigEndian16(&packet[6]) != sequence) return false;
  return kind == IcmpSocketKind::Datagram || readBigEndian16(&packet[4]) == identifier;
}

PingResult ping(Ipv4Address address, const PingOptions& options) {
  if (address == 0) return {0, PingStatus::NoAddress, IcmpSocketKind::None, 0};

  const OpenedSocket opened = openIcmpSocket(options.onlyKind);
  if (opened.fd < 0) {
    return failure(opened.notPermitted ? PingStatus::NoSocket : PingStatus::Failed, IcmpSocketKind::None,
                   opened.error);
  }
  const SocketHandle socket(opened.fd);

  // Binding to the adapter's interface needs CAP_NET_RAW on kernels before
  // 5.7 and fails for a vanished interface; either way the echo still goes
  // out unbound, by the routing table, which sends traffic for the adapter's
  // own gateway through the adapter anyway.
  if (!options.interfaceName.empty()) {
    (void)::setsockopt(socket.get(), SOL_SOCKET, SO_BINDTODEVICE, options.interfaceName.c_str(),
                       static_cast<socklen_t>(options.interfaceName.size()));
  }
  // Without the TTL the echo still measures the round trip with the default TTL.
  const int timeToLive = kEchoTimeToLive;
  (void)::setsockopt(socket.get(), IPPROTO_IP, IP_TTL, &timeToLive, sizeof timeToLive);

  const auto identifier = static_cast<std::uint16_t>(::getpid());
  const std::uint16_t sequence = nextSequence();
  const std::vector<std::uint8_t> request = echoRequest(identifier, sequence);

  sockaddr_in destination{};
  destination.sin_family = AF_INET;
  destination.sin_addr = toInAddr(address);

  using Clock = std::chrono::steady_clock;
  const Clock::time_point sent = Clock::now();
  const Clock::time_point deadline = sent + options.timeout;
  if (::sendto(socket.get(), request.data(), request.size(), 0, reinterpret_cast<const sockaddr*>(&destination),
               sizeof destination) < 0) {
    return failure(PingStatus::Failed, opened.kind, errno);
  }

  std::array<std::uint8_t, kReceiveBufferBytes> buffer{};
  for (;;) {
    const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (remaining.count() <= 0) return failure(PingStatus::NoReply, opened.kind, 0);
    pollfd waitFor{socket.get(), POLLIN, 0};
    const int ready = ::poll(&waitFor, 1, static_cast<int>(remaining.count()));
    if (ready < 0 && errno != EINTR) return failure(PingStatus::Failed, opened.kind, errno);
    if (ready <= 0) continue;

    // Read what is queued, dropping other ICMP traffic; a flood of it ends at
    // the deadline like silence does.
    while (Clock::now() < deadline) {
      sockaddr_in from{};
      socklen_t fromLength = sizeof from;
      const ssize_t received = ::recvfrom(socket.get(), buffer.data(), buffer.size(), 0,
                                          reinterpret_cast<sockaddr*>(&from), &fromLength);
      if (received < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) break;
        if (errno == EINTR) continue;
        return failure(PingStatus::Failed, opened.kind, errno);
      }
      const Clock::time_point arrived = Clock::now();
      const std::span<const std::uint8_t> packet(buffer.data(),
                                                 std::min(static_cast<std::size_t>(received), buffer.size()));
      if (fromLength < sizeof from || from.sin_family != AF_INET) continue;
      if (!isEchoReplyFor(packet, opened.kind, fromInAddr(from.sin_addr), address, identifier, sequence)) continue;
      const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(arrived - sent).count();
      return {elapsed < 1 ? 1 : static_cast<int>(elapsed), PingStatus::Replied, opened.kind, 0};
    }
  }
}

}  // namespace corvanta
