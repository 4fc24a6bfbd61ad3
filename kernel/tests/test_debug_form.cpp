/*
 * Checks two ways of writing values as text: a quoted, escaped form for strings and optionals, and
 * a plain decimal form for doubles. The string cases pair input bytes with the exact output, one
 * Unicode category after another. The double cases fix the notable values first, then random bit
 * patterns test the general rule that the text reads back to the same value.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "text/debug_form.hpp"

using kernel::debug_str;
using kernel::float_display;

TEST(DebugForm, Strings) {
  struct Case {
    std::string in, out;
  };
  // A hex escape in a literal swallows every hex digit after it, so "\xa0" and "break" stay
  // separate literals; joined, the b would become part of the escape. The NUL case passes its
  // length because a plain literal would end at the NUL.
  const Case cases[] = {
      {"", R"("")"},
      {"plain text", R"("plain text")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"a\\b", R"("a\\b")"},
      {"it's", R"("it's")"},
      {"l1\nl2\r\tx", R"("l1\nl2\r\tx")"},
      {std::string("a\0b", 3), R"("a\0b")"},
      {"\x01\x1f", R"("\u{1}\u{1f}")"},
      {"\x7f", R"("\u{7f}")"},
      {"\xc2\x85", R"("\u{85}")"},  // NEL, Cc
      {"soft\xc2\xad"
       "hyphen",
       R"("soft\u{ad}hyphen")"},                              // Cf
      {"e\xcc\x81", R"("e\u{301}")"},                         // combining acute: Grapheme_Extend
      {"\xe2\x80\x8b", R"("\u{200b}")"},                      // zero width space, Cf
      {"\xe2\x80\x8d", R"("\u{200d}")"},                      // ZWJ: Cf and Grapheme_Extend
      {"\xe2\x80\xa8\xe2\x80\xa9", R"("\u{2028}\u{2029}")"},  // Zl, Zp
      {"no\xc2\xa0"
       "break",
       R"("no\u{a0}break")"},                  // Zs other than U+0020
      {"\xe3\x80\x80", R"("\u{3000}")"},       // ideographic space
      {"\xee\x80\x80", R"("\u{e000}")"},       // private use
      {"\xef\xbf\xbf", R"("\u{ffff}")"},       // noncharacter, Cn
      {"\xf1\x80\x80\x80", R"("\u{40000}")"},  // unassigned plane 4
      {"\xf4\x8f\xbf\xbf", R"("\u{10ffff}")"},
      {"\xf3\xa0\x80\x81", R"("\u{e0001}")"},          // language tag, Cf
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},              // precomposed e-acute unchanged
      {"\xf0\x9f\x98\x80!", "\"\xf0\x9f\x98\x80!\""},  // emoji unchanged
      {"\xe4\xb8\xad\xe6\x96\x87", "\"\xe4\xb8\xad\xe6\x96\x87\""},
      {"\xc3\xa9\xcc\x81x\"", "\"\xc3\xa9\\u{301}x\\\"\""},          // escapes between unchanged runs
      {"\xef\xbf\xbd", "\"\xef\xbf\xbd\""},                          // replacement character is printable
      {"\xe0\xa4\x95\xe0\xa4\xbf", "\"\xe0\xa4\x95\xe0\xa4\xbf\""},  // Devanagari KI: vowel sign is Mc
  };
  for (const auto& c : cases) EXPECT_EQ(debug_str(c.in), c.out) << c.out;
}

TEST(DebugForm, AppendKeepsWhatIsThere) {
  std::string out = "Message(content=";
  kernel::append_debug_str(out, "x\"y");
  EXPECT_EQ(out, R"(Message(content="x\"y")");
}

TEST(DebugForm, Optional) {
  EXPECT_EQ(kernel::debug_opt(std::nullopt), "None");
  EXPECT_EQ(kernel::debug_opt(0), "Some(0)");
  EXPECT_EQ(kernel::debug_opt(std::numeric_limits<uint64_t>::max()), "Some(18446744073709551615)");
}

// The digits are the fewest that read back exactly, which is why 0.1 + 0.2 needs seventeen.
// 9007199254740993 is 2^53 + 1, which no double holds, so the literal is already 9007199254740992
// before the call. Negative zero keeps its sign, NaN does not.
TEST(FloatDisplay, Cases) {
  struct Case {
    double in;
    std::string out;
  };
  const Case cases[] = {
      {0.0, "0"},
      {-0.0, "-0"},
      {1.0, "1"},
      {-3.0, "-3"},
      {2.5, "2.5"},
      {-2.5, "-2.5"},
      {0.1, "0.1"},
      {0.3, "0.3"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1.0 / 3.0, "0.3333333333333333"},
      {2.0 / 3.0, "0.6666666666666666"},
      {1e20, "100000000000000000000"},
      {1e-7, "0.0000001"},
      {1.5e-10, "0.00000000015"},
      {123456789.125, "123456789.125"},
      {1e15 + 0.5, "1000000000000000.5"},
      {9007199254740993.0, "9007199254740992"},
      {1e300, "1" + std::string(300, '0')},
      {5e-324, "0." + std::string(323, '0') + "5"},
      {std::numeric_limits<double>::max(), "17976931348623157" + std::string(292, '0')},
      {std::nan(""), "NaN"},
      {-std::nan(""), "NaN"},
      {INFINITY, "inf"},
      {-INFINITY, "-inf"},
  };
  for (const auto& c : cases) EXPECT_EQ(float_display(c.in), c.out) << c.out;
}

// Any finite value reads back exactly and is written without an exponent.
TEST(FloatDisplay, RoundTripsWithoutExponent) {
  // The fixed seed gives the same values on every run.
  std::mt19937_64 rng(7);
  for (int k = 0; k < 20000; ++k) {
    uint64_t bits = rng();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    // Infinities and NaN print letters, and NaN never equals itself, so the checks below cannot
    // apply to them.
    if (!std::isfinite(v)) continue;
    std::string s = float_display(v);
    ASSERT_EQ(s.find_first_not_of("-0123456789."), std::string::npos) << s;
    ASSERT_EQ(std::strtod(s.c_str(), nullptr), v) << s;
    // The == above treats 0 and -0 as equal, so the sign needs its own check.
    ASSERT_EQ(std::signbit(std::strtod(s.c_str(), nullptr)), std::signbit(v)) << s;
    // Only a fraction must not end in 0; the zeros at the end of an integer such as 1e20 carry its
    // size.
    if (s.find('.') != std::string::npos) {
      ASSERT_NE(s.back(), '0') << s;
    }
  }
}
