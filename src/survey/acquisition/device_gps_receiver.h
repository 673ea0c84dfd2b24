#pragma once

// The GPS receiver the survey program and the command line read: the link
// the user's settings name (serial NMEA, Garmin USB or gpsd), as the
// acquisition worker polls it.

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "common/length_unit.h"
#include "devices/gps/gps_link_clock.h"
#include "devices/gps/gps_source.h"
#include "devices/gps/gps_trace.h"
#include "survey/acquisition/position_source.h"

namespace corvanta {

class DeviceGpsReceiver final : public GpsReceiver {
 public:
  // The settings as they stand when the link is opened (the user may change
  // them between collections); `unit` is the display unit of the accuracy
  // text (feet or metres).
  using SettingsSource = std::function<GpsSourceSettings()>;
  using UnitSource = std::function<LengthUnit()>;

  // `tracePath`: where the GPS trace goes once switched on (empty: no trace).
  DeviceGpsReceiver(SettingsSource settings, UnitSource unit, std::filesystem::path tracePath);
  ~DeviceGpsReceiver() override;

  bool isOpen() const override { return link_ != nullptr; }
  bool open() override;
  GpsReading read(bool first, bool trace) override;
  void close() override;
  // Thread-safe. After cancelWaits() the pauses between a connection's
  // tries end at once and no further try is made.
  void cancelWaits() override;
  void resumeWaits() override;

  // Why the last open failed, or what the link said when a read failed; one
  // line naming the device. Empty when nothing failed.
  const std::string& lastMessage() const { return message_; }
  // The GPS trace (the file the trace goes to, and why it could not be
  // written).
  const GpsTrace& trace() const { return trace_; }

 private:
  // The steady clock, with pauses and tries that cancelWaits() ends.
  GpsLinkClock linkClock();
  bool waitsCancelled();

  SettingsSource settings_;
  UnitSource unit_;
  GpsTrace trace_;
  // Before the link, which uses them to the end.
  std::mutex waitMutex_;
  std::condition_variable waitChanged_;
  bool waitsCancelled_ = false;
  std::unique_ptr<GpsLink> link_;
  std::string message_;
};

// The location query of the latitude/longitude dialog: reads the receiver
// (opened and connected for the query, then closed again, when it is not
// open already) up to five times, the first read dropping stale input,
// pausing `pause` after each read that gave nothing. The fix, or nothing.
std::optional<GpsFix> getGpsLocation(GpsReceiver& receiver,
                                     const std::function<void(std::chrono::milliseconds)>& pause);

}  // namespace corvanta
