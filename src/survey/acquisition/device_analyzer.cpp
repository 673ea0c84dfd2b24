#include "survey/acquisition/device_analyzer.h"

#include <memory>

#include "devices/analyzer/wispy_analyzer.h"
#include "devices/transport/hid_device.h"

namespace corvanta {
namespace {

// The bus and the run's state, shared by the analyzers of one factory.
struct AnalyzerRun {
  HidapiBus bus;
  WispyProgramState state;
};

class WispySpectrumAnalyzer final : public SpectrumAnalyzer {
 public:
  explicit WispySpectrumAnalyzer(std::shared_ptr<AnalyzerRun> run) : run_(std::move(run)), analyzer_(run_->bus, run_->state) {}

  bool connect() override { return analyzer_.connect(); }
  AnalyzerModel model() const override { return static_cast<AnalyzerModel>(analyzer_.model()); }
  std::string modelName() const override {
    const auto variant = analyzer_.variant();
    if (variant) {
      for (const WispyModel& known : wispyModels()) {
        if (known.variant == *variant) return known.name;
      }
    }
    return "Wi-Spy";
  }
  std::string problem() const override {
    // No analyzer at all is no problem to explain: the caller says so.
    if (!analyzer_.variant() && analyzer_.connectStatus() == TransportStatus::NotFound) return {};
    return analyzer_.lastError();
  }
  bool sweep(int lowChannel, int highChannel, std::span<std::int8_t, kSweepBins24> bins24,
             std::span<std::int8_t, kSweepBins5> bins5) override {
    return analyzer_.sweep(lowChannel, highChannel, bins24, bins5);
  }

 private:
  std::shared_ptr<AnalyzerRun> run_;
  WispyAnalyzer analyzer_;
};

}  // namespace

SpectrumAnalyzerFactory usbAnalyzerFactory() {
  auto run = std::make_shared<AnalyzerRun>();
  return [run]() -> std::unique_ptr<SpectrumAnalyzer> { return std::make_unique<WispySpectrumAnalyzer>(run); };
}

}  // namespace corvanta
