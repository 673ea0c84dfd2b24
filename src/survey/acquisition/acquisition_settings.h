#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>

namespace corvanta {

// MissingPropertyMask: the wireless properties a measurement could not get.
inline constexpr std::uint32_t kMissingSignal = 0x01;
inline constexpr std::uint32_t kMissingBssid = 0x02;
inline constexpr std::uint32_t kMissingRate = 0x04;
inline constexpr std::uint32_t kMissingChannel = 0x08;
inline constexpr std::uint32_t kMissingSsid = 0x10;
inline constexpr std::uint32_t kMissingRoundTripTime = 0x20;

// The user's settings the acquisition worker reads and writes. The worker
// calls them on its own thread while the main thread may change them, so an
// implementation is thread-safe.
class AcquisitionSettings {
 public:
  virtual ~AcquisitionSettings() = default;

  // "WirelessCard": the interface to measure; empty is the first usable one.
  virtual std::string wirelessCard() const = 0;
  // "CalcRTT": true when the gateway is pinged (the setting is 0).
  virtual bool pingGateway() const = 0;
  // "ActScanFreq": seconds between scan-list reads; 0 reads none.
  virtual int scanListPeriodS() const = 0;
  // "WirelessProperties": the missing-property mask last shown to the user.
  virtual std::uint32_t wirelessProperties() const = 0;
  virtual void setWirelessProperties(std::uint32_t mask) = 0;
  // "CollectState": what to collect, stored when the worker turns spectrum
  // collection off.
  virtual void setCollectState(std::uint32_t collect) = 0;
  // "StrideLength": the surveyor's stride in millimetres.
  virtual std::int32_t strideLengthMm() const = 0;
};

// The settings held in memory with their defaults, for programs without a
// settings store (the command line) and for tests.
class MemoryAcquisitionSettings final : public AcquisitionSettings {
 public:
  struct Values {
    std::string wirelessCard;
    bool pingGateway = true;
    int scanListPeriodS = 3;
    std::uint32_t wirelessProperties = 0;
    std::uint32_t collectState = 0x02;
    std::int32_t strideLengthMm = 1150;
  };

  MemoryAcquisitionSettings() = default;
  explicit MemoryAcquisitionSettings(Values values) : values_(std::move(values)) {}

  Values values() const {
    const std::lock_guard lock(mutex_);
    return values_;
  }
  void setValues(Values values) {
    const std::lock_guard lock(mutex_);
    values_ = std::move(values);
  }

  std::string wirelessCard() const override { return values().wirelessCard; }
  bool pingGateway() const override { return values().pingGateway; }
  int scanListPeriodS() const override { return values().scanListPeriodS; }
  std::uint32_t wirelessProperties() const override { return values().wirelessProperties; }
  void setWirelessProperties(std::uint32_t mask) override {
    const std::lock_guard lock(mutex_);
    values_.wirelessProperties = mask;
  }
  void setCollectState(std::uint32_t collect) override {
    const std::lock_guard lock(mutex_);
    values_.collectState = collect;
  }
  std::int32_t strideLengthMm() const override { return values().strideLengthMm; }

 private:
  mutable std::mutex mutex_;
  Values values_;
};

}  // namespace corvanta
