// corvanta-cli scan [--adapter IF] [--json] [--count N] [--interval S]
// corvanta-cli scan --simulate SITE.json --at X,Y [--json] [--count N] [--interval S]
// Measures the Wi-Fi adapter as the survey program does while collecting:
// the acquisition worker's own measurements, printed one per interval.
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "site_point.h"
#include "common/number_text.h"
#include "common/survey.h"
#include "survey/acquisition/acquisition_settings.h"
#include "survey/acquisition/acquisition_worker.h"
#include "survey/acquisition/nl80211_adapter.h"
#include "survey/acquisition/system_network_probe.h"
#include "survey/acquisition/wireless_interfaces.h"
#include "survey/acquisition/worker_message_queue.h"
#include "survey/sim/simulated_adapter.h"
#include "survey/sim/site_reader.h"
#include "wifi_text.h"

namespace corvanta::cli {
namespace {

// count and intervalS default to 1 and 3, and CLI11 keeps them within 1 to 100000 and 1 to 3600.
struct ScanOptions {
  std::string adapter;
  bool json = false;
  int count = 1;
  int intervalS = 3;
  std::string site;
  std::string at;
};



// The access points the worker asked numbers for, by number.
using HeardAccessPoints = std::map<std::int32_t, ApInfo>;

// Returns a pointer into the map, or null for a number not in it. Callers then show an empty SSID,
// BSSID and security.
const ApInfo* accessPoint(const HeardAccessPoints& aps, std::int32_t number) {
  const auto found = aps.find(number);
  return found == aps.end() ? nullptr : &found->second;
}

// What the command learns beside the measurements: the survey's access
// points (numbered as the survey program numbers them) and the problems the
// worker reported.
struct Receiver {
  // Used here only to give each access point the worker reports its number, through
  // lookupOrAddAccessPoint.
  Survey survey;
  HeardAccessPoints aps;
  std::vector<std::unique_ptr<Measurement>> measurements;
  std::optional<int> problem;           // a problem that ends the scan
  std::optional<std::uint32_t> missing;   // the wireless properties the adapter does not report
};

// Names the set bits in table order, joined by ", ". A mask with kMissingRate and kMissingSsid
// gives "data rate, SSID", zero gives an empty string, and bits not in the table are ignored.
std::string missingText(std::uint32_t mask) {
  static const std::pair<std::uint32_t, const char*> names[] = {
      {kMissingSignal, "signal strength"}, {kMissingBssid, "AP MAC address"},   {kMissingRate, "data rate"},
      {kMissingChannel, "channel"},        {kMissingSsid, "SSID"},              {kMissingRoundTripTime, "round-trip time"}};
  std::string text;
  for (const auto& [bit, name] : names) {
    if ((mask & bit) == 0) continue;
    if (!text.empty()) text += ", ";
    text += name;
  }
  return text;
}

// Explains a missing round trip. A null probe means a simulated run, and a missing gateway is
// checked before the last ping's status. The result is empty when the last ping replied.
std::string roundTripNote(const SystemNetworkProbe* probe) {
  if (probe == nullptr) return "simulated";
  if (probe->gateway() == 0) return "no default gateway on this interface";
  switch (probe->lastPing().status) {
    case PingStatus::Replied: return {};
    case PingStatus::NoSocket:
      return "ICMP sockets are refused (sysctl net.ipv4.ping_group_range excludes this user, and no CAP_NET_RAW)";
    case PingStatus::NoReply: return "the gateway did not answer within 100 ms";
    default: return "the echo could not be sent";
  }
}

// The "associated" object is filled even when the station is not associated. roundTripMs is null
// and roundTripMissing holds the note whenever rttMs is not positive.
nlohmann::ordered_json measurementJson(const HeardAccessPoints& aps, const Measurement& m, const std::string& rttNote,
                                       std::uint32_t missing) {
  nlohmann::ordered_json out;
  const ApInfo* associated = accessPoint(aps, m.apNumber);
  nlohmann::ordered_json ap;
  ap["ssid"] = associated ? associated->ssid : std::string();
  ap["bssid"] = associated ? bssidText(associated->bssid) : std::string();
  ap["channel"] = m.channel;
  ap["signalDbm"] = m.signalDbm;
  ap["noiseDbm"] = m.noiseDbm;
  ap["rateMbps"] = m.rateMbps;
  ap["security"] = associated ? std::string(securityName(static_cast<std::int32_t>(associated->security))) : std::string();
  out["associated"] = ap;
  out["counterChanges"] = {{"transmitErrors", m.txErrors},
                           {"receiveErrors", m.rxErrors},
                           {"oneCollision", m.collisions},
                           {"moreCollisions", m.multiCollisions}};
  out["roundTripMs"] = m.rttMs > 0 ? nlohmann::ordered_json(m.rttMs) : nlohmann::ordered_json();
  if (m.rttMs <= 0) out["roundTripMissing"] = rttNote;
  out["missingProperties"] = missingText(missing);
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const ApReading& reading : m.accessPoints) {
    const ApInfo* heard = accessPoint(aps, reading.apNumber);
    list.push_back({{"ssid", heard ? heard->ssid : std::string()},
                    {"bssid", heard ? bssidText(heard->bssid) : std::string()},
                    {"channel", reading.channel},
                    {"signalDbm", reading.signalDbm},
                    {"noiseDbm", reading.noiseDbm},
                    {"security", heard ? std::string(securityName(static_cast<std::int32_t>(heard->security))) : std::string()},
                    {"rateMbps", reading.rateMbps}});
  }
  out["scanList"] = list;
  out["unrecordedBands"] = m.unrecordedBss;
  return out;
}

// When hasWifi() is false, the associated block becomes "not associated", but the
// missing-properties line and the heard list are printed either way.
void printMeasurement(const HeardAccessPoints& aps, const Measurement& m, int number, const std::string& rttNote,
                      std::uint32_t missing) {
  const ApInfo* associated = accessPoint(aps, m.apNumber);
  std::printf("Measurement %d\n", number);
  if (!m.hasWifi()) {
    std::printf("  not associated\n");
  } else {
    std::printf("  associated:   \"%s\" %s, channel %d, security %s\n",
                associated ? printableSsid(associated->ssid).c_str() : "",
                associated ? bssidText(associated->bssid).c_str() : "", m.channel,
                associated ? std::string(securityName(static_cast<std::int32_t>(associated->security))).c_str() : "");
    std::printf("  signal:       %d dBm, noise %d dBm, rate %d Mbit/s\n", m.signalDbm, m.noiseDbm, m.rateMbps);
    // %+d always prints a sign, so a change of 2 shows as +2 and no change as +0.
    std::printf("  counters:     %+d transmit errors, %+d receive errors, %+d one collision, %+d more collisions\n",
                m.txErrors, m.rxErrors, m.collisions, m.multiCollisions);
    if (m.rttMs > 0) {
      std::printf("  round trip:   %d ms\n", m.rttMs);
    } else {
      std::printf("  round trip:   not measured (%s)\n", rttNote.c_str());
    }
  }
  if (missing != 0) std::printf("  not reported by the adapter: %s\n", missingText(missing).c_str());
  std::printf("  heard:        %zu other access point%s", m.accessPoints.size(), m.accessPoints.size() == 1 ? "" : "s");
  // The 6 GHz and 60 GHz note is added to the same line only when unrecordedBss is nonzero, before
  // the newline.
  if (m.unrecordedBss > 0) std::printf(" (and %d on 6 GHz or 60 GHz, not recorded)", m.unrecordedBss);
  std::printf("\n");
  // No table header is printed when no other access point was heard.
  if (m.accessPoints.empty()) return;
  std::printf("    %-32s  %-17s  %7s  %6s  %-8s  %s\n", "SSID", "BSSID", "Channel", "Signal", "Security", "Rate");
  for (const ApReading& reading : m.accessPoints) {
    const ApInfo* heard = accessPoint(aps, reading.apNumber);
    std::printf("    %-32s  %-17s  %7d  %6d  %-8s  %d\n", heard ? printableSsid(heard->ssid).c_str() : "",
                heard ? bssidText(heard->bssid).c_str() : "", reading.channel, reading.signalDbm,
                heard ? std::string(securityName(static_cast<std::int32_t>(heard->security))).c_str() : "", reading.rateMbps);
  }
}

}  // namespace

