// The acquisition worker on its own thread with the real device links: a
// DeviceGpsReceiver and a SerialNavigationUnit open the slave side of real
// pseudo-terminal pairs, on whose master side a thread plays the receiver or
// the unit. Only the Wi-Fi side is scripted. Messages come through the
// worker's real queue, drained and answered by the test thread as the main
// window would.
//
// Timing: every wait for something that must happen has a generous
// time-out; nothing asserts how fast it happened, except that stop()
// returns within a bound of several seconds.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/georeference.h"
#include "scripted_devices.h"
#include "support/pty_navigation_unit.h"
#include "support/pty_nmea_receiver.h"
#include "survey/acquisition/acquisition_worker.h"
#include "survey/acquisition/device_gps_receiver.h"
#include "survey/acquisition/serial_navigation_unit.h"
#include "survey/acquisition/worker_message_queue.h"

namespace corvanta {
namespace {

using namespace std::chrono_literals;
using testing::AdapterScript;
using testing::NmeaPosition;
using testing::PseudoTerminalNavigationUnit;
using testing::PseudoTerminalNmeaReceiver;
using testing::ScriptedAdapter;
using testing::ScriptedNetwork;
using testing::SimulatedNavigationUnit;

// How long anything that must happen may take on a loaded machine.
constexpr std::chrono::milliseconds kMustArrive = 30s;
// What stop() may take at most: a device read in progress, never a whole
// connection attempt or a prompt nobody answers.
constexpr std::chrono::milliseconds kPromptStop = 5s;

// The main window's side of the worker's queue: drains it on the test
// thread, keeps what came and answers every send.
class MainWindow {
 public:
  struct Message {
    WorkerMessageKind kind = WorkerMessageKind::Measurement;
    int first = 0;
    int second = 0;
    GeoReference gpsReference;
    std::shared_ptr<const Measurement> measurement;
  };

  WorkerMessageQueue queue;
  // The answer to a problem (string id): Retry 1, Cancel 0.
  std::function<int(int problem)> answerProblem = [](int) { return 0; };

  // Handles messages until `condition` holds; false when it did not within
  // kMustArrive.
  bool handleUntil(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + kMustArrive;
    for (;;) {
      queue.drain([this](WorkerMessage& message) { return handle(message); });
      if (condition()) return true;
      if (std::chrono::steady_clock::now() >= deadline) return false;
      queue.waitForMessage(50ms);
    }
  }

  const std::vector<Message>& messages() const { return messages_; }
  std::size_t count(WorkerMessageKind kind) const {
    return static_cast<std::size_t>(std::count_if(messages_.begin(), messages_.end(),
                                                  [&](const Message& message) { return message.kind == kind; }));
  }
  const Message* last(WorkerMessageKind kind) const {
    for (auto it = messages_.rbegin(); it != messages_.rend(); ++it) {
      if (it->kind == kind) return &*it;
    }
    return nullptr;
  }
  // The measurements that carried a new position, in order.
  std::vector<std::shared_ptr<const Measurement>> positioned() const {
    std::vector<std::shared_ptr<const Measurement>> found;
    for (const Message& message : messages_) {
      if (message.measurement && (message.measurement->flags & kMeasurementNewPosition) != 0) {
        found.push_back(message.measurement);
      }
    }
    return found;
  }
  std::vector<int> problems() const {
    std::vector<int> ids;
    for (const Message& message : messages_) {
      if (message.kind == WorkerMessageKind::Problem) ids.push_back(message.first);
    }
    return ids;
  }

 private:
  int handle(WorkerMessage& message) {
    Message kept{message.kind, message.first, message.second, message.gpsReference, std::move(message.measurement)};
    messages_.push_back(kept);
    switch (message.kind) {
      case WorkerMessageKind::ApId: return nextApNumber_++;
      case WorkerMessageKind::Problem: return answerProblem(message.first);
      default: return 0;
    }
  }

