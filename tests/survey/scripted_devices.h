/*
 * Scripted test doubles for each device interface the acquisition worker uses. Each double either
 * returns values a test sets beforehand or replays values it has queued, and counts or records its
 * calls so the test can check what the worker did. The adapter and the analyzer read a separate
 * script struct through a reference, so the test owns the script, must keep it alive longer than
 * the double, and can change it between worker cycles. The other doubles keep their state in
 * public fields. RecordingMessages stores every message in order and gives filtered views of the
 * measurements, problems and access-point requests.
 */
#pragma once

// Scripted stand-ins for what the acquisition worker measures with: an
// adapter whose answers a test sets, a network probe, a clock the test moves,
// a message sink that records and answers, a GPS receiver and an analyzer.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "survey/acquisition/acquisition_worker.h"

namespace corvanta::testing {
namespace {

// What the scripted adapter answers; a test changes it between cycles.
struct AdapterScript {
  // Both open paths return this value, but only kOpened counts an open and gives the adapter its
  // name.
  int openResult = WirelessAdapter::kOpened;
  std::string name = "wlan0";
  AdapterStatus ssidStatus = AdapterStatus::Ok;
  std::string ssid = "Office";
  AdapterStatus channelStatus = AdapterStatus::Ok;
  int channel = 6;
  AdapterStatus signalStatus = AdapterStatus::Ok;
  int signalDbm = -60;
  int noiseDbm = -95;
  AdapterStatus bssidStatus = AdapterStatus::Ok;
  // bssid() returns this only while bssidStatus is Ok; otherwise it returns an all-zero address.
  MacAddress bssid{0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
  AdapterStatus rateStatus = AdapterStatus::Ok;
  int rateMbps = 54;
  SecurityCode security = SecurityCode::Wpa2;
  int mode = kModeInfrastructure;
  AdapterStatus countersStatus = AdapterStatus::Ok;
  // counters() copies this only when countersStatus is Ok; on failure the caller gets
  // value-initialised counters.
  AdapterCounters counters;
  AdapterStatus scanStatus = AdapterStatus::Ok;
  ScanList scan;

  // What the worker did with it.
  int opens = 0;
  // Counted only when an opened adapter is closed, so closing one that was never opened, or
  // closing it twice, adds nothing.
  int closes = 0;
  // Counted on every scanList call, including calls that fail through scanStatus.
  int scanListReads = 0;
  int scanRequests = 0;
};

class ScriptedAdapter final : public WirelessAdapter {
 public:
  // Keeps a reference, so the script must outlive the adapter, and an edit the test makes to it is
  // seen by the next call.
  explicit ScriptedAdapter(AdapterScript& script) : script_(script) {}

  // Any index above 0 gets kNoAdapter, and lower indexes go through open. Both out-strings are
  // cleared first, so a failed open leaves them empty, and the description is never filled.
  int openByIndex(int index, bool, std::string& name, std::string& description) override {
    name.clear();
    description.clear();
    if (index > 0) return kNoAdapter;
    return open(name);
  }
  // Opens only on an exact match with script_.name, so with the default script "wlan0" opens and
  // any other name does not. The local name is thrown away.
  int openByName(const std::string& wanted, bool) override {
    std::string name;
    if (wanted != script_.name) return kNoAdapter;
    return open(name);
  }
  void close() override {
    if (!name_.empty()) ++script_.closes;
    name_.clear();
  }
  int checkSupport() override { return 0; }
  // The outputs are reset first, so a scripted failure returns level 0, 0 dBm and -100 dBm noise.
  // On success the level is signal plus 100, clamped at 0: -60 dBm gives 40, and -105 dBm gives 0.
  AdapterStatus signal(int& level, int& signalDbm, int& noiseDbm) override {
    level = 0;
    signalDbm = 0;
    noiseDbm = -100;
    if (script_.signalStatus != AdapterStatus::Ok) return script_.signalStatus;
    signalDbm = script_.signalDbm;
    noiseDbm = script_.noiseDbm;
    level = std::max(0, signalDbm + 100);
    return AdapterStatus::Ok;
  }
  // channel, bssid, ssid and rate all follow one pattern: clear the output, copy the scripted
  // value only when its status is Ok, and return that status either way.
  AdapterStatus channel(int& channel) override {
    channel = 0;
    if (script_.channelStatus == AdapterStatus::Ok) channel = script_.channel;
    return script_.channelStatus;
  }
  AdapterStatus bssid(MacAddress& bssid) override {
    bssid = {};
    if (script_.bssidStatus == AdapterStatus::Ok) bssid = script_.bssid;
    return script_.bssidStatus;
  }
  AdapterStatus ssid(std::string& ssid) override {
    ssid.clear();
    if (script_.ssidStatus == AdapterStatus::Ok) ssid = script_.ssid;
    return script_.ssidStatus;
  }
  AdapterStatus rate(int& rateMbps) override {
    rateMbps = 0;
    if (script_.rateStatus == AdapterStatus::Ok) rateMbps = script_.rateMbps;
    return script_.rateStatus;
  }
  // security and mode cannot be scripted to fail; they always return Ok.
  AdapterStatus security(SecurityCode& security) override {
    security = script_.security;
    return AdapterStatus::Ok;
  }
  AdapterStatus mode(int& mode) override {
    mode = script_.mode;
    return AdapterStatus::Ok;
  }
  // Drops only an entry that matches both the excluded BSSID and the excluded channel, so the same
  // BSSID on another channel stays in the list. The last argument is ignored, and the list is
  // emptied even when the scan fails.
  AdapterStatus scanList(const MacAddress& excludeBssid, int excludeChannel, ScanList& list, int) override {
    ++script_.scanListReads;
    list = ScanList{};
    if (script_.scanStatus != AdapterStatus::Ok) return script_.scanStatus;
    for (const ScanEntry& entry : script_.scan.entries) {
      if (entry.bssid == excludeBssid && entry.channel == excludeChannel) continue;
      list.entries.push_back(entry);
    }
    return AdapterStatus::Ok;
  }
  // Only counts the request; the scanned list always comes from script_.scan.
  int requestScan() override {
    ++script_.scanRequests;
    return 0;
  }
  ScanMethod scanMethod() const override { return ScanMethod::CachedOnly; }
  AdapterStatus counters(AdapterCounters& counters) override {
    counters = {};
    if (script_.countersStatus == AdapterStatus::Ok) counters = script_.counters;
    return script_.countersStatus;
  }
  const std::string& name() const override { return name_; }

