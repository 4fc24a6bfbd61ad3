#pragma once
// The one hash for tables keyed by text from outside the process (dedupe keys,
// words, tool and skill names). SipHash-2-4 under a 128-bit key drawn once per
// process from the operating system's random source, so colliding inputs
// cannot be chosen ahead of time. Iteration order of a table hashed this way
// differs between processes: no result may depend on it.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kernel {

uint64_t keyed_hash(std::string_view text) noexcept;

// For std::unordered_* over text keys (std::string, std::string_view,
// InlineString, SharedText: anything with a string_view conversion or view()).
struct KeyedHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept { return static_cast<std::size_t>(keyed_hash(text)); }
  template <typename T>
  requires requires(const T& t) { t.view(); }
  std::size_t operator()(const T& t) const noexcept { return static_cast<std::size_t>(keyed_hash(t.view())); }
};

}  // namespace kernel
