#pragma once
// The compression level a pressure calls for.
#include <cstdint>
#include <string_view>

namespace kernel {

class CompressionLevel {
 public:
  enum Value : uint8_t { None = 0, SnipCompact = 1, MicroCompact = 2, ContextCollapse = 3, AutoCompact = 4 };

  constexpr CompressionLevel(Value v) noexcept : value_(v) {}   // NOLINT: implicit by design
  constexpr operator Value() const noexcept { return value_; }  // NOLINT: switch and compare on it

  // Strictly greater than 0.95 / 0.9 / 0.8 / 0.7 gives auto / collapse / micro / snip.
  static CompressionLevel for_pressure(double pressure) noexcept;

  // "none", "snip_compact", "micro_compact", "context_collapse", "auto_compact".
  std::string_view name() const noexcept;

 private:
  Value value_;
};

}  // namespace kernel
