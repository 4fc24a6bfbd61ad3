#pragma once
// Text forms used by the reprs.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace kernel {

// Double-quoted, with \" \\ \n \r \t \0 and \u{x} for characters that are not
// printable or that extend a grapheme; everything else unchanged.
void append_debug_str(std::string& out, std::string_view text);
std::string debug_str(std::string_view text);

// "Some(v)" or "None", v an integer in decimal or a flag as true/false.
template <class T>
std::string debug_opt(const std::optional<T>& v) {
  if (!v) return "None";
  if constexpr (std::is_same_v<T, bool>) {
    return *v ? "Some(true)" : "Some(false)";
  } else {
    return "Some(" + std::to_string(*v) + ")";
  }
}
inline std::string debug_opt(std::optional<uint64_t> v) { return debug_opt<uint64_t>(v); }

// Shortest round-trip decimal without exponent; integral values without a
// fraction part; NaN, inf, -inf.
std::string float_display(double v);

}  // namespace kernel
