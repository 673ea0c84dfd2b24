#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "common/survey.h"

namespace corvanta {

// The analyzer families, numbered as a measurement's spectrumKind stores
// them.
enum class AnalyzerModel : std::int32_t {
  FirstGeneration = 1,   // the first Wi-Spy and the 2.4i: 2.4 GHz only
  Wispy24x = 2,          // 2.4 GHz only
  Dbx = 3,               // 2.4 and 5 GHz
};

// "No 5 GHz sweep": a channel range whose highest channel is below its
// lowest.
inline constexpr int kNoSweepLowChannel = 0;
inline constexpr int kNoSweepHighChannel = -1;

// A USB spectrum analyzer for one measurement: made, connected, swept,
// dropped. Used on the worker's thread only; every report exchange with
// the device has a time-out, so a sweep ends within seconds.
class SpectrumAnalyzer {
 public:
  virtual ~SpectrumAnalyzer() = default;

  // Finds an analyzer; false when none is attached.
  virtual bool connect() = 0;
  // The family of the connected analyzer.
  virtual AnalyzerModel model() const = 0;
  // The connected analyzer's name for people ("Wi-Spy DBx").
  virtual std::string modelName() const = 0;
  // Why connect() failed when an analyzer is attached but could not be
  // used (it may not be opened by this user, say), naming the device file
  // and the fix, or why the last sweep failed; empty when no analyzer was
  // found at all.
  virtual std::string problem() const { return {}; }
  // One sweep, dBm per 1 MHz bin (-127 where nothing was read): the
  // 2.4 GHz band always; the 5 GHz band only on an analyzer that has it and
  // when highChannel >= lowChannel, from the low edge of lowChannel to the
  // high edge of highChannel (both -1: the whole band). True when the sweep
  // completed.
  virtual bool sweep(int lowChannel, int highChannel, std::span<std::int8_t, kSweepBins24> bins24,
                     std::span<std::int8_t, kSweepBins5> bins5) = 0;
};

// Makes a new, unconnected analyzer.
using SpectrumAnalyzerFactory = std::function<std::unique_ptr<SpectrumAnalyzer>()>;

}  // namespace corvanta
