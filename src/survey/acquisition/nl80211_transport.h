#pragma once

// The seam between the nl80211 adapter and the kernel: one request out, the
// answer messages back. The real transport is a generic netlink socket
// (libnl-genl-3); tests replace it with recorded answers.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "survey/acquisition/nl80211_decode.h"

struct nl_sock;

namespace corvanta {

enum class NetlinkStatus {
  Ok,
  Unavailable,        // no generic netlink socket could be opened
  NoFamily,           // the kernel has no nl80211 (no wireless driver loaded)
  NoDevice,           // the interface is gone (ENODEV)
  Busy,               // the kernel refused for now (EBUSY: a scan is running)
  PermissionDenied,   // EPERM or EACCES (a scan trigger without CAP_NET_ADMIN)
  NotFound,           // ENOENT and the like: nothing to answer (no station)
  Interrupted,        // a dump kept being interrupted by changes
  TimedOut,           // no complete answer within the time-out
  Failed,             // any other error
};

std::string_view netlinkStatusName(NetlinkStatus status);

struct Nl80211Request {
  std::uint8_t command = 0;            // NL80211_CMD_...
  bool dump = false;                   // NLM_F_DUMP: every object, ended by NLMSG_DONE
  std::optional<std::uint32_t> ifindex;
  std::optional<MacAddress> mac;
};

class Nl80211Transport {
 public:
  virtual ~Nl80211Transport() = default;
  // Sends the request and gives every answer message (headers included) in
  // order. `answers` is cleared first and holds nothing unless Ok. A dump
  // the kernel marks interrupted (its objects changed while it was read)
  // is read again, a few times, never used half.
  virtual NetlinkStatus exchange(const Nl80211Request& request, std::vector<NetlinkMessage>& answers) = 0;
};

// Runs one read of a request, `once`, again while the kernel marks its dump
// interrupted (sets the flag), at most `attempts` times; the answers of an
// interrupted read are never kept. Interrupted when every read was.
NetlinkStatus readUninterrupted(const std::function<NetlinkStatus(std::vector<NetlinkMessage>&, bool&)>& once,
                                int attempts, std::vector<NetlinkMessage>& answers);

// A generic netlink socket bound to nl80211. Each receive waits at most
// `timeout`, and one exchange at most three times that, so no call hangs.
class LibnlTransport final : public Nl80211Transport {
 public:
  explicit LibnlTransport(std::chrono::milliseconds timeout = std::chrono::milliseconds(1000));
  ~LibnlTransport() override;
  LibnlTransport(const LibnlTransport&) = delete;
  LibnlTransport& operator=(const LibnlTransport&) = delete;

  // Opens the socket and resolves nl80211: Ok, Unavailable or NoFamily.
  NetlinkStatus open();
  NetlinkStatus exchange(const Nl80211Request& request, std::vector<NetlinkMessage>& answers) override;

  // How many times an interrupted dump is read before giving up.
  static constexpr int kDumpAttempts = 4;

 private:
  NetlinkStatus exchangeOnce(const Nl80211Request& request, std::vector<NetlinkMessage>& answers,
                             bool& interrupted);
  void closeSocket();

  std::chrono::milliseconds timeout_;
  nl_sock* socket_ = nullptr;
  int family_ = -1;
};

}  // namespace corvanta
