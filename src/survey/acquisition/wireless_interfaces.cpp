#include "survey/acquisition/wireless_interfaces.h"

#include <linux/nl80211.h>

#include <system_error>

#include "survey/acquisition/scan_rules.h"

namespace corvanta {

NetlinkStatus dumpWirelessInterfaces(Nl80211Transport& transport, std::vector<InterfaceRecord>& interfaces) {
  interfaces.clear();
  Nl80211Request request;
  request.command = NL80211_CMD_GET_INTERFACE;
  request.dump = true;
  std::vector<NetlinkMessage> answers;
  const NetlinkStatus status = transport.exchange(request, answers);
  if (status == NetlinkStatus::NoFamily) return NetlinkStatus::Ok;
  if (status != NetlinkStatus::Ok) return status;
  for (const NetlinkMessage& answer : answers) {
    if (genlCommand(answer) != NL80211_CMD_NEW_INTERFACE) continue;
    if (auto record = decodeInterface(answer)) interfaces.push_back(std::move(*record));
  }
  return NetlinkStatus::Ok;
}

std::string interfaceDriver(const std::filesystem::path& sysfsNetRoot, const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") return {};
  std::error_code error;
  const std::filesystem::path target = std::filesystem::read_symlink(sysfsNetRoot / name / "device" / "driver", error);
  if (error) return {};
  return target.filename().string();
}

WirelessInterfaceList listWirelessInterfaces(Nl80211Transport& transport, const ScanServices& services,
                                             const std::filesystem::path& sysfsNetRoot) {
  WirelessInterfaceList list;
  std::vector<InterfaceRecord> interfaces;
  list.status = dumpWirelessInterfaces(transport, interfaces);
  if (list.status != NetlinkStatus::Ok) return list;
  for (const InterfaceRecord& record : interfaces) {
    WirelessInterfaceInfo info;
    info.name = record.name;
    info.driver = interfaceDriver(sysfsNetRoot, record.name);
    info.phy = record.wiphy;
    info.mode = interfaceTypeName(record.type);
    Nl80211Request request;
    request.command = NL80211_CMD_GET_SCAN;
    request.dump = true;
    request.ifindex = record.ifindex;
    std::vector<NetlinkMessage> answers;
    if (transport.exchange(request, answers) == NetlinkStatus::Ok) {
      const ScanDump dump = decodeScanDump(answers, MacAddress{}, -1, std::nullopt);
      if (dump.associated) {
        info.associated = true;
        info.bssid = dump.associated->bssid;
        info.frequencyMhz = dump.associated->frequencyMhz;
        info.ssid = ssidFromIes(dump.associated->ies);
      }
    }
    if (info.associated && info.ssid.empty()) info.ssid = record.ssid;
    std::string objectPath;
    info.scanMethod = chooseScanMethod(services, record.name, objectPath);
    list.interfaces.push_back(std::move(info));
  }
  return list;
}

WirelessInterfaceList listWirelessInterfaces() {
  LibnlTransport transport;
  return listWirelessInterfaces(transport, ScanServices::system(), "/sys/class/net");
}

}  // namespace corvanta