  std::vector<Message> messages_;
  int nextApNumber_ = 0;
};

// Stops the worker and returns how long that took. A stop that hangs ends
// the test program rather than leave the run waiting for its time-out.
std::chrono::milliseconds timedStop(AcquisitionWorker& worker) {
  const auto started = std::chrono::steady_clock::now();
  std::promise<void> stopped;
  std::future<void> done = stopped.get_future();
  std::thread stopper([&] {
    worker.stop();
    stopped.set_value();
  });
  if (done.wait_for(60s) != std::future_status::ready) {
    std::fprintf(stderr, "AcquisitionWorker::stop() hangs\n");
    std::abort();
  }
  stopper.join();
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  ::testing::Test::RecordProperty("stop_ms", static_cast<int>(took.count()));
  return took;
}

class WorkerDeviceLinksTest : public ::testing::Test {
 protected:
  AcquisitionDevices devices(GpsReceiver* gps, NavigationUnit* navigationUnit) {
    AcquisitionDevices d;
    d.makeAdapter = [this]() -> std::unique_ptr<WirelessAdapter> { return std::make_unique<ScriptedAdapter>(adapter); };
    d.supportCache = &supportCache;
    d.network = &network;
    d.settings = &settings;
    d.messages = &window.queue;
    d.clock = &clock;
    d.gps = gps;
    d.navigationUnit = navigationUnit;
    return d;
  }

  // A receiver walks until the worker has a position, then goes away
  // (`goAway`): the surveyor is told (233), and stop() does not wait for
  // the device.
  void expectGoingAwayReported(const std::function<void(testing::PseudoTerminalNmeaReceiver&)>& goAway);

