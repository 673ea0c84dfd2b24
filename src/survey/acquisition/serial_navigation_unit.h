#pragma once

// The dead-reckoning navigation unit on a serial port, as the acquisition
// worker drives it.

#include <functional>
#include <memory>
#include <string>

#include "devices/navigation/navigation_unit_link.h"
#include "survey/acquisition/position_source.h"

namespace corvanta {

class SerialNavigationUnit final : public NavigationUnit {
 public:
  // `port` gives the serial port from the user's settings ("SerialPort", a
  // device path) each time the unit is looked for; `opener` opens it (real
  // ports by default).
  explicit SerialNavigationUnit(std::function<std::string()> port, SerialLinkOpener opener = serialPortOpener());
  ~SerialNavigationUnit() override;

  bool isOpen() const override { return link_ && link_->isOpen(); }
  bool checkPresence() override;
  std::optional<std::uint16_t> open(std::int32_t strideLengthMm, std::uint16_t headingReference) override;
  int readPosition(NavigationFrame& frame) override;
  std::optional<std::uint16_t> orient(const RetryPrompt& askRetry) override;
  bool calibrate(const RetryPrompt& askRetry) override;
  void close() override;

  // What went wrong last, naming the port; empty when nothing did.
  std::string lastError() const { return link_ ? link_->lastError() : std::string(); }

 private:
  // The link for the port the settings name now. The rate a unit was found
  // at is kept for the run, as long as the port stays the same.
  NavigationUnitLink& link();

  std::function<std::string()> port_;
  SerialLinkOpener opener_;
  std::string linkPort_;
  std::unique_ptr<NavigationUnitLink> link_;
};

}  // namespace corvanta
