#include "survey/acquisition/device_gps_receiver.h"

#include <utility>

namespace corvanta {

DeviceGpsReceiver::DeviceGpsReceiver(SettingsSource settings, UnitSource unit, std::filesystem::path tracePath)
    : settings_(std::move(settings)), unit_(std::move(unit)), trace_(std::move(tracePath)) {}

DeviceGpsReceiver::~DeviceGpsReceiver() { close(); }

void DeviceGpsReceiver::cancelWaits() {
  {
    const std::lock_guard lock(waitMutex_);
    waitsCancelled_ = true;
  }
  waitChanged_.notify_all();
}

void DeviceGpsReceiver::resumeWaits() {
  const std::lock_guard lock(waitMutex_);
  waitsCancelled_ = false;
}

bool DeviceGpsReceiver::waitsCancelled() {
  const std::lock_guard lock(waitMutex_);
  return waitsCancelled_;
}

GpsLinkClock DeviceGpsReceiver::linkClock() {
  GpsLinkClock clock = GpsLinkClock::system();
  clock.sleep = [this](std::chrono::milliseconds pause) {
    std::unique_lock lock(waitMutex_);
    waitChanged_.wait_for(lock, pause, [this] { return waitsCancelled_; });
  };
  clock.givenUp = [this] { return waitsCancelled(); };
  return clock;
}

bool DeviceGpsReceiver::open() {
  close();
  const GpsSourceSettings settings = settings_ ? settings_() : GpsSourceSettings{};
  GpsOpenResult opened = openGpsLink(settings, trace_.path().empty() ? nullptr : &trace_, linkClock());
  if (opened.status != TransportStatus::Ok || !opened.link) {
    message_ = std::move(opened.message);
    return false;
  }
  if (!opened.link->connect()) {
    const std::string error = opened.link->lastError();
    message_ = error.empty() ? gpsSourceDescription(settings) +
                                   " gave no position (a receiver needs a clear view of the sky for its first fix)"
                             : error;
    return false;
  }
  message_.clear();
  link_ = std::move(opened.link);
  return true;
}

GpsReading DeviceGpsReceiver::read(bool first, bool trace) {
  GpsReading reading;
  if (!link_) {
    reading.result = -1;
    return reading;
  }
  if (trace) trace_.enable();
  reading.result = link_->readFix(first, reading.fix);
  // The status bar shows what a receiver says in metres of its fix.
  if (const auto status = link_->receiverStatus()) {
    reading.statusText = gpsStatusText(*status, unit_ ? unit_() : LengthUnit::Metres);
  }
  if (reading.result < 0) message_ = link_->lastError();
  return reading;
}

void DeviceGpsReceiver::close() { link_.reset(); }

std::optional<GpsFix> getGpsLocation(GpsReceiver& receiver,
                                     const std::function<void(std::chrono::milliseconds)>& pause) {
  constexpr int kAttempts = 5;
  constexpr std::chrono::milliseconds kPause{500};
  const bool temporary = !receiver.isOpen();
  if (temporary && !receiver.open()) return std::nullopt;
  std::optional<GpsFix> location;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const GpsReading reading = receiver.read(attempt == 0, false);
    if (reading.result < 0) break;
    if (reading.result > 0) {
      location = reading.fix;
      break;
    }
    if (pause) pause(kPause);
  }
  if (temporary) receiver.close();
  return location;
}

}  // namespace corvanta
