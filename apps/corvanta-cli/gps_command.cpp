// corvanta-cli gps [--source serial|garmin|gpsd] [--port DEV] [--baud N]
//   [--gpsd HOST:PORT] [--count N] [--survey SURVEY.cvs] [--json]
// Reads a GPS receiver as the survey program does in GPS mode: the fixes
// its fix filter accepts, and with a survey their world position through
// the survey's geo-reference.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>

#include "commands.h"
#include "common/georeference.h"
#include "common/number_text.h"
#include "common/survey_file.h"
#include "console.h"
#include "gps_source_options.h"
#include "devices/gps/gps_source.h"
#include "survey/acquisition/device_gps_receiver.h"

namespace corvanta::cli {
namespace {

// A receiver sends a fix every second or so; this long without one that
// the filter accepts ends the command.
constexpr std::chrono::seconds kFixWait{10};

struct GpsOptions {
  GpsSourceOptions receiver;
  int count = 1;
  std::string survey;
  bool json = false;
};

std::string hemisphereText(double value, char positive, char negative, int decimals) {
  return formatFixed(std::fabs(value), decimals) + " " + (value < 0 ? negative : positive);
}

std::string accuracyText(std::int32_t accuracy) {
  return accuracy == kUnknownGpsAccuracy ? std::string("unknown") : std::to_string(accuracy);
}

std::string metresText(std::int32_t millimetres) { return formatFixed(millimetres / 1000.0, 1) + " m"; }

}  // namespace

Action addGpsCommand(CLI::App& app) {
  auto in = std::make_shared<GpsOptions>();
  CLI::App* command =
      app.add_subcommand("gps", "Read a GPS receiver as the survey program does in GPS mode: the fixes it accepts");
  const GpsSourceOptionHandles given = addGpsSourceOptions(
      *command, in->receiver,
      "Serial port of the receiver (default /dev/ttyUSB0; a /dev/serial/by-id/ link keeps its name)");
  command->add_option("--count", in->count, "How many accepted fixes to print (default 1)")->check(CLI::Range(1, 100000));
  command->add_option("--survey", in->survey,
                      "Survey file (.cvs) whose geo-reference turns each fix into a world position");
  addJsonFlag(*command, in->json);

  return [in, given]() {
    const auto source = gpsSourceSettings("gps", in->receiver, given);
    if (!source) return source.error();
    const GpsSourceSettings settings = source.value();

    GeoReference reference;
    if (!in->survey.empty()) {
      SurveyReadResult read = readSurveyFile(in->survey, SurveyFlavour::SurveyProgram);
      if (!read) return finishWith(readFailure(read.error(), in->survey));
      reference = geoReferenceOf(read.value().survey.calibration);
      if (!reference.exists()) {
        return refuse(in->survey, "the survey has no geo-reference (set one with corvanta-cli georef)");
      }
    }

    // The messages name the receiver themselves.
    const std::string subject = "gps";
    const std::string device = gpsSourceDescription(settings);

    DeviceGpsReceiver receiver([settings] { return settings; }, [] { return LengthUnit::Metres; }, {});
    if (!receiver.open()) return refuse(subject, receiver.lastMessage());

    nlohmann::ordered_json fixes = nlohmann::ordered_json::array();
    int printed = 0;
    auto lastFix = std::chrono::steady_clock::now();
    while (printed < in->count) {
      const GpsReading reading = receiver.read(false, false);
      if (reading.result < 0) {
        const std::string& message = receiver.lastMessage();
        return refuse(subject, message.empty() ? device + " stopped answering" : message);
      }
      if (reading.result == 0) {
        if (std::chrono::steady_clock::now() - lastFix > kFixWait) {
          return refuse(subject, device + " gave no new position for " + std::to_string(kFixWait.count()) +
                                     " s (the receiver may have lost its view of the sky)");
        }
        continue;
      }
      const GpsFix& fix = reading.fix;
      if (fix.latitude == 0.0 || fix.longitude == 0.0) {
        // The survey program drops the link at such a fix: the receiver
        // reports a position it does not have.
        return refuse(subject, device + " reports latitude or longitude 0: the receiver has lost its fix");
      }
      lastFix = std::chrono::steady_clock::now();
      ++printed;
      std::optional<WorldPoint> world;
      if (reference.exists()) world = geoToWorld(reference, GeoPoint{fix.latitude, fix.longitude});
      if (in->json) {
        nlohmann::ordered_json out;
        out["latitude"] = fix.latitude;
        out["longitude"] = fix.longitude;
        out["accuracy"] = fix.accuracy == kUnknownGpsAccuracy ? nlohmann::ordered_json() : nlohmann::ordered_json(fix.accuracy);
        if (!reading.statusText.empty()) out["status"] = reading.statusText;
        if (world) out["world"] = {{"xMm", world->x}, {"yMm", world->y}};
        fixes.push_back(std::move(out));
      } else {
        std::printf("Fix %d: %s, %s, accuracy %s", printed, hemisphereText(fix.latitude, 'N', 'S', 6).c_str(),
                    hemisphereText(fix.longitude, 'E', 'W', 6).c_str(), accuracyText(fix.accuracy).c_str());
        if (world) std::printf(", world x %s, y %s", metresText(world->x).c_str(), metresText(world->y).c_str());
        std::printf("\n");
        std::fflush(stdout);
      }
    }
    if (in->json) {
      nlohmann::ordered_json out;
      out["source"] = std::string(gpsSourceKindName(settings.kind));
      out["device"] = device;
      out["fixes"] = std::move(fixes);
      printJsonResult(std::move(out));
    }
    return kExitOk;
  };
}

}  // namespace corvanta::cli
