#include "survey/acquisition/network_manager_scan.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace corvanta {

namespace {

constexpr const char* kService = "org.freedesktop.NetworkManager";
constexpr const char* kManagerPath = "/org/freedesktop/NetworkManager";
constexpr const char* kManagerInterface = "org.freedesktop.NetworkManager";
constexpr const char* kWirelessInterface = "org.freedesktop.NetworkManager.Device.Wireless";

struct BusDeleter {
  void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
struct MessageDeleter {
  void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using Bus = std::unique_ptr<sd_bus, BusDeleter>;
using Message = std::unique_ptr<sd_bus_message, MessageDeleter>;

// An sd_bus_error freed when it goes out of scope.
struct BusError {
  sd_bus_error error{};   // SD_BUS_ERROR_NULL: no name, no message
  BusError() = default;
  BusError(const BusError&) = delete;
  BusError& operator=(const BusError&) = delete;
  ~BusError() { sd_bus_error_free(&error); }
};

// A private connection to the system bus (no process-wide default bus).
NetworkManagerResult openSystemBus(std::chrono::milliseconds timeout, Bus& bus) {
  sd_bus* raw = nullptr;
  if (sd_bus_open_system(&raw) < 0) return NetworkManagerResult::NoBus;
  bus.reset(raw);
  const auto microseconds = std::chrono::duration_cast<std::chrono::microseconds>(timeout).count();
  sd_bus_set_method_call_timeout(bus.get(), static_cast<std::uint64_t>(microseconds));
  return NetworkManagerResult::Ok;
}

NetworkManagerResult resultOfCall(int returned, const sd_bus_error& error) {
  if (returned >= 0) return NetworkManagerResult::Ok;
  if (sd_bus_error_is_set(&error)) {
    return classifyNetworkManagerError(error.name != nullptr ? error.name : "",
                                       error.message != nullptr ? error.message : "");
  }
  if (returned == -ETIMEDOUT) return NetworkManagerResult::TimedOut;
  if (returned == -ENOENT || returned == -ECONNREFUSED || returned == -ENOTCONN || returned == -ECONNRESET) {
    return NetworkManagerResult::NoBus;
  }
  if (returned == -EACCES || returned == -EPERM) return NetworkManagerResult::Denied;
  return NetworkManagerResult::Failed;
}

}  // namespace

std::string_view networkManagerResultName(NetworkManagerResult result) {
  switch (result) {
    case NetworkManagerResult::Ok: return "ok";
    case NetworkManagerResult::RateLimited: return "scanning not allowed now";
    case NetworkManagerResult::NoBus: return "no system bus";
    case NetworkManagerResult::NoNetworkManager: return "NetworkManager is not running";
    case NetworkManagerResult::UnknownDevice: return "NetworkManager does not know the interface";
    case NetworkManagerResult::NotWireless: return "not a wireless device";
    case NetworkManagerResult::Denied: return "not allowed";
    case NetworkManagerResult::TimedOut: return "timed out";
    case NetworkManagerResult::Failed: return "failed";
  }
  return "failed";
}

NetworkManagerResult classifyNetworkManagerError(std::string_view name, std::string_view message) {
  if (name == "org.freedesktop.NetworkManager.Device.NotAllowed") {
    // NetworkManager refuses scans right after one, while one runs, while
    // it connects: "Scanning not allowed immediately following previous
    // scan", "... while already scanning" and the like.
    if (message.find("Scanning not allowed") != std::string_view::npos) return NetworkManagerResult::RateLimited;
    return NetworkManagerResult::Denied;
  }
  if (name == "org.freedesktop.DBus.Error.ServiceUnknown" || name == "org.freedesktop.DBus.Error.NameHasNoOwner") {
    return NetworkManagerResult::NoNetworkManager;
  }
  if (name == "org.freedesktop.NetworkManager.UnknownDevice") return NetworkManagerResult::UnknownDevice;
  if (name == "org.freedesktop.NetworkManager.PermissionDenied" || name == "org.freedesktop.DBus.Error.AccessDenied" ||
      name == "org.freedesktop.DBus.Error.AuthFailed" ||
      name == "org.freedesktop.DBus.Error.InteractiveAuthorizationRequired") {
    return NetworkManagerResult::Denied;
  }
  if (name == "org.freedesktop.DBus.Error.UnknownMethod" || name == "org.freedesktop.DBus.Error.UnknownInterface" ||
      name == "org.freedesktop.DBus.Error.UnknownObject") {
    return NetworkManagerResult::NotWireless;
  }
  if (name == "org.freedesktop.DBus.Error.NoReply" || name == "org.freedesktop.DBus.Error.Timeout" ||
      name == "org.freedesktop.DBus.Error.TimedOut") {
    return NetworkManagerResult::TimedOut;
  }
  return NetworkManagerResult::Failed;
}

NetworkManagerResult findNetworkManagerDevice(const std::string& interfaceName, std::chrono::milliseconds timeout,
                                              std::string& objectPath) {
  objectPath.clear();
  Bus bus;
  if (const auto opened = openSystemBus(timeout, bus); opened != NetworkManagerResult::Ok) return opened;
  BusError error;
  sd_bus_message* rawReply = nullptr;
  const int returned = sd_bus_call_method(bus.get(), kService, kManagerPath, kManagerInterface, "GetDeviceByIpIface",
                                          &error.error, &rawReply, "s", interfaceName.c_str());
  const Message reply(rawReply);
  if (const auto result = resultOfCall(returned, error.error); result != NetworkManagerResult::Ok) return result;
  const char* path = nullptr;
  if (sd_bus_message_read(reply.get(), "o", &path) < 0 || path == nullptr) return NetworkManagerResult::Failed;
  objectPath = path;
  return NetworkManagerResult::Ok;
}

NetworkManagerResult requestNetworkManagerScan(const std::string& objectPath, std::chrono::milliseconds timeout) {
  Bus bus;
  if (const auto opened = openSystemBus(timeout, bus); opened != NetworkManagerResult::Ok) return opened;
  sd_bus_message* rawCall = nullptr;
  if (sd_bus_message_new_method_call(bus.get(), &rawCall, kService, objectPath.c_str(), kWirelessInterface,
                                     "RequestScan") < 0) {
    return NetworkManagerResult::Failed;
  }
  const Message call(rawCall);
  // No options: scan every SSID NetworkManager would.
  if (sd_bus_message_open_container(call.get(), 'a', "{sv}") < 0 || sd_bus_message_close_container(call.get()) < 0) {
    return NetworkManagerResult::Failed;
  }
  BusError error;
  const auto microseconds = std::chrono::duration_cast<std::chrono::microseconds>(timeout).count();
  const int returned =
      sd_bus_call(bus.get(), call.get(), static_cast<std::uint64_t>(microseconds), &error.error, nullptr);
  return resultOfCall(returned, error.error);
}

bool processHasNetAdmin() {
  __user_cap_header_struct header{};
  header.version = _LINUX_CAPABILITY_VERSION_3;
  header.pid = 0;
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  return (data[CAP_NET_ADMIN / 32].effective & (1U << (CAP_NET_ADMIN % 32))) != 0;
}

ScanServices ScanServices::system(std::chrono::milliseconds timeout) {
  ScanServices services;
  services.findDevice = [timeout](const std::string& interfaceName, std::string& objectPath) {
    return findNetworkManagerDevice(interfaceName, timeout, objectPath);
  };
  services.requestScan = [timeout](const std::string& objectPath) {
    return requestNetworkManagerScan(objectPath, timeout);
  };
  services.hasNetAdmin = [] { return processHasNetAdmin(); };
  return services;
}

ScanMethod chooseScanMethod(const ScanServices& services, const std::string& interfaceName, std::string& objectPath) {
  objectPath.clear();
  if (services.findDevice && services.findDevice(interfaceName, objectPath) == NetworkManagerResult::Ok) {
    return ScanMethod::NetworkManager;
  }
  objectPath.clear();
  if (services.hasNetAdmin && services.hasNetAdmin()) return ScanMethod::Direct;
  return ScanMethod::CachedOnly;
}

}  // namespace corvanta
