#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/number_text.h"

namespace corvanta::cli {

// The --seed of a simulated site: decimal digits only, within 64 bits.
inline std::optional<std::uint64_t> seedNumber(std::string_view text) {
  if (!text.empty() && text.front() == '+') return std::nullopt;
  return parseInteger<std::uint64_t>(text);
}

// What a --seed that is not one is told.
inline std::string seedUsageText(const std::string& given) {
  return "--seed must be a whole number from 0 to 18446744073709551615, not \"" + given + "\"";
}

}  // namespace corvanta::cli
