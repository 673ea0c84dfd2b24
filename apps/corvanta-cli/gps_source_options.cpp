/*
 * Registers and interprets the options that choose a GPS receiver. addGpsSourceOptions binds
 * --source, --port, --baud and --gpsd to the fields of a GpsSourceOptions and returns the CLI11
 * option handles. After parsing, gpsSourceSettings uses those handles to tell which options were
 * typed, as opposed to left at their defaults. It turns the values into GpsSourceSettings and
 * refuses options that belong to another source. gpsdAddress splits the --gpsd text into host and
 * port, filling in the gpsd defaults. The handles passed to gpsSourceSettings must come from the
 * call that bound the same GpsSourceOptions.
 */
#include "gps_source_options.h"

#include <vector>

#include "choice_option.h"
#include "commands.h"
#include "common/number_text.h"
#include "devices/transport/serial_port.h"

namespace corvanta::cli {

GpsSourceOptionHandles addGpsSourceOptions(CLI::App& command, GpsSourceOptions& options, const std::string& portHelp) {
  // Accepted --source words; choiceOf turns the typed word into its GpsSourceKind.
  const std::vector<std::pair<std::string, GpsSourceKind>> sources{
      {"serial", GpsSourceKind::Serial}, {"garmin", GpsSourceKind::Garmin}, {"gpsd", GpsSourceKind::Gpsd}};
  GpsSourceOptionHandles handles;
  handles.source = command
                       .add_option("--source", options.source,
                                   "Where the fixes come from: a receiver on a serial port sending NMEA (serial, the "
                                   "default), a Garmin receiver on USB (garmin), or gpsd (gpsd)")
                       ->transform(choiceOf("--source", sources));
  handles.port = command.add_option("--port", options.port, portHelp);
  // Only rates listed in SerialPort::kBaudRates pass; they are copied into a vector because
  // CLI::IsMember takes a container.
  handles.baud = command.add_option("--baud", options.baud, "Baud rate of the serial port (default 4800)")
                     ->check(CLI::IsMember(std::vector<int>(SerialPort::kBaudRates.begin(), SerialPort::kBaudRates.end())));
  handles.gpsd = command.add_option("--gpsd", options.gpsd, "Address of gpsd, HOST:PORT (default localhost:2947)");
  return handles;
}

std::optional<std::pair<std::string, int>> gpsdAddress(const std::string& text) {
  std::string host = text;
  std::string port;
  // Bracketed form such as "[::1]:2947": the host is what lies inside the brackets, and whatever
  // follows ']' must be empty or ":PORT", so "[::1]" keeps the default port and "[::1]x" is
  // refused.
  if (!text.empty() && text.front() == '[') {
    const auto close = text.find(']');
    if (close == std::string::npos) return std::nullopt;
    // "[]" gives an empty host, which becomes the default host further down.
    host = text.substr(1, close - 1);
    const std::string rest = text.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return std::nullopt;
      port = rest.substr(1);
    }
  } else if (const auto colon = text.rfind(':'); colon != std::string::npos) {
    if (text.find(':') != colon) return std::nullopt;   // a bare IPv6 address needs brackets
    host = text.substr(0, colon);
    // "host:" leaves the port empty, so the default port is used.
    port = text.substr(colon + 1);
  }
  if (host.empty()) host = GpsSourceSettings::kDefaultGpsdHost;
  int number = GpsSourceSettings::kDefaultGpsdPort;
  if (!port.empty()) {
    const auto parsed = parseInteger<int>(port);
    // The port must be a whole number from 1 to 65535, so "0", "70000" and "x" are all refused.
    if (!parsed || *parsed < 1 || *parsed > 65535) return std::nullopt;
    number = static_cast<int>(*parsed);
  }
  return std::pair{host, number};
}

Result<GpsSourceSettings, int> gpsSourceSettings(std::string_view command, const GpsSourceOptions& options,
                                                 const GpsSourceOptionHandles& given) {
  GpsSourceSettings settings;
  settings.kind = options.source;
  settings.serialPort = options.port;
  settings.baudRate = options.baud;
  // count() is nonzero only when the option was typed, so the default port and baud in `options`
  // never trigger this error.
  const bool serialOptions = given.port->count() > 0 || given.baud->count() > 0;
  if (settings.kind != GpsSourceKind::Serial && serialOptions) {
    return usageError(command, "--port and --baud are for --source serial");
  }
  // An empty --gpsd, whether absent or typed as "", leaves the gpsd host and port as a
  // default-constructed GpsSourceSettings holds them.
  if (!options.gpsd.empty()) {
    if (settings.kind != GpsSourceKind::Gpsd) return usageError(command, "--gpsd is for --source gpsd");
    const auto address = gpsdAddress(options.gpsd);
    if (!address) {
      return usageError(command, "--gpsd takes HOST:PORT, such as localhost:2947; not \"" + options.gpsd + "\"");
    }
    settings.gpsdHost = address->first;
    settings.gpsdPort = address->second;
  }
  return settings;
}

}  // namespace corvanta::cli
