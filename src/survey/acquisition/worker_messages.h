#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/georeference.h"
#include "survey/acquisition/measurement.h"
#include "survey/acquisition/wireless_adapter.h"

namespace corvanta {

// The messages the acquisition worker sends to the main window. The numbers
// are the worker's own; the receiver dispatches on them. "Post" messages
// are handed over and the worker goes on; "send" messages wait for the
// receiver's int answer.
enum class WorkerMessageKind : int {
  Measurement = 0,     // post: `measurement` (ownership passes to the receiver)
  Problem = 1,         // send: `first` string id, `second` argument; answer nonzero = Retry/continue
  NavHeading = 2,      // post: `first` heading change in tenths of a degree, `second` new raw heading reference
                       //       (kNotOriented when the orientation was given up)
  NavCalibrated = 3,   // send: `first` 1 calibrated, 0 failed; answer unused
  ApId = 4,            // send: `apInfo`; answer the survey access-point number
  NavConnected = 5,    // post: `first` 1 the navigation unit answered, 0 not
  NavReady = 6,        // post: the navigation unit is connected and streams positions
  GpsReference = 7,    // send: `gpsReference`, the reference the first GPS fix set; answer unused
  StatusText = 8,      // post: `text` for the status bar
};

// NavHeading's reference when the surveyor cancelled the orientation.
inline constexpr int kNotOriented = -1;

// String ids the worker sends with WorkerMessageKind::Problem.
inline constexpr int kProblemStopCollecting = 0;       // no message box: stop collecting
inline constexpr int kProblemNoNavigationUnit = 171;
inline constexpr int kProblemNoAdapter = 174;
inline constexpr int kProblemAdapterAccessDenied = 229;
inline constexpr int kProblemNoSpectrumAnalyzer = 230;
inline constexpr int kProblemGps = 233;
inline constexpr int kProblemWirelessProperties = 35020;   // the Wireless Properties dialog; argument the mask

// The access point the worker asks a number for: the receiver finds the
// access point with this BSSID and channel in the survey or adds it.
struct ApInfo {
  MacAddress bssid{};
  std::string ssid;
  SecurityCode security = SecurityCode::Clear;
  int mode = kModeInfrastructure;   // 1 infrastructure, 0 ad hoc
  int channel = 0;
};

// One message from the worker. Only the fields its kind names are used.
struct WorkerMessage {
  WorkerMessageKind kind = WorkerMessageKind::Measurement;
  int first = 0;
  int second = 0;
  std::unique_ptr<Measurement> measurement;
  ApInfo apInfo;
  GeoReference gpsReference;
  std::string text;
};

// Where the worker's messages go. post() and send() are called on the
// worker's thread; cancelSends() and resumeSends() on any thread.
class WorkerMessageSink {
 public:
  virtual ~WorkerMessageSink() = default;

  // Hands the message over and returns at once.
  virtual void post(WorkerMessage message) = 0;

  // Hands the message over and waits for the receiver's answer. No answer
  // (std::nullopt) when the sends are cancelled or the receiver is gone:
  // the worker then takes the cautious way (Cancel for a problem; for an
  // access-point number it drops the measurement rather than record a made
  // up number).
  virtual std::optional<int> send(WorkerMessage message) = 0;

  // Releases a send that waits now, and makes every later send return no
  // answer at once, until resumeSends(). The worker's stop() calls it, so a
  // worker waiting for a main thread that is itself waiting in stop() ends.
  virtual void cancelSends() = 0;
  virtual void resumeSends() = 0;
};

}  // namespace corvanta
