#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/number_text.h"
#include "survey/sim/site.h"

namespace corvanta::cli {

// The "X,Y" of --at: metres from a simulated site's lower-left corner.
inline std::optional<sim::SitePoint> parseSitePoint(const std::string& text) {
  const auto comma = text.find(',');
  if (comma == std::string::npos) return std::nullopt;
  const auto x = parseDouble(std::string_view(text).substr(0, comma));
  const auto y = parseDouble(std::string_view(text).substr(comma + 1));
  if (!x || !y) return std::nullopt;
  return sim::SitePoint{*x, *y};
}

}  // namespace corvanta::cli