  AdapterScript adapter;
  AdapterSupportCache supportCache;
  ScriptedNetwork network;
  MemoryAcquisitionSettings settings;
  SteadyClock clock;
  MainWindow window;
};

// --- GPS receiver ------------------------------------------------------------------

// 48 deg 07.038 min N, 11 deg 31.000 min E, then about 3 m north and 3 m
// east per second: a fix every 100 ms, 16 and 24 hundred-thousandths of a
// minute further (a hundred-thousandth of a minute is 1.85 cm of latitude,
// and 1.24 cm of longitude at 48 degrees).
constexpr std::chrono::milliseconds kFixInterval{100};
NmeaPosition walkNorthEast(std::int32_t index) { return {288'703'800 + 16LL * index, 69'100'000 + 24LL * index}; }

DeviceGpsReceiver serialReceiverOn(const std::string& path) {
  return DeviceGpsReceiver(
      [path] {
        GpsSourceSettings settings;
        settings.kind = GpsSourceKind::Serial;
        settings.serialPort = path;
        settings.baudRate = 4800;
        return settings;
      },
      [] { return LengthUnit::Metres; }, {});
}

// The position among `sent` that `world` was converted from: the one whose
// world position is within the 100-unit snap of it; nothing when none is.
std::optional<GeoPoint> sentPositionAt(const std::vector<NmeaPosition>& sent, const GeoReference& reference,
                                       WorldPoint world) {
  for (const NmeaPosition& position : sent) {
    const std::optional<WorldPoint> expected = geoToWorld(reference, position.degrees());
    if (expected && std::abs(expected->x - world.x) <= 100 && std::abs(expected->y - world.y) <= 100) {
      return position.degrees();
    }
  }
  return std::nullopt;
}

TEST_F(WorkerDeviceLinksTest, GpsFixesBecomeWorldPositionsFromTheFirstFixsReference) {
  PseudoTerminalNmeaReceiver receiver(walkNorthEast, kFixInterval);
  ASSERT_FALSE(receiver.path().empty()) << "no pseudo-terminal";
  DeviceGpsReceiver gps = serialReceiverOn(receiver.path());
  AcquisitionWorker worker(devices(&gps, nullptr));
  const WorldPoint origin{120'000, -30'000};
  ASSERT_EQ(worker.start(), 0);
  worker.setPosition(origin);
  worker.setMode(kModeGps);
  worker.setCommand(kCommandTrack | kCommandMeasure);
  worker.wake();

  ASSERT_TRUE(window.handleUntil([&] { return window.positioned().size() >= 5; }))
      << "positions: " << window.positioned().size() << "; " << gps.lastMessage();
  EXPECT_LT(timedStop(worker), kPromptStop);
  EXPECT_TRUE(window.problems().empty()) << window.problems().front();

  // The first accepted fix became the reference, tied to where the walk
  // started, before any position was posted.
  ASSERT_EQ(window.count(WorkerMessageKind::GpsReference), 1u);
  const GeoReference reference = window.last(WorkerMessageKind::GpsReference)->gpsReference;
  EXPECT_EQ(worker.gpsReference(), reference);
  EXPECT_EQ(reference.gpsWorldX, origin.x);
  EXPECT_EQ(reference.gpsWorldY, origin.y);
  const std::vector<NmeaPosition> sent = receiver.sent();
  EXPECT_TRUE(std::any_of(sent.begin(), sent.end(), [&](const NmeaPosition& position) {
    return std::abs(position.degrees().latitude - reference.gpsLatitude) < 1e-9 &&
           std::abs(position.degrees().longitude - reference.gpsLongitude) < 1e-9;
  })) << "the reference is a fix the receiver sent";
  const auto referenceMessage =
      std::find_if(window.messages().begin(), window.messages().end(),
                   [](const MainWindow::Message& message) { return message.kind == WorkerMessageKind::GpsReference; });
  const auto firstPosition =
      std::find_if(window.messages().begin(), window.messages().end(), [](const MainWindow::Message& message) {
        return message.measurement && (message.measurement->flags & kMeasurementNewPosition) != 0;
      });
  EXPECT_LT(referenceMessage, firstPosition);

  const auto positioned = window.positioned();
  EXPECT_EQ(positioned.front()->position, origin) << "the reference fix is the walk's start";
  WorldPoint previous = origin;
  for (const auto& measurement : positioned) {
    SCOPED_TRACE(std::to_string(measurement->position.x) + ", " + std::to_string(measurement->position.y));
    // A new position is measured at once.
    EXPECT_EQ(measurement->flags, kMeasurementNewPosition | kMeasurementData | kMeasurementWifi);
    EXPECT_TRUE(sentPositionAt(sent, reference, measurement->position))
        << "the world position of a fix the receiver sent";
    EXPECT_GE(measurement->position.x, previous.x) << "the walk goes east";
    EXPECT_GE(measurement->position.y, previous.y) << "and north";
    previous = measurement->position;
  }

  // The last position is as far north-east of the start as the receiver
  // walked, within the snap, and at least the metre or two it walked by then.
  const WorldPoint last = positioned.back()->position;
  const std::optional<GeoPoint> lastFix = sentPositionAt(sent, reference, last);
  ASSERT_TRUE(lastFix);
  const double eastMm = eastDistance(reference.gpsLatitude, reference.gpsLongitude, lastFix->longitude) * 1e6;
  const double northMm = northDistance(reference.gpsLatitude, lastFix->latitude) * 1e6;
  EXPECT_NEAR(last.x - origin.x, eastMm, 100.0);
  EXPECT_NEAR(last.y - origin.y, northMm, 100.0);
  EXPECT_GT(last.x - origin.x, 1000);
  EXPECT_GT(last.y - origin.y, 1000);
}

void WorkerDeviceLinksTest::expectGoingAwayReported(const std::function<void(PseudoTerminalNmeaReceiver&)>& goAway) {
  PseudoTerminalNmeaReceiver receiver(walkNorthEast, kFixInterval);
  ASSERT_FALSE(receiver.path().empty()) << "no pseudo-terminal";
  DeviceGpsReceiver gps = serialReceiverOn(receiver.path());
  AcquisitionWorker worker(devices(&gps, nullptr));
  ASSERT_EQ(worker.start(), 0);
  worker.setMode(kModeGps);
  worker.setCommand(kCommandTrack | kCommandMeasure);
  worker.wake();
  ASSERT_TRUE(window.handleUntil([&] { return !window.positioned().empty(); })) << gps.lastMessage();

  goAway(receiver);
  ASSERT_TRUE(window.handleUntil([&] { return !window.problems().empty(); }));
  EXPECT_EQ(window.problems().front(), kProblemGps);
  EXPECT_NE(gps.lastMessage().find(receiver.path()), std::string::npos)
      << "the message names the port: " << gps.lastMessage();
  // Cancel: the worker tries again at the next cycles, and stop() ends the
  // try and takes back the question that nobody answers then.
  EXPECT_LT(timedStop(worker), kPromptStop);
  EXPECT_FALSE(gps.isOpen());
}

TEST_F(WorkerDeviceLinksTest, AReceiverWhoseLineHangsUpIsReportedAndStopIsPrompt) {
  expectGoingAwayReported([](PseudoTerminalNmeaReceiver& receiver) { receiver.hangUp(); });
}

// The line stays, but nothing comes on it any more.
TEST_F(WorkerDeviceLinksTest, AReceiverThatFallsSilentIsReportedAndStopIsPrompt) {
  expectGoingAwayReported([](PseudoTerminalNmeaReceiver& receiver) { receiver.fallSilent(); });
}

// Stop while the link waits for a receiver's first fix, which would take
// the link's five tries (seconds; with a receiver sending noise, 7.5 s).
TEST_F(WorkerDeviceLinksTest, StopIsPromptWhileTheLinkWaitsForAFirstFix) {
  struct Case {
    const char* what;
    void (*send)(PseudoTerminalNmeaReceiver&);
  };
  const Case cases[] = {
      {"receiver silent", [](PseudoTerminalNmeaReceiver& receiver) { receiver.fallSilent(); }},
      {"receiver sending noise", [](PseudoTerminalNmeaReceiver& receiver) { receiver.sendNoise(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PseudoTerminalNmeaReceiver receiver(walkNorthEast, kFixInterval);
    ASSERT_FALSE(receiver.path().empty()) << "no pseudo-terminal";
    c.send(receiver);
    DeviceGpsReceiver gps = serialReceiverOn(receiver.path());
    AcquisitionWorker worker(devices(&gps, nullptr));
    ASSERT_EQ(worker.start(), 0);
    worker.setMode(kModeGps);
    worker.setCommand(kCommandTrack);
    worker.wake();
    // The port is open: the link waits for a first fix.
    ASSERT_TRUE(window.handleUntil([&] { return receiver.lineHeld(); }));
    EXPECT_LT(timedStop(worker), kPromptStop);
    EXPECT_FALSE(gps.isOpen());
  }
}

// --- navigation unit -------------------------------------------------------------

// The unit walks 100 units east and 40 south per frame, turning slowly: a
// frame moves the position only every second frame (the first is exactly
// 100 units from the last one applied, which is no move).
constexpr std::chrono::milliseconds kFrameInterval{120};
NavPosition stepEastSouth(std::int32_t index) {
  return {100 * index, -40 * index, static_cast<std::uint16_t>(0x1000 + 64 * index)};
}

// The frames among `streamed` that the worker applies when it reads them
// all in order from `first` on: each that moved more than 100 units in x or
// y from the last one applied. `count` of them at most.
std::vector<NavPosition> appliedFrames(const std::vector<NavPosition>& streamed, std::size_t first, std::size_t count) {
  std::vector<NavPosition> applied;
  for (std::size_t i = first; i < streamed.size() && applied.size() < count; ++i) {
    if (applied.empty() || std::abs(streamed[i].x - applied.back().x) > 100 ||
        std::abs(streamed[i].y - applied.back().y) > 100) {
      applied.push_back(streamed[i]);
    }
  }
  return applied;
}

WorldPoint offset(WorldPoint origin, const NavPosition& frame) { return {origin.x + frame.x, origin.y + frame.y}; }

// The commands the unit heard, a request sent again (an answer lost under
// load) counted once, with the rate the line ran at.
std::vector<std::pair<char, int>> heardCommands(const SimulatedNavigationUnit& unit) {
  std::vector<std::pair<char, int>> heard;
  for (const testing::ReceivedCommand& received : unit.received) {
    if (!received.heard) continue;
    if (heard.empty() || heard.back().first != received.command) heard.emplace_back(received.command, received.lineBaudRate);
  }
  return heard;
}

TEST_F(WorkerDeviceLinksTest, NavigationUnitIsFoundConnectedTrackedOrientedAndCalibrated) {
  SimulatedNavigationUnit unit;
  unit.headings = {0x3030};
  PseudoTerminalNavigationUnit pty(unit, stepEastSouth, kFrameInterval);
  ASSERT_FALSE(pty.path().empty()) << "no pseudo-terminal";
  const std::string path = pty.path();
  SerialNavigationUnit navigation([path] { return path; });
  MemoryAcquisitionSettings::Values values = settings.values();
  values.strideLengthMm = 1200;
  settings.setValues(values);
  AcquisitionWorker worker(devices(nullptr, &navigation));
  ASSERT_EQ(worker.start(), 0);
  worker.setMode(kModeNavigationUnit);
  worker.setHeadingReference(0x1000);

  // Is a unit there?
  worker.setCommand(kCommandConnect);
  worker.wake();
  ASSERT_TRUE(window.handleUntil([&] { return window.count(WorkerMessageKind::NavConnected) > 0; }));
  EXPECT_EQ(window.last(WorkerMessageKind::NavConnected)->first, 1);
  ASSERT_TRUE(window.handleUntil([&] { return worker.command() == 0; })) << "the check is done once";

  // Tracking: positions relative to where the walk starts.
  const WorldPoint origin{10'000, 20'000};
  worker.setPosition(origin);
  worker.setCommand(kCommandTrack);
  worker.wake();
  ASSERT_TRUE(window.handleUntil([&] { return window.positioned().size() >= 4; }));
  EXPECT_EQ(window.count(WorkerMessageKind::NavReady), 1u);
  EXPECT_TRUE(worker.navigationUnitConnected());
  const auto tracked = window.positioned();

  // Orienting: the steady heading becomes the reference.
  worker.setCommand(kCommandOrient);
  worker.wake();
  ASSERT_TRUE(window.handleUntil([&] { return window.count(WorkerMessageKind::NavHeading) > 0; }));
  const MainWindow::Message& heading = *window.last(WorkerMessageKind::NavHeading);
  EXPECT_EQ(heading.first, (0x3030 - 0x1000) * 3600 / 65536);
  EXPECT_EQ(heading.second, 0x3030);
  EXPECT_EQ(worker.headingReference(), 0x3030);
  ASSERT_TRUE(window.handleUntil([&] { return !worker.navigationUnitConnected(); }))
      << "orienting ends the command, and the idle worker closes the port";

  // Calibrating during a walk: the unit is connected again and told.
  worker.setCommand(kCommandTrack | kCommandCalibrate);
  worker.wake();
  ASSERT_TRUE(window.handleUntil([&] { return window.count(WorkerMessageKind::NavCalibrated) > 0; }));
  EXPECT_EQ(window.last(WorkerMessageKind::NavCalibrated)->first, 1);
  EXPECT_EQ(window.count(WorkerMessageKind::NavReady), 2u);
  EXPECT_EQ(worker.command(), kCommandTrack) << "calibrated once per request";

  EXPECT_LT(timedStop(worker), kPromptStop);
  EXPECT_TRUE(window.problems().empty()) << window.problems().front();
  pty.stop();

  // The walk: the first frame read is applied, then every frame that moved
  // more than 100 units from the last one applied.
  const std::vector<NavPosition> streamed = pty.streamed();
  const auto first = std::find_if(streamed.begin(), streamed.end(), [&](const NavPosition& frame) {
    return offset(origin, frame) == tracked.front()->position;
  });
  ASSERT_NE(first, streamed.end());
  const std::vector<NavPosition> applied =
      appliedFrames(streamed, static_cast<std::size_t>(first - streamed.begin()), tracked.size());
  ASSERT_EQ(applied.size(), tracked.size());
  for (std::size_t i = 0; i < tracked.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(tracked[i]->position, offset(origin, applied[i]));
    EXPECT_EQ(tracked[i]->headingTenthsOfDegree, rawHeadingTenthsOfDegree(applied[i].rawHeading));
    EXPECT_EQ(tracked[i]->flags, kMeasurementNewPosition) << "tracking alone: a position, no data";
  }

  // What the unit heard: the presence check and the connection at 9600
  // (moved to 38400 by G), the orientation and, connected again at 38400
  // without a G, the calibration.
  const std::vector<std::pair<char, int>> expected = {
      {'D', 9600},  {'C', 9600},  {'D', 9600},  {'C', 9600},  {'G', 9600},  {'V', 38400}, {'P', 38400},
      {'I', 38400}, {'P', 38400}, {'I', 38400}, {'P', 38400}, {'D', 38400}, {'C', 38400}, {'V', 38400},
      {'P', 38400}, {'I', 38400}, {'V', 38400}};
  EXPECT_EQ(heardCommands(pty.unit()), expected);
  // The configurations: stride and the negated heading reference.
  std::vector<std::vector<std::uint8_t>> configurations;
  for (const testing::ReceivedCommand& received : pty.unit().all('P')) configurations.push_back(received.data);
  configurations.erase(std::unique(configurations.begin(), configurations.end()), configurations.end());
  const std::vector<std::vector<std::uint8_t>> expectedConfigurations = {
      {3, 0xB0, 0x04, 0x00, 0xF0},   // track, 1200 mm, -0x1000
      {2, 0x00, 0x00, 0x00, 0x00},   // orient
      {2, 0x00, 0x00, 0xD0, 0xCF},   // the new reference, -0x3030
      {3, 0xB0, 0x04, 0xD0, 0xCF}};  // track with it
  EXPECT_EQ(configurations, expectedConfigurations);
  const std::vector<testing::ReceivedCommand> starts = pty.unit().all('V');
  ASSERT_FALSE(starts.empty());
  EXPECT_EQ(starts.back().data, std::vector<std::uint8_t>(5, 0)) << "calibration: V with five zero bytes";
}

// The unit's line hangs up in mid-walk. The surveyor is told (171), and on
// Retry the worker connects again, here to a unit on another port (the
// settings changed while the box was up).
TEST_F(WorkerDeviceLinksTest, ANavigationUnitThatGoesAwayIsReportedAndRetryConnectsAgain) {
  PseudoTerminalNavigationUnit lost(SimulatedNavigationUnit{}, stepEastSouth, kFrameInterval);
  PseudoTerminalNavigationUnit found(SimulatedNavigationUnit{}, stepEastSouth, kFrameInterval);
  ASSERT_FALSE(lost.path().empty()) << "no pseudo-terminal";
  ASSERT_FALSE(found.path().empty()) << "no pseudo-terminal";
  std::mutex portMutex;
  std::string port = lost.path();
  SerialNavigationUnit navigation([&] {
    const std::lock_guard lock(portMutex);
    return port;
  });
  AcquisitionWorker worker(devices(nullptr, &navigation));
  ASSERT_EQ(worker.start(), 0);
  const WorldPoint origin{-5'000, 7'000};
  worker.setPosition(origin);
  worker.setMode(kModeNavigationUnit);
  worker.setCommand(kCommandTrack);
  worker.wake();
  ASSERT_TRUE(window.handleUntil([&] { return !window.positioned().empty(); })) << navigation.lastError();

  window.answerProblem = [&](int problem) {
    if (problem != kProblemNoNavigationUnit) return 0;
    const std::lock_guard lock(portMutex);
    port = found.path();
    return 1;
  };
  lost.hangUp();
  ASSERT_TRUE(window.handleUntil([&] { return window.count(WorkerMessageKind::NavReady) >= 2; }))
      << "problems: " << window.problems().size() << "; " << navigation.lastError();
  EXPECT_EQ(window.problems(), std::vector<int>{kProblemNoNavigationUnit});
  const std::size_t before = window.positioned().size();
  ASSERT_TRUE(window.handleUntil([&] { return window.positioned().size() > before; })) << "the walk goes on";
  EXPECT_LT(timedStop(worker), kPromptStop);
  found.stop();
  const std::vector<NavPosition> streamed = found.streamed();
  EXPECT_TRUE(std::any_of(streamed.begin(), streamed.end(), [&](const NavPosition& frame) {
    return offset(origin, frame) == window.positioned().back()->position;
  })) << "positions come from the unit found";
}

}  // namespace
}  // namespace corvanta
