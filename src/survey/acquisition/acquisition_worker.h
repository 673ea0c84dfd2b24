#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "common/georeference.h"
#include "survey/acquisition/acquisition_settings.h"
#include "survey/acquisition/ap_id_cache.h"
#include "survey/acquisition/measurement.h"
#include "survey/acquisition/network_probe.h"
#include "survey/acquisition/position_source.h"
#include "survey/acquisition/spectrum_analyzer.h"
#include "survey/acquisition/wireless_adapter.h"
#include "survey/acquisition/worker_messages.h"

namespace corvanta {

// WorkerCommand bits.
inline constexpr std::uint32_t kCommandTrack = 0x01;       // track the position (GPS, navigation unit)
inline constexpr std::uint32_t kCommandMeasure = 0x02;
inline constexpr std::uint32_t kCommandOrient = 0x04;      // orient the navigation unit
inline constexpr std::uint32_t kCommandCalibrate = 0x08;   // calibrate the navigation unit
inline constexpr std::uint32_t kCommandConnect = 0x10;     // ask whether a navigation unit answers
inline constexpr std::uint32_t kCommandQuit = 0x20;

// Position sources (the worker's mode); any other mode has none.
inline constexpr int kModeGps = 4;
inline constexpr int kModeNavigationUnit = 5;

// A clock that never jumps with the wall clock. The worker still copes with
// one that goes backwards (a test's, or a suspended machine's): its timers
// restart instead of stalling.
class MonotonicClock {
 public:
  virtual ~MonotonicClock() = default;
  virtual std::chrono::milliseconds now() const = 0;
};

// std::chrono::steady_clock.
class SteadyClock final : public MonotonicClock {
 public:
  std::chrono::milliseconds now() const override;
};

// What the worker measures with and reports to. Everything is borrowed and
// must outlive the worker; the devices are used on the worker's thread only.
struct AcquisitionDevices {
  AdapterFactory makeAdapter;                  // a new adapter for every measurement
  AdapterSupportCache* supportCache = nullptr;   // shared with the adapters; emptied on Retry
  NetworkProbe* network = nullptr;
  AcquisitionSettings* settings = nullptr;
  WorkerMessageSink* messages = nullptr;
  const MonotonicClock* clock = nullptr;
  GpsReceiver* gps = nullptr;                  // none: GPS mode gives no position
  NavigationUnit* navigationUnit = nullptr;    // none: navigation mode gives no position
  SpectrumAnalyzerFactory makeAnalyzer;        // empty: no analyzer is ever found
};

// The acquisition worker: a thread that, every 100 ms, reads the position
// source and, at most every 500 ms or at once for a new position, measures
// Wi-Fi and spectrum and posts a Measurement. The main thread steers it
// through the control block (every accessor takes the one control lock) and
// wakes it; the worker answers through the message sink only.
class AcquisitionWorker {
 public:
  static constexpr std::chrono::milliseconds kCycle{100};
  static constexpr std::chrono::milliseconds kMeasurementInterval{500};

  explicit AcquisitionWorker(const AcquisitionDevices& devices);
  ~AcquisitionWorker();   // stops the thread

  AcquisitionWorker(const AcquisitionWorker&) = delete;
  AcquisitionWorker& operator=(const AcquisitionWorker&) = delete;

  // Starts the thread with command 0 and collect {Wi-Fi}, a new warn flag,
  // gateway and access-point cache. Nothing happens while it runs. 0, or -1
  // when no thread could be made.
  int start();
  // Tells the thread to quit, releases a send it waits in and a GPS
  // connection it waits for, and joins it. Returns within the time-outs of
  // the device read in progress.
  void stop();
  bool running() const;

  // The control lock, for a caller that reads or writes several fields at
  // once. The accessors below take it too (it may be held around them).
  void lock() const { control_.lock(); }
  void unlock() const { control_.unlock(); }

  void setCommand(std::uint32_t bits);
  void addCommand(std::uint32_t bits);
  std::uint32_t command() const;
  void setCollect(std::uint32_t bits);
  void addCollect(std::uint32_t bits);
  void removeCollect(std::uint32_t bits);
  std::uint32_t collect() const;
  // Sets both where the walk starts and the current position.
  void setPosition(WorldPoint position);
  WorldPoint position() const;
  std::int32_t headingTenthsOfDegree() const;
  void setMode(int mode);
  int mode() const;
  void setHeadingReference(std::uint16_t rawHeading);
  std::uint16_t headingReference() const;
  void setTraceGps(bool trace);
  void setGpsReference(const GeoReference& reference);
  GeoReference gpsReference() const;
  // True when the navigation unit's port is open and the last connection
  // attempt succeeded.
  bool navigationUnitConnected() const;
  // Wakes the worker for a cycle now.
  void wake();

  // What the thread does after a cycle.
  struct CycleResult {
    bool quit = false;
    // Wait for a wake with no time-out (command 0).
    bool waitForWake = false;
    // Otherwise wait this long for a wake (0: start the next cycle at once).
    std::chrono::milliseconds wait{0};
  };
  // One cycle of the worker. The thread's loop calls it; tests drive it
  // directly, with a fake clock, while no thread runs.
  CycleResult runCycle();

 private:
  enum class MeasureOutcome { Done, Failed, Dropped };

  void resetRun();
  void threadLoop();
  void waitForWake(std::optional<std::chrono::milliseconds> timeout);
  void closePositionSources();
  bool timerDue(std::optional<std::chrono::milliseconds>& last, std::chrono::milliseconds now,
                std::chrono::milliseconds period);

  void gpsStep(Measurement& measurement, bool& firstRead);
  void navigationStep(std::uint32_t command, Measurement& measurement);
  void orientNavigationUnit();
  void calibrateNavigationUnit();
  bool measureSpectrum(bool silent, int lowChannel, int highChannel, Measurement& measurement);
  MeasureOutcome measureWifi(Measurement& measurement, bool firstMeasurement);
  std::optional<std::int32_t> apNumber(const ApInfo& info, WirelessAdapter* adapter);
  void noiseFromSweeps(Measurement& measurement);
  bool askRetry(int problem);

  AcquisitionDevices devices_;

  // The control block.
  mutable std::recursive_mutex control_;
  std::uint32_t command_ = 0;
  std::uint32_t collect_ = kCollectWifi;
  int mode_ = 0;
  WorldPoint origin_{0, 0};
  WorldPoint current_{0, 0};
  std::int32_t heading_ = 0;
  std::uint16_t headingReference_ = 0;
  bool traceGps_ = false;
  GeoReference gpsReference_;
  bool navigationConnected_ = false;

  // The auto-reset wake.
  std::mutex wakeMutex_;
  std::condition_variable wakeCondition_;
  bool wakeSignalled_ = false;

  std::thread thread_;

  // The worker's own state (its thread only).
  ApIdCache apIds_;
  bool measuredLastCycle_ = false;
  bool trackedLastCycle_ = false;
  bool warn_ = true;
  std::uint32_t gateway_ = 1;   // 1 not discovered yet, 0 none
  bool firstMeasurementPending_ = false;   // gateway and properties warning
  bool counterBaselinePending_ = false;
  AdapterCounters previousCounters_;
  std::optional<std::chrono::milliseconds> lastMeasurement_;
  std::optional<std::chrono::milliseconds> lastScanListRead_;
  bool gpsFirstRead_ = true;
  std::int64_t navigationLastX_ = 0;
  std::int64_t navigationLastY_ = 0;
};

}  // namespace corvanta
