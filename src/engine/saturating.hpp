#pragma once
// The redaction count never wraps: additions stop at the largest 32-bit value.

#include <cstdint>
#include <limits>

namespace mv::engine {

inline void add_saturating(std::uint32_t& total, std::uint64_t n) {
  constexpr std::uint64_t max = std::numeric_limits<std::uint32_t>::max();
  const std::uint64_t sum = static_cast<std::uint64_t>(total) + (n > max ? max : n);
  total = static_cast<std::uint32_t>(sum > max ? max : sum);
}

}  // namespace mv::engine
