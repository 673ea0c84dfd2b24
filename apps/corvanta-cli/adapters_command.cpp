// corvanta-cli adapters [--json]: the machine's wireless interfaces, what
// each is associated with and how it gets fresh scan results.
#include <cstdio>
#include <nlohmann/json.hpp>

#include "commands.h"
#include "survey/acquisition/wireless_interfaces.h"
#include "wifi_text.h"

namespace corvanta::cli {
namespace {

struct AdaptersOptions {
  bool json = false;
};

nlohmann::ordered_json interfaceJson(const WirelessInterfaceInfo& info) {
  nlohmann::ordered_json out;
  out["name"] = info.name;
  out["driver"] = info.driver;
  out["phy"] = info.phy ? nlohmann::ordered_json("phy" + std::to_string(*info.phy)) : nlohmann::ordered_json();
  out["mode"] = info.mode;
  if (info.associated) {
    out["associated"] = {{"ssid", info.ssid}, {"bssid", bssidText(info.bssid)}, {"frequencyMhz", info.frequencyMhz}};
  } else {
    out["associated"] = nullptr;
  }
  out["scanMethod"] = scanMethodKey(info.scanMethod);
  return out;
}

void printInterface(const WirelessInterfaceInfo& info) {
  std::printf("%s\n", info.name.c_str());
  std::printf("  driver:       %s\n", info.driver.empty() ? "(unknown)" : info.driver.c_str());
  std::printf("  phy:          %s\n", info.phy ? ("phy" + std::to_string(*info.phy)).c_str() : "(unknown)");
  std::printf("  mode:         %s\n", info.mode.c_str());
  if (info.associated) {
    std::printf("  associated:   \"%s\" %s, %d MHz (channel %s)\n", printableSsid(info.ssid).c_str(),
                bssidText(info.bssid).c_str(), info.frequencyMhz, channelText(info.frequencyMhz).c_str());
  } else {
    std::printf("  associated:   no\n");
  }
  std::printf("  scans:        %s\n", scanMethodText(info.scanMethod).c_str());
}

}  // namespace

Action addAdaptersCommand(CLI::App& app) {
  auto options = std::make_shared<AdaptersOptions>();
  CLI::App* command = app.add_subcommand("adapters", "List the wireless interfaces and how each one scans");
  command->add_flag("--json", options->json, "Print one JSON object");
  return [options]() {
    const WirelessInterfaceList list = listWirelessInterfaces();
    if (const auto problem = wirelessListProblem(list)) return refuse("adapters", *problem);
    if (options->json) {
      nlohmann::ordered_json out;
      out["interfaces"] = nlohmann::ordered_json::array();
      for (const auto& info : list.interfaces) out["interfaces"].push_back(interfaceJson(info));
      std::printf("%s\n", out.dump(2, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    } else {
      for (std::size_t i = 0; i < list.interfaces.size(); ++i) {
        if (i > 0) std::printf("\n");
        printInterface(list.interfaces[i]);
      }
    }
    return kExitOk;
  };
}

}  // namespace corvanta::cli
