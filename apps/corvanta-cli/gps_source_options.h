#pragma once

// The options that name a GPS receiver, shared by the commands that read
// one (gps, collect): --source serial|garmin|gpsd, --port DEV, --baud N and
// --gpsd HOST:PORT.

#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/result.h"
#include "devices/gps/gps_source.h"

namespace corvanta::cli {

struct GpsSourceOptions {
  GpsSourceKind source = GpsSourceKind::Serial;
  std::string port = GpsSourceSettings::kDefaultSerialPort;
  int baud = GpsSourceSettings::kDefaultBaudRate;
  std::string gpsd;
};

// The CLI options of a GPS receiver. `portHelp` describes --port (a command
// may use the port for another device too).
struct GpsSourceOptionHandles {
  CLI::Option* source = nullptr;
  CLI::Option* port = nullptr;
  CLI::Option* baud = nullptr;
  CLI::Option* gpsd = nullptr;
};
GpsSourceOptionHandles addGpsSourceOptions(CLI::App& command, GpsSourceOptions& options, const std::string& portHelp);

// "HOST:PORT", "HOST" or ":PORT" (an IPv6 address goes in brackets); the
// missing parts are gpsd's defaults. Nothing when the text is not such an
// address.
std::optional<std::pair<std::string, int>> gpsdAddress(const std::string& text);

// The receiver's settings from the options, or the exit status of a usage
// error after its message ("corvanta-cli COMMAND: --gpsd is for --source
// gpsd"): --port and --baud belong to a serial receiver, --gpsd to gpsd.
Result<GpsSourceSettings, int> gpsSourceSettings(std::string_view command, const GpsSourceOptions& options,
                                                 const GpsSourceOptionHandles& given);

}  // namespace corvanta::cli