// Registers scan and returns its action. The action builds either a simulated or a system adapter,
// runs the acquisition worker in measure mode, and prints the chosen measurements as they arrive,
// until --count are printed or a problem stops the scan.
Action addScanCommand(CLI::App& app) {
  auto options = std::make_shared<ScanOptions>();
  CLI::App* command =
      app.add_subcommand("scan", "Measure the Wi-Fi adapter as the survey program does while collecting");
  command->add_option("--adapter", options->adapter,
                      "Wireless interface to measure (default: the first usable one, as the survey program does)");
  command->add_flag("--json", options->json, "Print one JSON object");
  command->add_option("--count", options->count, "How many measurements to print (default 1)")
      ->check(CLI::Range(1, 100000));
  command->add_option("--interval", options->intervalS,
                      "Seconds between printed measurements and between scan-list reads (default 3)")
      ->check(CLI::Range(1, 3600));
  auto* simulate = command->add_option("--simulate", options->site,
                                       "Measure a simulated adapter in this site description (.json) instead");
  auto* at = command->add_option("--at", options->at, "Where the simulated adapter stands: X,Y in metres of the site");
  // Each option needs the other, so CLI11 refuses --at without --simulate and --simulate without
  // --at.
  at->needs(simulate);
  simulate->needs(at);
  return [options, simulate]() {
    // --simulate's count tells whether it was given; this is why `simulate` is captured.
    const bool simulated = simulate->count() > 0;
    if (simulated && !options->adapter.empty()) return usageError("scan", "--adapter and --simulate exclude each other");
    std::optional<sim::SitePoint> position;
    if (simulated) {
      // --at is parsed only here, after CLI11, so a malformed value becomes this command's usage
      // error.
      position = parseSitePoint(options->at);
      if (!position) return usageError("scan", "--at takes X,Y in metres, such as 10,5; not \"" + options->at + "\"");
    }

    std::optional<sim::Site> site;
    std::unique_ptr<sim::SimulatedStation> station;
    AdapterFactory makeAdapter;
    std::unique_ptr<SystemNetworkProbe> systemProbe;
    std::unique_ptr<NetworkProbe> probe;
    if (simulated) {
      auto read = sim::readSiteFile(options->site);
      if (!read) return refuse(options->site, read.error());
      site = std::move(read).value();
      // The bounds are inclusive. On a 20 by 10 m site, 20,10 is accepted, while 20.5,10 or any
      // negative coordinate is refused.
      if (position->xM < 0 || position->yM < 0 || position->xM > site->map.widthM || position->yM > site->map.heightM) {
        return refuse(options->site, "--at " + options->at + " is outside the site (0,0 to " +
                                         formatShortest(site->map.widthM) + "," + formatShortest(site->map.heightM) +
                                         " m)");
      }
      station = std::make_unique<sim::SimulatedStation>(*site, 1);
      station->setPosition(*position);
      // In simulation, one station feeds both the adapter and the round-trip probe. systemProbe
      // stays null, which roundTripNote reports as "simulated".
      makeAdapter = sim::simulatedAdapterFactory(*station);
      probe = std::make_unique<sim::SimulatedNetworkProbe>(*station);
    } else {
      const WirelessInterfaceList list = listWirelessInterfaces();
      if (const auto problem = wirelessListProblem(list)) return refuse("scan", *problem);
      // A named adapter must appear in the system's list. With no --adapter, the name stays empty
      // in the settings below.
      if (!options->adapter.empty()) {
        bool found = false;
        for (const auto& info : list.interfaces) found = found || info.name == options->adapter;
        if (!found) return refuse("scan", "no wireless interface is named \"" + options->adapter + "\"");
      }
      // The interval is captured by value, so the factory's function does not depend on `options`.
      makeAdapter = systemAdapterFactory([intervalS = options->intervalS] { return intervalS; });
      systemProbe = std::make_unique<SystemNetworkProbe>();
    }

    MemoryAcquisitionSettings::Values values;
    values.wirelessCard = options->adapter;
    // Scan lists are read every --interval seconds, the same period at which measurements are
    // printed.
    values.scanListPeriodS = options->intervalS;
    MemoryAcquisitionSettings settings(values);
    AdapterSupportCache supportCache;
    WorkerMessageQueue queue;
    SteadyClock clock;
    AcquisitionDevices devices;
    devices.makeAdapter = makeAdapter;
    devices.supportCache = &supportCache;
    // Exactly one of systemProbe and probe is set on each path, and this passes whichever exists.
    devices.network = systemProbe ? static_cast<NetworkProbe*>(systemProbe.get()) : probe.get();
    devices.settings = &settings;
    devices.messages = &queue;
    // devices holds raw pointers to these locals. The worker is declared after them and stopped
    // below, so they outlive its use of them.
    devices.clock = &clock;

    Receiver receiver;
    AcquisitionWorker worker(devices);
    if (worker.start() != 0) return refuse("scan", "the measuring thread could not be started");
    // The command is set before wake(), so the woken worker finds it.
    worker.setCommand(kCommandMeasure);
    worker.wake();

    // A measurement arriving up to 250 ms short of the full interval is still printed. With
    // --interval 3, the gap must be at least 2750 ms.
    const auto interval = std::chrono::milliseconds(options->intervalS * 1000 - 250);
    std::optional<std::chrono::milliseconds> lastPrinted;
    nlohmann::ordered_json printed = nlohmann::ordered_json::array();
    int count = 0;
    // The returned int answers the message: for ApId it is the survey's number for the access
    // point, and for every other kind it is 0.
    const auto handle = [&](WorkerMessage& message) -> int {
      switch (message.kind) {
        case WorkerMessageKind::Measurement: {
          // Once --count measurements are printed, later ones are ignored. Measurements without
          // kMeasurementData are skipped as well.
          if (!message.measurement || count >= options->count) return 0;
          const Measurement& m = *message.measurement;
          if (!(m.flags & kMeasurementData)) return 0;
          const auto now = clock.now();
          // The first qualifying measurement is always printed, because lastPrinted starts empty.
          if (lastPrinted && now - *lastPrinted < interval) return 0;
          lastPrinted = now;
          ++count;
          // Worked out per measurement because the last ping's status can change between
          // measurements.
          const std::string rttNote = roundTripNote(systemProbe.get());
          // Stays 0 until the worker reports kProblemWirelessProperties.
          const std::uint32_t missing = receiver.missing.value_or(0);
          if (options->json) {
            printed.push_back(measurementJson(receiver.aps, m, rttNote, missing));
          } else {
            // A blank line separates measurements in text mode.
            if (count > 1) std::printf("\n");
            printMeasurement(receiver.aps, m, count, rttNote, missing);
            // Flushed so each measurement appears as it is made, even when stdout is not a
            // terminal.
            std::fflush(stdout);
          }
          return 0;
        }
        case WorkerMessageKind::ApId: {
          const std::int32_t number = receiver.survey.lookupOrAddAccessPoint(
              message.apInfo.bssid, message.apInfo.channel, message.apInfo.ssid,
              static_cast<std::int32_t>(message.apInfo.security), message.apInfo.mode);
          // aps keeps the most recent info the worker sent under each number.
          receiver.aps[number] = message.apInfo;
          return number;
        }
        case WorkerMessageKind::Problem:
          if (message.first == kProblemWirelessProperties) {
            receiver.missing = static_cast<std::uint32_t>(message.second);
            return 0;   // warn again only when the properties change
          }
          // Any problem other than kProblemStopCollecting replaces the one held, and a stop is
          // kept only when nothing is held. So a stop followed by kProblemNoAdapter ends as
          // kProblemNoAdapter, and the reverse order also ends as kProblemNoAdapter.
          if (message.first != kProblemStopCollecting || !receiver.problem) receiver.problem = message.first;
          return 0;     // Cancel: the scan ends
        default:
          return 0;
      }
    };
    // Each round waits at most 200 ms and then handles whatever arrived. The loop ends once
    // --count measurements are printed or a problem is recorded.
    while (count < options->count && !receiver.problem) {
      queue.waitForMessage(std::chrono::milliseconds(200));
      queue.drain(handle);
    }
    // The worker is stopped before the queue closes and before the locals it points at are
    // destroyed.
    worker.stop();
    queue.close();

    // A recorded problem becomes a refusal even after some measurements were printed. In JSON mode
    // nothing is printed then, because the array is only written on the success path.
    if (receiver.problem) {
      const std::string subject = options->adapter.empty() ? "scan" : options->adapter;
      switch (*receiver.problem) {
        case kProblemAdapterAccessDenied: return refuse(subject, "access to the wireless adapter was denied");
        case kProblemNoAdapter: return refuse(subject, "no usable wireless adapter was found");
        default: return refuse(subject, "the measurement failed");
      }
    }
    if (options->json) {
      nlohmann::ordered_json out;
      // The adapter field is "sim0" in simulation, and otherwise the --adapter text, which is
      // empty when none was given.
      out["adapter"] = simulated ? std::string("sim0") : options->adapter;
      out["measurements"] = printed;
      // The output is indented by two spaces, and error_handler_t::replace replaces invalid UTF-8,
      // such as raw SSID bytes, with U+FFFD instead of throwing.
      std::printf("%s\n", out.dump(2, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    }
    return kExitOk;
  };
}

}  // namespace corvanta::cli
