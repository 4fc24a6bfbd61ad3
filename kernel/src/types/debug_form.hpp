#pragma once
// Text forms used by the reprs.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kernel {

// Double-quoted, with \" \\ \n \r \t \0 and \u{x} for characters that are not
// printable or that extend a grapheme; everything else unchanged.
void append_debug_str(std::string& out, std::string_view text);
std::string debug_str(std::string_view text);

// "Some(n)" or "None".
std::string debug_opt(std::optional<uint64_t> v);

// Shortest round-trip decimal without exponent; integral values without a
// fraction part; NaN, inf, -inf.
std::string float_display(double v);

}  // namespace kernel
