#pragma once
// Unicode character properties (Unicode 15.0), from tables generated from the
// Unicode Character Database by tools/gen_unicode_tables.py.
namespace kernel::unicode {

// Printable: general category not in Cc, Cf, Zl, Zp, Zs (U+0020 excepted), Cs, Co, Cn.
bool is_printable(char32_t cp) noexcept;
// Grapheme_Extend property.
bool is_grapheme_extend(char32_t cp) noexcept;
// White_Space property.
bool is_white_space(char32_t cp) noexcept;

}  // namespace kernel::unicode
