#include "survey/acquisition/serial_navigation_unit.h"

#include <utility>

namespace corvanta {

SerialNavigationUnit::SerialNavigationUnit(std::function<std::string()> port, SerialLinkOpener opener)
    : port_(std::move(port)), opener_(std::move(opener)) {}

SerialNavigationUnit::~SerialNavigationUnit() { close(); }

NavigationUnitLink& SerialNavigationUnit::link() {
  const std::string port = port_ ? port_() : std::string();
  if (!link_ || (port != linkPort_ && !link_->isOpen())) {
    link_ = std::make_unique<NavigationUnitLink>(port, opener_);
    linkPort_ = port;
  }
  return *link_;
}

bool SerialNavigationUnit::checkPresence() { return link().checkPresence(); }

std::optional<std::uint16_t> SerialNavigationUnit::open(std::int32_t strideLengthMm, std::uint16_t headingReference) {
  return link().open(strideLengthMm, headingReference);
}

int SerialNavigationUnit::readPosition(NavigationFrame& frame) {
  if (!link_) return -1;
  NavPosition position;
  const int result = link_->readPosition(position);
  if (result == 1) frame = NavigationFrame{position.x, position.y, position.rawHeading};
  return result;
}

std::optional<std::uint16_t> SerialNavigationUnit::orient(const RetryPrompt& askRetry) {
  if (!link_) return std::nullopt;
  const auto orientation = link_->orient(askRetry);
  if (!orientation) return std::nullopt;
  return orientation->reference;
}

bool SerialNavigationUnit::calibrate(const RetryPrompt& askRetry) { return link_ && link_->calibrate(askRetry); }

void SerialNavigationUnit::close() {
  if (link_) link_->close();
}

}  // namespace corvanta
