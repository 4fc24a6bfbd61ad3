#include "text/unicode.hpp"

#include <cstddef>
#include <cstdint>

namespace kernel::unicode {

namespace {

struct CodeRange {
  char32_t first, last;
};

#include "text/unicode_tables.inc"

// Binary search over sorted disjoint ranges: find the last range whose first
// code point is <= cp, then test its end.
template <std::size_t N>
constexpr bool in_table(const CodeRange (&table)[N], char32_t cp) noexcept {
  if (cp < table[0].first) return false;
  const CodeRange* base = table;
  std::size_t n = N;
  while (n > 1) {
    std::size_t half = n / 2;
    if (base[half].first <= cp) base += half;
    n -= half;
  }
  return cp <= base->last;
}

// One bit per Basic Multilingual Plane code point, built at compile time from
// a range table: nearly all text stays in the BMP, and the debug form asks two
// questions of every non-ASCII character, so these answer in one load.
struct BmpBits {
  uint64_t words[0x10000 / 64];
  constexpr bool test(char32_t cp) const noexcept { return (words[cp >> 6] >> (cp & 63)) & 1; }
};

template <std::size_t N>
constexpr BmpBits bmp_bits(const CodeRange (&table)[N]) {
  BmpBits bits{};
  for (const CodeRange& r : table) {
    if (r.first > 0xFFFF) break;
    const char32_t last = r.last < 0xFFFF ? r.last : 0xFFFF;
    for (char32_t cp = r.first; cp <= last; ++cp) bits.words[cp >> 6] |= uint64_t{1} << (cp & 63);
  }
  return bits;
}

constexpr BmpBits kNotPrintableBmp = bmp_bits(kNotPrintable);
constexpr BmpBits kGraphemeExtendBmp = bmp_bits(kGraphemeExtend);

}  // namespace

bool is_printable(char32_t cp) noexcept {
  if (cp < 0x80) return cp >= 0x20 && cp != 0x7F;
  if (cp <= 0xFFFF) return !kNotPrintableBmp.test(cp);
  // Beyond U+10FFFF is no character at all.
  return cp <= 0x10FFFF && !in_table(kNotPrintable, cp);
}

bool is_grapheme_extend(char32_t cp) noexcept {
  if (cp <= 0xFFFF) return kGraphemeExtendBmp.test(cp);
  return in_table(kGraphemeExtend, cp);
}

bool is_white_space(char32_t cp) noexcept {
  if (cp < 0x80) return cp == ' ' || (cp >= '\t' && cp <= '\r');
  return in_table(kWhiteSpace, cp);
}

}  // namespace kernel::unicode
