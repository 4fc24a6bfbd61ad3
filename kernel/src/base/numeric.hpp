#pragma once
// Width-explicit arithmetic on token counts and times.
#include <cstdint>
#include <type_traits>

namespace kernel {

// Subtraction on counts stops at 0 instead of wrapping.
template <class T>
constexpr T saturating_sub(T a, T b) noexcept {
  static_assert(std::is_unsigned_v<T>);
  return a > b ? static_cast<T>(a - b) : T{0};
}

// 32-bit sums wrap modulo 2^32 by design (unsigned arithmetic).
constexpr uint32_t wrapping_add(uint32_t a, uint32_t b) noexcept { return a + b; }

// 64-bit run totals stop at the top instead of wrapping.
constexpr uint64_t saturating_add(uint64_t a, uint64_t b) noexcept {
  uint64_t s = a + b;
  return s < a ? UINT64_MAX : s;
}

// Float milliseconds to unsigned 64-bit: NaN and negatives give 0, values above
// the largest double below 2^64 give UINT64_MAX, the rest truncate toward zero.
constexpr uint64_t ms_from_float(double ms) noexcept {
  if (!(ms > 0.0)) return 0;  // NaN, negative, -0.0 and 0.0
  if (ms > 18446744073709549568.0) return UINT64_MAX;
  return static_cast<uint64_t>(ms);
}

}  // namespace kernel
