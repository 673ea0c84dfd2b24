#include "survey/acquisition/nl80211_transport.h"

#include <linux/nl80211.h>
#include <netlink/errno.h>
#include <netlink/genl/ctrl.h>
#include <netlink/genl/genl.h>
#include <netlink/msg.h>
#include <netlink/netlink.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>

namespace corvanta {

namespace {

struct MessageDeleter {
  void operator()(nl_msg* message) const { nlmsg_free(message); }
};
struct CallbackDeleter {
  void operator()(nl_cb* callbacks) const { nl_cb_put(callbacks); }
};

// What the callbacks of one exchange collect.
struct Exchange {
  std::vector<NetlinkMessage>* answers = nullptr;
  bool done = false;
  bool interrupted = false;
  int error = 0;   // negative errno from the kernel
};

int onValid(nl_msg* message, void* context) {
  auto& exchange = *static_cast<Exchange*>(context);
  const nlmsghdr* header = nlmsg_hdr(message);
  if ((header->nlmsg_flags & NLM_F_DUMP_INTR) != 0) exchange.interrupted = true;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(header);
  exchange.answers->emplace_back(bytes, bytes + header->nlmsg_len);
  return NL_OK;
}

int onFinish(nl_msg*, void* context) {
  static_cast<Exchange*>(context)->done = true;
  return NL_STOP;
}

int onError(sockaddr_nl*, nlmsgerr* error, void* context) {
  auto& exchange = *static_cast<Exchange*>(context);
  exchange.error = error->error;
  exchange.done = true;
  return NL_STOP;
}

NetlinkStatus statusOfErrno(int error) {
  switch (error) {
    case ENODEV:
    case ENXIO: return NetlinkStatus::NoDevice;
    case EBUSY:
    case EALREADY:
    case EAGAIN: return NetlinkStatus::Busy;
    case EPERM:
    case EACCES: return NetlinkStatus::PermissionDenied;
    case ENOENT:
    case ENOLINK:
    case EOPNOTSUPP: return NetlinkStatus::NotFound;
    default: return NetlinkStatus::Failed;
  }
}

}  // namespace

std::string_view netlinkStatusName(NetlinkStatus status) {
  switch (status) {
    case NetlinkStatus::Ok: return "ok";
    case NetlinkStatus::Unavailable: return "netlink unavailable";
    case NetlinkStatus::NoFamily: return "no nl80211 in the kernel";
    case NetlinkStatus::NoDevice: return "no such interface";
    case NetlinkStatus::Busy: return "busy";
    case NetlinkStatus::PermissionDenied: return "permission denied";
    case NetlinkStatus::NotFound: return "not found";
    case NetlinkStatus::Interrupted: return "dump interrupted";
    case NetlinkStatus::TimedOut: return "timed out";
    case NetlinkStatus::Failed: return "failed";
  }
  return "failed";
}

LibnlTransport::LibnlTransport(std::chrono::milliseconds timeout) : timeout_(timeout) {}

LibnlTransport::~LibnlTransport() { closeSocket(); }

void LibnlTransport::closeSocket() {
  if (socket_ != nullptr) nl_socket_free(socket_);
  socket_ = nullptr;
  family_ = -1;
}

NetlinkStatus LibnlTransport::open() {
  if (socket_ != nullptr) return NetlinkStatus::Ok;
  socket_ = nl_socket_alloc();
  if (socket_ == nullptr) return NetlinkStatus::Unavailable;
  if (genl_connect(socket_) < 0) {
    closeSocket();
    return NetlinkStatus::Unavailable;
  }
  // Every receive of this socket waits at most the time-out.
  const auto microseconds = std::chrono::duration_cast<std::chrono::microseconds>(timeout_).count();
  timeval wait{};
  wait.tv_sec = static_cast<time_t>(microseconds / 1000000);
  wait.tv_usec = static_cast<suseconds_t>(microseconds % 1000000);
  setsockopt(nl_socket_get_fd(socket_), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  // Dump answers may be larger than a page; peek for their size.
  nl_socket_enable_msg_peek(socket_);
  family_ = genl_ctrl_resolve(socket_, "nl80211");
  if (family_ < 0) {
    const bool absent = family_ == -NLE_OBJ_NOTFOUND;
    closeSocket();
    return absent ? NetlinkStatus::NoFamily : NetlinkStatus::Unavailable;
  }
  return NetlinkStatus::Ok;
}

NetlinkStatus readUninterrupted(const std::function<NetlinkStatus(std::vector<NetlinkMessage>&, bool&)>& once,
                                int attempts, std::vector<NetlinkMessage>& answers) {
  answers.clear();
  for (int attempt = 0; attempt < attempts; ++attempt) {
    bool interrupted = false;
    const NetlinkStatus status = once(answers, interrupted);
    if (status != NetlinkStatus::Ok) {
      answers.clear();
      return status;
    }
    if (!interrupted) return NetlinkStatus::Ok;
    answers.clear();
  }
  return NetlinkStatus::Interrupted;
}

NetlinkStatus LibnlTransport::exchange(const Nl80211Request& request, std::vector<NetlinkMessage>& answers) {
  return readUninterrupted(
      [&](std::vector<NetlinkMessage>& read, bool& interrupted) {
        if (const NetlinkStatus opened = open(); opened != NetlinkStatus::Ok) return opened;
        const NetlinkStatus status = exchangeOnce(request, read, interrupted);
        // A late answer would be read as the next request's: start afresh.
        if (status == NetlinkStatus::TimedOut || status == NetlinkStatus::Failed) closeSocket();
        return status;
      },
      kDumpAttempts, answers);
}

NetlinkStatus LibnlTransport::exchangeOnce(const Nl80211Request& request, std::vector<NetlinkMessage>& answers,
                                           bool& interrupted) {
  std::unique_ptr<nl_msg, MessageDeleter> message(nlmsg_alloc());
  std::unique_ptr<nl_cb, CallbackDeleter> callbacks(nl_cb_alloc(NL_CB_DEFAULT));
  if (!message || !callbacks) return NetlinkStatus::Failed;
  if (genlmsg_put(message.get(), NL_AUTO_PORT, NL_AUTO_SEQ, family_, 0, request.dump ? NLM_F_DUMP : 0,
                  request.command, 0) == nullptr) {
    return NetlinkStatus::Failed;
  }
  if (request.ifindex && nla_put_u32(message.get(), NL80211_ATTR_IFINDEX, *request.ifindex) < 0) {
    return NetlinkStatus::Failed;
  }
  if (request.mac && nla_put(message.get(), NL80211_ATTR_MAC, 6, request.mac->data()) < 0) {
    return NetlinkStatus::Failed;
  }

  Exchange exchange;
  exchange.answers = &answers;
  nl_cb_set(callbacks.get(), NL_CB_VALID, NL_CB_CUSTOM, onValid, &exchange);
  nl_cb_set(callbacks.get(), NL_CB_FINISH, NL_CB_CUSTOM, onFinish, &exchange);
  nl_cb_set(callbacks.get(), NL_CB_ACK, NL_CB_CUSTOM, onFinish, &exchange);
  nl_cb_err(callbacks.get(), NL_CB_CUSTOM, onError, &exchange);

  if (nl_send_auto(socket_, message.get()) < 0) return NetlinkStatus::Failed;

  const auto deadline = std::chrono::steady_clock::now() + 3 * timeout_;
  while (!exchange.done) {
    const int received = nl_recvmsgs(socket_, callbacks.get());
    if (received == -NLE_DUMP_INTR) {
      exchange.interrupted = true;
      break;
    }
    if (exchange.done) break;
    if (received == -NLE_AGAIN) return NetlinkStatus::TimedOut;
    if (received < 0) return NetlinkStatus::Failed;
    if (std::chrono::steady_clock::now() > deadline) return NetlinkStatus::TimedOut;
  }
  interrupted = exchange.interrupted;
  if (exchange.error < 0) return statusOfErrno(-exchange.error);
  return NetlinkStatus::Ok;
}

}  // namespace corvanta
