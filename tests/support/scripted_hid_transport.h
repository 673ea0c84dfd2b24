#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "devices/transport/hid_transport.h"

namespace corvanta::testing {

using Bytes = std::vector<std::uint8_t>;

// One thing a scripted device hands out: a report, or a status.
struct HidStep {
  Bytes report;
  TransportStatus status = TransportStatus::Ok;
};

// One exchange a scripted device saw, in order.
struct HidExchange {
  enum class Kind { SendFeature, GetFeature, ReadInput };
  Kind kind = Kind::ReadInput;
  Bytes bytes;  // the report sent, or the one handed out
  TransportStatus status = TransportStatus::Ok;
  std::chrono::milliseconds timeout{0};  // of a ReadInput
};

// The script of one scripted HID device and the record of what happened to
// it, shared by the test and the device the bus hands out (which the code
// under test owns). Input reads take the next input step, or time out when
// there is none; feature gets take the next feature step, or fail when
// there is none; sends take the next send result, or succeed. A time-out
// advances `now` by the read's time-out; nothing sleeps.
struct HidScript {
  std::size_t featureReportLength = 64;
  std::deque<HidStep> inputReports;
  std::deque<HidStep> featureReports;
  std::deque<TransportStatus> sendResults;
  std::vector<HidExchange> log;
  std::chrono::milliseconds now{0};

  HidScript& input(Bytes report) {
    inputReports.push_back({std::move(report), TransportStatus::Ok});
    return *this;
  }
  HidScript& input(const std::vector<Bytes>& reports) {
    for (const Bytes& report : reports) input(report);
    return *this;
  }
  HidScript& inputStatus(TransportStatus status, int times = 1) {
    for (int i = 0; i < times; ++i) inputReports.push_back({{}, status});
    return *this;
  }
  HidScript& feature(Bytes report) {
    featureReports.push_back({std::move(report), TransportStatus::Ok});
    return *this;
  }

  // The feature reports sent, in order.
  std::vector<Bytes> sent() const {
    std::vector<Bytes> reports;
    for (const HidExchange& exchange : log) {
      if (exchange.kind == HidExchange::Kind::SendFeature) reports.push_back(exchange.bytes);
    }
    return reports;
  }
  // Input reads made with this time-out.
  int readsWith(std::chrono::milliseconds timeout) const {
    return static_cast<int>(std::count_if(log.begin(), log.end(), [&](const HidExchange& exchange) {
      return exchange.kind == HidExchange::Kind::ReadInput && exchange.timeout == timeout;
    }));
  }
  int count(HidExchange::Kind kind) const {
    return static_cast<int>(
        std::count_if(log.begin(), log.end(), [&](const HidExchange& exchange) { return exchange.kind == kind; }));
  }
};

class ScriptedHidDevice final : public HidTransport {
 public:
  explicit ScriptedHidDevice(std::shared_ptr<HidScript> script) : script_(std::move(script)) {}

  TransportStatus sendFeatureReport(std::span<const std::uint8_t> report) override {
    TransportStatus status = TransportStatus::Ok;
    if (!script_->sendResults.empty()) {
      status = script_->sendResults.front();
      script_->sendResults.pop_front();
    }
    script_->log.push_back({HidExchange::Kind::SendFeature, Bytes(report.begin(), report.end()), status, {}});
    if (status != TransportStatus::Ok) error_ = "scripted device: send failed";
    return status;
  }

  TransportResult getFeatureReport(std::span<std::uint8_t> report) override {
    if (script_->featureReports.empty()) {
      script_->log.push_back({HidExchange::Kind::GetFeature, {}, TransportStatus::Failed, {}});
      error_ = "scripted device: no more feature reports";
      return {TransportStatus::Failed, 0};
    }
    const HidStep step = script_->featureReports.front();
    script_->featureReports.pop_front();
    script_->log.push_back({HidExchange::Kind::GetFeature, step.report, step.status, {}});
    if (step.status != TransportStatus::Ok) {
      error_ = "scripted device: get failed";
      return {step.status, 0};
    }
    return {TransportStatus::Ok, copy(step.report, report)};
  }

  TransportResult readInputReport(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) override {
    HidStep step{{}, TransportStatus::TimedOut};
    if (!script_->inputReports.empty()) {
      step = script_->inputReports.front();
      script_->inputReports.pop_front();
    }
    script_->log.push_back({HidExchange::Kind::ReadInput, step.report, step.status, timeout});
    if (step.status == TransportStatus::TimedOut) {
      script_->now += timeout;
      return {TransportStatus::TimedOut, 0};
    }
    if (step.status != TransportStatus::Ok) {
      error_ = "scripted device: read failed";
      return {step.status, 0};
    }
    return {TransportStatus::Ok, copy(step.report, buffer)};
  }

  std::size_t featureReportLength() const override { return script_->featureReportLength; }
  std::string lastError() const override { return error_; }

 private:
  // Like hidraw: a report longer than the buffer is cut to it.
  static std::size_t copy(const Bytes& report, std::span<std::uint8_t> buffer) {
    const std::size_t count = std::min(report.size(), buffer.size());
    std::copy_n(report.begin(), count, buffer.begin());
    return count;
  }

  std::shared_ptr<HidScript> script_;
  std::string error_;
};

// A bus of scripted devices, by vendor and product id. Records every open
// asked for, in order.
class ScriptedHidBus final : public HidBus {
 public:
  // Attaches a device that opens; returns its script.
  std::shared_ptr<HidScript> attach(std::uint16_t vendorId, std::uint16_t productId) {
    auto script = std::make_shared<HidScript>();
    devices_[{vendorId, productId}] = {TransportStatus::Ok, {}, script};
    return script;
  }
  // Attaches a device that fails to open with this status and message.
  void attachFailing(std::uint16_t vendorId, std::uint16_t productId, TransportStatus status, std::string message) {
    devices_[{vendorId, productId}] = {status, std::move(message), nullptr};
  }
  void detach(std::uint16_t vendorId, std::uint16_t productId) { devices_.erase({vendorId, productId}); }

  HidOpenResult open(std::uint16_t vendorId, std::uint16_t productId) override {
    opened.emplace_back(vendorId, productId);
    HidOpenResult result;
    const auto found = devices_.find({vendorId, productId});
    if (found == devices_.end()) return result;
    result.status = found->second.status;
    result.message = found->second.message;
    if (result.status == TransportStatus::Ok) result.device = std::make_unique<ScriptedHidDevice>(found->second.script);
    return result;
  }

  std::vector<std::pair<std::uint16_t, std::uint16_t>> opened;

 private:
  struct Device {
    TransportStatus status = TransportStatus::Ok;
    std::string message;
    std::shared_ptr<HidScript> script;
  };
  std::map<std::pair<std::uint16_t, std::uint16_t>, Device> devices_;
};

}  // namespace corvanta::testing