 private:
  // Shared by both open paths. On success it counts the open and sets the adapter's name, which
  // close() then uses to decide whether to count a close.
  int open(std::string& name) {
    if (script_.openResult == kOpened) {
      ++script_.opens;
      name_ = script_.name;
      name = name_;
    }
    return script_.openResult;
  }

  AdapterScript& script_;
  std::string name_;
};

class ScriptedNetwork final : public NetworkProbe {
 public:
  // Returned for every gateway lookup, whatever interface name is passed.
  std::uint32_t gateway = 0x0101A8C0;
  int pingResult = 3;
  int discoveries = 0;
  std::vector<std::uint32_t> pinged;

  std::uint32_t discoverGateway(const std::string&) override {
    ++discoveries;
    return gateway;
  }
  // Records every address pinged. Address 0 always answers 0, and any other address answers
  // pingResult.
  int ping(std::uint32_t address) override {
    pinged.push_back(address);
    return address == 0 ? 0 : pingResult;
  }
};

class FakeClock final : public MonotonicClock {
 public:
  // Never advances by itself; the test sets it before each cycle.
  std::chrono::milliseconds time{0};
  std::chrono::milliseconds now() const override { return time; }
};

// Records every message; answers a send from `answer` when set, else an
// access-point number counting up from 0, the next of `problemAnswers` for
// a problem (Cancel when they run out), and 0 for the rest.
class RecordingMessages final : public WorkerMessageSink {
 public:
  std::vector<WorkerMessage> messages;
  // When set, this answers every send, including ApId requests, and nextApNumber is then left
  // alone.
  std::function<std::optional<int>(const WorkerMessage&)> answer;
  std::deque<int> problemAnswers;
  int nextApNumber = 0;

  void post(WorkerMessage message) override { messages.push_back(std::move(message)); }
  // The message is stored before it is answered, so it is recorded even when the answer comes from
  // the callback. Because sent refers into messages, the callback must not add to messages.
  std::optional<int> send(WorkerMessage message) override {
    messages.push_back(std::move(message));
    const WorkerMessage& sent = messages.back();
    if (answer) return answer(sent);
    if (sent.kind == WorkerMessageKind::ApId) return nextApNumber++;
    if (sent.kind == WorkerMessageKind::Problem && !problemAnswers.empty()) {
      const int next = problemAnswers.front();
      problemAnswers.pop_front();
      return next;
    }
    // Messages of any other kind, and problems sent after the queue has run out, get 0.
    return 0;
  }
  // The cancel and resume calls have no effect, so blocking sends keep being answered.
  void cancelSends() override {}
  void resumeSends() override {}

