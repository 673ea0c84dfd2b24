#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "devices/transport/usb_pipes.h"

namespace corvanta::testing {

// UsbPipes that replay a script of transfers on the interrupt-in and
// bulk-in pipes. A transfer is handed out over as many reads as the
// reader's buffer needs (as a device's packets would be), so a transfer
// of 100 bytes read in 64-byte chunks gives 64 and 36; an empty transfer is
// a zero-length packet. A script step may instead be a status a read
// returns. Time is a counter (`now`) that reads advance and a test may move
// on: each step arrives `delay` after the step before it (on either pipe);
// a read whose time-out ends before its pipe's next arrival takes that
// whole time-out and times out. Writes are recorded, one entry per
// transfer, and answered with `writeResults` in turn (Ok when it is empty).
class ScriptedUsbPipes final : public UsbPipes {
 public:
  enum class Pipe { Interrupt, Bulk };

  ScriptedUsbPipes& transfer(Pipe pipe, std::vector<std::uint8_t> bytes,
                             std::chrono::milliseconds delay = std::chrono::milliseconds(0)) {
    lastArrival_ += delay;
    queue(pipe).push_back({std::move(bytes), TransportStatus::Ok, lastArrival_});
    return *this;
  }
  ScriptedUsbPipes& status(Pipe pipe, TransportStatus status,
                           std::chrono::milliseconds delay = std::chrono::milliseconds(0)) {
    lastArrival_ += delay;
    queue(pipe).push_back({{}, status, lastArrival_});
    return *this;
  }

  TransportResult bulkWrite(std::span<const std::uint8_t> bytes, std::chrono::milliseconds) override {
    written.emplace_back(bytes.begin(), bytes.end());
    if (writeResults.empty()) return {TransportStatus::Ok, bytes.size()};
    const TransportStatus result = writeResults.front();
    writeResults.pop_front();
    if (result != TransportStatus::Ok) error_ = "scripted device: write failed";
    return {result, result == TransportStatus::Ok ? bytes.size() : 0};
  }
  TransportResult bulkRead(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) override {
    ++bulkReads;
    return read(bulk_, buffer, timeout);
  }
  TransportResult interruptRead(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) override {
    ++interruptReads;
    return read(interrupt_, buffer, timeout);
  }
  std::size_t bulkOutPacketSize() const override { return packetSize; }
  std::string lastError() const override { return error_; }

  bool exhausted() const { return interrupt_.empty() && bulk_.empty(); }

  // The delay that makes the next step arrive `after` from now (at least
  // 0: steps arrive in script order).
  std::chrono::milliseconds delayFromNow(std::chrono::milliseconds after) const {
    return std::max(std::chrono::milliseconds(0), now + after - lastArrival_);
  }

  std::chrono::milliseconds now{0};
  std::size_t packetSize = 64;
  std::deque<TransportStatus> writeResults;
  std::vector<std::vector<std::uint8_t>> written;
  int interruptReads = 0;
  int bulkReads = 0;

 private:
  struct Step {
    std::vector<std::uint8_t> bytes;
    TransportStatus status = TransportStatus::Ok;
    std::chrono::milliseconds arrival{0};
    std::size_t handedOut = 0;
  };

  std::deque<Step>& queue(Pipe pipe) { return pipe == Pipe::Interrupt ? interrupt_ : bulk_; }

  TransportResult read(std::deque<Step>& steps, std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) {
    if (timeout <= std::chrono::milliseconds::zero()) return {TransportStatus::TimedOut, 0};
    if (steps.empty() || steps.front().arrival > now + timeout) {
      now += timeout;
      return {TransportStatus::TimedOut, 0};
    }
    Step& step = steps.front();
    now = std::max(now, step.arrival);
    if (step.status != TransportStatus::Ok) {
      const TransportStatus status = step.status;
      steps.pop_front();
      error_ = "scripted device: failed";
      return {status, 0};
    }
    const std::size_t count = std::min(buffer.size(), step.bytes.size() - step.handedOut);
    if (count > 0) std::memcpy(buffer.data(), step.bytes.data() + step.handedOut, count);
    step.handedOut += count;
    if (step.handedOut == step.bytes.size()) steps.pop_front();
    return {TransportStatus::Ok, count};
  }

  std::deque<Step> interrupt_;
  std::deque<Step> bulk_;
  std::chrono::milliseconds lastArrival_{0};
  std::string error_;
};

}  // namespace corvanta::testing
