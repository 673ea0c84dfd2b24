#pragma once

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "devices/transport/byte_transport.h"

namespace corvanta::testing {

// A ByteTransport that replays a script: each step is a chunk of bytes a
// read hands out (over several reads when the buffer is smaller) or a
// status a read returns. An exhausted script times out. Time is a counter
// (`now`) that reads advance and a test may move on: each step arrives
// `delay` after the step before it; a read whose time-out ends before the
// next arrival takes that whole time-out and times out. Writes are recorded.
class ScriptedTransport final : public ByteTransport {
 public:
  struct Step {
    std::string bytes;
    TransportStatus status = TransportStatus::Ok;
    std::chrono::milliseconds arrival{0};
  };

  ScriptedTransport& bytes(std::string chunk, std::chrono::milliseconds delay = std::chrono::milliseconds(0)) {
    lastArrival_ += delay;
    script_.push_back({std::move(chunk), TransportStatus::Ok, lastArrival_});
    return *this;
  }
  ScriptedTransport& status(TransportStatus status, std::chrono::milliseconds delay = std::chrono::milliseconds(0)) {
    lastArrival_ += delay;
    script_.push_back({{}, status, lastArrival_});
    return *this;
  }

  TransportResult read(std::span<char> buffer, std::chrono::milliseconds timeout) override {
    ++reads;
    readSizes.push_back(buffer.size());
    if (script_.empty() || script_.front().arrival > now + timeout) {
      now += timeout;
      return {TransportStatus::TimedOut, 0};
    }
    Step& step = script_.front();
    now = std::max(now, step.arrival);
    if (step.status != TransportStatus::Ok) {
      const TransportStatus status = step.status;
      script_.pop_front();
      error_ = "scripted device: failed";
      return {status, 0};
    }
    const std::size_t count = std::min(buffer.size(), step.bytes.size());
    std::memcpy(buffer.data(), step.bytes.data(), count);
    step.bytes.erase(0, count);
    if (step.bytes.empty()) script_.pop_front();
    return {TransportStatus::Ok, count};
  }

  TransportResult write(std::span<const char> bytes, std::chrono::milliseconds) override {
    written.append(bytes.data(), bytes.size());
    return {TransportStatus::Ok, bytes.size()};
  }
  TransportStatus drain(std::chrono::milliseconds) override { return TransportStatus::Ok; }
  std::string lastError() const override { return error_; }

  bool exhausted() const { return script_.empty(); }

  std::chrono::milliseconds now{0};
  int reads = 0;
  std::vector<std::size_t> readSizes;
  std::string written;

 private:
  std::deque<Step> script_;
  std::chrono::milliseconds lastArrival_{0};
  std::string error_;
};

}  // namespace corvanta::testing
