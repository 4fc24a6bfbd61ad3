/*
 * Builds readable text for strings, optional integers and doubles. String quoting copies plain
 * ASCII byte by byte and sends the rest through decode_next and the Unicode property tests, which
 * decide between an escape and the original bytes. Doubles are turned into shortest scientific
 * digits first, and the decimal point is then placed by the exponent.
 */
#include "types/debug_form.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "types/unicode.hpp"
#include "types/utf8.hpp"

namespace kernel {

void append_debug_str(std::string& out, std::string_view text) {
  // text must not be a view into out, since this call may move the buffer.
  out.reserve(out.size() + text.size() + 2);
  out.push_back('"');
  std::size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // ASCII fast path: only control characters, quote and backslash change.
    if (c >= 0x20 && c < 0x7F) {
      if (c == '"' || c == '\\') out.push_back('\\');
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    // decode_next moves i past the character, so the start is kept to copy its bytes unchanged.
    std::size_t start = i;
    char32_t cp = decode_next(text, i);
    switch (cp) {
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      case 0: out += "\\0"; continue;
      default: break;
    }
    if (unicode::is_grapheme_extend(cp) || !unicode::is_printable(cp)) {
      char buf[16];
      int n = std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(cp));
      out.append(buf, static_cast<std::size_t>(n));
    } else {
      out.append(text.substr(start, i - start));
    }
  }
  out.push_back('"');
}

std::string debug_str(std::string_view text) {
  std::string out;
  append_debug_str(out, text);
  return out;
}

std::string debug_opt(std::optional<uint64_t> v) {
  if (!v) return "None";
  return "Some(" + std::to_string(*v) + ")";
}

std::string float_display(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  if (v == 0.0) return std::signbit(v) ? "-0" : "0";
  // Shortest digits in scientific form, then written out positionally.
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string sci(buf, res.ptr);
  std::string out;
  std::size_t pos = 0;
  if (sci[0] == '-') {
    out.push_back('-');
    pos = 1;
  }
  std::size_t epos = sci.find('e');
  std::string digits;
  for (std::size_t k = pos; k < epos; ++k)
    if (sci[k] != '.') digits.push_back(sci[k]);
  int exp = std::stoi(sci.substr(epos + 1));
  // value = 0.d1d2d3... * 10^(exp+1)
  int point = exp + 1;  // digits before the decimal point
  // point says where the decimal point falls among the digits. 0.001 is 1e-03, so point is -2 and
  // two zeros go before the 1; 1234.5 has digits 12345 and point 4; 1e21 has point 22 and gets 21
  // zeros after its single digit.
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else if (static_cast<std::size_t>(point) >= digits.size()) {
    out += digits;
    out.append(static_cast<std::size_t>(point) - digits.size(), '0');
  } else {
    out += digits.substr(0, static_cast<std::size_t>(point));
    out.push_back('.');
    out += digits.substr(static_cast<std::size_t>(point));
  }
  return out;
}

}  // namespace kernel
