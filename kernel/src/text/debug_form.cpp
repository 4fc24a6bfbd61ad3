/*
 * Writes text and doubles in the forms the reprs show. Strings are scanned once, with unchanged
 * stretches copied whole and escapes put between them. Doubles are first printed as shortest
 * scientific digits, and the decimal point is then placed by hand so that no exponent appears.
 */
#include "text/debug_form.hpp"

#include <charconv>
#include <cmath>

#include "text/unicode.hpp"
#include "text/utf8.hpp"

namespace kernel {

void append_debug_str(std::string& out, std::string_view text) {
  out.reserve(out.size() + text.size() + 2);
  out.push_back('"');
  // Characters shown unchanged are copied in runs: text[keep, i) is pending.
  std::size_t keep = 0, i = 0;
  const std::size_t size = text.size();
  while (i < size) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // Printable ASCII other than the quote and the backslash skips decoding and the Unicode
    // lookups.
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      ++i;
      continue;
    }
    const std::size_t start = i;
    // Decoding moves i past the whole character, while start keeps its first byte as the end of
    // the pending run.
    const char32_t cp = decode_next(text, i);
    const char* fixed = nullptr;
    switch (cp) {
      case '"':
        fixed = "\\\"";
        break;
      case '\\':
        fixed = "\\\\";
        break;
      case '\n':
        fixed = "\\n";
        break;
      case '\r':
        fixed = "\\r";
        break;
      case '\t':
        fixed = "\\t";
        break;
      case 0:
        fixed = "\\0";
        break;
      default:  // shown unchanged unless not printable or grapheme-extending
        // Leaving keep alone makes this character part of the pending run.
        if (!unicode::is_grapheme_extend(cp) && unicode::is_printable(cp)) continue;
    }
    out.append(text.data() + keep, start - keep);
    keep = i;
    if (fixed) {
      out += fixed;
      continue;
    }
    char buf[12];  // backslash, "u{", up to 8 hex digits, "}"
    char* p = buf + sizeof buf;
    *--p = '}';
    char32_t v = cp;
    do {
      *--p = "0123456789abcdef"[v & 0xF];
      v >>= 4;
    } while (v);
    *--p = '{';
    *--p = 'u';
    *--p = '\\';
    out.append(p, static_cast<std::size_t>(buf + sizeof buf - p));
  }
  out.append(text.data() + keep, size - keep);
  out.push_back('"');
}

std::string debug_str(std::string_view text) {
  std::string out;
  append_debug_str(out, text);
  return out;
}

std::string float_display(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  // Zero is answered here, with its sign kept.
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
  // Only the digits stay: 1234.5 prints as 1.2345e+03, giving digits 12345, exp 3 and point 4,
  // hence 1234.5 below.
  for (std::size_t k = pos; k < epos; ++k)
    if (sci[k] != '.') digits.push_back(sci[k]);
  int exp = std::stoi(sci.substr(epos + 1));
  // value = 0.d1d2d3... * 10^(exp+1)
  int point = exp + 1;  // digits before the decimal point
  // For 0.00125 the digits are 125 and point is -2, so two zeros follow "0.".
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else if (static_cast<std::size_t>(point) >= digits.size()) {
    // An integral value is padded up to the point: 1e21 has one digit and point 22, so 21 zeros
    // follow.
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
