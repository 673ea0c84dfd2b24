#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta {

using MacAddress = std::array<std::uint8_t, 6>;

// The answer of every adapter query. Queries never throw: they clear their
// outputs first (numbers to 0, security and mode to -1, a BSSID to zeros, an
// SSID to empty) and say here why a value is missing.
enum class AdapterStatus : int {
  Ok = 0,
  Failed = 1,         // the query failed (not associated, the interface went away, ...)
  WrongSize = 2,      // the answer had an unexpected size
  OutOfRange = 3,     // the value is outside its range
  NotSupported = 4,   // the adapter or the driver does not offer the query
};

// Security of an access point as the survey file stores it. Networks newer
// than WPA2 (WPA3-SAE, OWE) are recorded as WPA2: the file has no newer code.
enum class SecurityCode : std::int32_t {
  Clear = 0,
  Wep = 1,
  Wpa = 2,
  Wpa2 = 3,
  Unknown = 99,
};

// The display names of the security codes, as a table "code|name|...".
inline constexpr std::string_view kSecurityCodeTable = "0|Clear|1|WEP|2|WPA|3|WPA2|99|Unknown";

// "Clear", "WEP", ... for a code; "Unknown" for any value the table lacks.
std::string_view securityName(std::int32_t code);

// Mode values of an access point.
inline constexpr int kModeAdHoc = 0;
inline constexpr int kModeInfrastructure = 1;

// One access point of a scan, as the adapter heard it.
struct ScanEntry {
  MacAddress bssid{};
  int channel = 0;
  std::string ssid;              // up to 32 raw bytes, not necessarily UTF-8
  int signalDbm = 0;
  int noiseDbm = -100;
  int rateMbps = 0;              // highest rate the access point offers, 0 when unknown
  SecurityCode security = SecurityCode::Clear;
  int mode = kModeInfrastructure;
};

// The access points of one scan in adapter order, without the excluded
// (associated) access point and without repeats of a BSSID on a channel.
struct ScanList {
  std::vector<ScanEntry> entries;
  // BSSs heard on bands the survey file cannot hold (6 GHz, 60 GHz): counted,
  // not listed.
  int skippedOtherBands = 0;
};

// How an adapter gets fresh scan results.
enum class ScanMethod {
  NetworkManager,   // asks NetworkManager over D-Bus (allowed to the local user)
  Direct,           // triggers the scan itself (the process has CAP_NET_ADMIN)
  CachedOnly,       // neither: reads what the kernel last scanned, dropping old entries
};

// Counters of an adapter, as totals since the interface came up.
struct AdapterCounters {
  std::uint32_t transmitErrors = 0;
  std::uint32_t receiveErrors = 0;
  std::uint32_t oneCollision = 0;
  std::uint32_t moreCollisions = 0;
};

// A Wi-Fi adapter as the acquisition worker sees it. An adapter object lives
// for one measurement: made, opened, queried, destroyed. It is used on one
// thread only.
class WirelessAdapter {
 public:
  virtual ~WirelessAdapter() = default;

  // Results of opening: 1 opened and usable; 0 an adapter exists at this
  // index but is not usable; -1 no adapter at this index, or an error;
  // -2 access denied.
  static constexpr int kOpened = 1;
  static constexpr int kNotUsable = 0;
  static constexpr int kNoAdapter = -1;
  static constexpr int kAccessDenied = -2;

  // Opens the index-th wireless interface; `name` and `description` are
  // cleared, then set to the interface name and a description (driver).
  // With `checkSupport` the support cache decides whether it is usable.
  virtual int openByIndex(int index, bool checkSupport, std::string& name, std::string& description) = 0;
  virtual int openByName(const std::string& name, bool checkSupport) = 0;
  virtual void close() = 0;
  // 0 usable, nonzero not usable.
  virtual int checkSupport() = 0;

  // The associated access point.
  virtual AdapterStatus signal(int& level, int& signalDbm, int& noiseDbm) = 0;
  virtual AdapterStatus channel(int& channel) = 0;
  virtual AdapterStatus bssid(MacAddress& bssid) = 0;
  virtual AdapterStatus ssid(std::string& ssid) = 0;
  virtual AdapterStatus rate(int& rateMbps) = 0;
  virtual AdapterStatus security(SecurityCode& security) = 0;
  virtual AdapterStatus mode(int& mode) = 0;

  // The access points heard, without the excluded pair. The list is read up
  // to max(retries, 1) times in all, a quarter second apart, while it comes
  // back empty. Ok, Failed or NotSupported.
  virtual AdapterStatus scanList(const MacAddress& excludeBssid, int excludeChannel, ScanList& list,
                                 int retries) = 0;
  // Asks for a new scan: 0 asked (or refused for now because scans are rate
  // limited, which is no error), nonzero failed.
  virtual int requestScan() = 0;
  virtual ScanMethod scanMethod() const = 0;

  // All four counters in one query (an adapter reads them together).
  virtual AdapterStatus counters(AdapterCounters& counters) = 0;

  // The name this adapter was opened with; empty when not open.
  virtual const std::string& name() const = 0;
};

// Adapter names and whether each was found usable, kept while the worker
// searches for an adapter; emptied before each new search after a failure.
class AdapterSupportCache {
 public:
  // Whether the adapter is known usable (true), known unusable (false) or
  // not known (no value).
  std::optional<bool> find(const std::string& name) const;
  void set(const std::string& name, bool usable);
  void clear() { usable_.clear(); }

 private:
  std::map<std::string, bool> usable_;
};

// Makes a new, unopened adapter of the machine's backend.
using AdapterFactory = std::function<std::unique_ptr<WirelessAdapter>()>;

// Why no adapter could be opened.
enum class OpenFailure { None = 0, NotFound = 1, AccessDenied = 2 };

// Finds and opens the adapter named by the setting "WirelessCard": empty
// means the first usable wireless interface, otherwise the interface of
// that name. Returns the opened adapter, or none with the reason.
std::unique_ptr<WirelessAdapter> openAdapter(const std::string& wirelessCard, bool checkSupport,
                                             const AdapterFactory& make, OpenFailure& failure);

}  // namespace corvanta