  // The pointers stay valid only while messages holds the recorded messages, so clear() leaves
  // them dangling.
  std::vector<const Measurement*> measurements() const {
    std::vector<const Measurement*> found;
    for (const WorkerMessage& message : messages) {
      if (message.kind == WorkerMessageKind::Measurement) found.push_back(message.measurement.get());
    }
    return found;
  }
  // The string ids of the problems sent, in order.
  std::vector<int> problems() const {
    std::vector<int> ids;
    for (const WorkerMessage& message : messages) {
      if (message.kind == WorkerMessageKind::Problem) ids.push_back(message.first);
    }
    return ids;
  }
  std::vector<ApInfo> apRequests() const {
    std::vector<ApInfo> infos;
    for (const WorkerMessage& message : messages) {
      if (message.kind == WorkerMessageKind::ApId) infos.push_back(message.apInfo);
    }
    return infos;
  }
  // Tests call this before each cycle so that the filtered views show only that cycle's messages.
  void clear() { messages.clear(); }
};

// A GPS receiver that gives the readings a test queues (nothing new when
// they run out).
class ScriptedGps final : public GpsReceiver {
 public:
  std::deque<GpsReading> readings;
  bool opensOk = true;
  bool open_ = false;
  int opens = 0;

  bool isOpen() const override { return open_; }
  // Every attempt is counted, and the receiver's open state is set to opensOk, so a failed open
  // also closes an open receiver.
  bool open() override {
    ++opens;
    open_ = opensOk;
    return open_;
  }
  // The two flags are ignored. An empty queue gives a value-initialised reading.
  GpsReading read(bool, bool) override {
    if (readings.empty()) return {};
    GpsReading next = readings.front();
    readings.pop_front();
    return next;
  }
  void close() override { open_ = false; }
};

// A navigation unit that connects when `connects` says so and gives the
// frames a test queues (none when they run out).
class ScriptedNavigationUnit final : public NavigationUnit {
 public:
  bool present = true;
  bool connects = true;
  std::uint16_t headingAtConnect = 16384;   // 90 degrees
  std::deque<std::pair<int, NavigationFrame>> frames;   // (result, frame)
  std::optional<std::uint16_t> orientResult = 8192;
  bool calibrateResult = true;
  bool open_ = false;
  std::vector<std::pair<std::int32_t, std::uint16_t>> connections;   // (stride, heading reference)
  int orients = 0;
  int calibrations = 0;

  bool isOpen() const override { return open_; }
  bool checkPresence() override { return present; }
  // Records the stride and heading reference of each attempt, including failed ones, so a test can
  // check the sequence of reconnects.
  std::optional<std::uint16_t> open(std::int32_t strideLengthMm, std::uint16_t headingReference) override {
    connections.emplace_back(strideLengthMm, headingReference);
    open_ = connects;
    if (!connects) return std::nullopt;
    return headingAtConnect;
  }
  // Returns each queued frame's paired result. With an empty queue it returns 0 and leaves the
  // frame untouched.
  int readPosition(NavigationFrame& frame) override {
    if (frames.empty()) return 0;
    const auto [result, next] = frames.front();
    frames.pop_front();
    frame = next;
    return result;
  }
  // Every call is counted and returns orientResult as scripted; the prompt is never used.
  std::optional<std::uint16_t> orient(const RetryPrompt&) override {
    ++orients;
    return orientResult;
  }
  bool calibrate(const RetryPrompt&) override {
    ++calibrations;
    return calibrateResult;
  }
  void close() override { open_ = false; }
};

// What the scripted analyzer was asked and fills its sweeps with.
struct AnalyzerScript {
  bool present = false;
  AnalyzerModel model = AnalyzerModel::Dbx;
  std::int8_t level24 = -90;
  std::int8_t level5 = -100;
  std::vector<std::pair<int, int>> sweeps;   // (lowChannel, highChannel) of each sweep
};

class ScriptedAnalyzer final : public SpectrumAnalyzer {
 public:
  explicit ScriptedAnalyzer(AnalyzerScript& script) : script_(script) {}
  // connect succeeds exactly when the script says the analyzer is present.
  bool connect() override { return script_.present; }
  AnalyzerModel model() const override { return script_.model; }
  std::string modelName() const override { return "scripted analyzer"; }
  // Records the channels asked for, then fills every bin of both bands with the scripted levels
  // whatever range was asked, and always reports success.
  bool sweep(int lowChannel, int highChannel, std::span<std::int8_t, kSweepBins24> bins24,
             std::span<std::int8_t, kSweepBins5> bins5) override {
    script_.sweeps.emplace_back(lowChannel, highChannel);
    std::fill(bins24.begin(), bins24.end(), script_.level24);
    std::fill(bins5.begin(), bins5.end(), script_.level5);
    return true;
  }

 private:
  AnalyzerScript& script_;
};

}  // namespace
}  // namespace corvanta::testing
