/*
 * Checks the small building blocks on their edge values: integer arithmetic at its limits, float
 * to millisecond conversion, cutting and decoding UTF-8, the inline string's storage switch, and
 * role names. Each test stands alone and shares no state with the others.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/numeric.hpp"
#include "records/role.hpp"
#include "text/inline_string.hpp"
#include "text/utf8.hpp"

using namespace kernel;

TEST(Numeric, SaturatingSubStopsAtZero) {
  EXPECT_EQ(saturating_sub<uint32_t>(5, 7), 0u);
  EXPECT_EQ(saturating_sub<uint32_t>(7, 5), 2u);
  EXPECT_EQ(saturating_sub<uint64_t>(0, UINT64_MAX), 0u);
  // Wrapping passes 2^32 and lands on 1, while the saturating add below stops at the maximum.
  EXPECT_EQ(wrapping_add(UINT32_MAX, 2), 1u);
  EXPECT_EQ(saturating_add(UINT64_MAX - 1, 5), UINT64_MAX);
}

TEST(Numeric, TimeRule) {
  struct Case {
    double in;
    uint64_t out;
  };
  // NaN and negatives give 0, fractions are dropped, and values past the range give the maximum.
  // 18446744073709549568 is the largest double below 2^64, so it must still convert exactly.
  const Case cases[] = {
      {std::nan(""), 0},
      {-5.0, 0},
      {-0.0, 0},
      {-0.5, 0},
      {-INFINITY, 0},
      {0.999, 0},
      {1234.9, 1234},
      {1e30, UINT64_MAX},
      {INFINITY, UINT64_MAX},
      {18446744073709549568.0, 18446744073709549568ull},
      {9223372036854775808.0, 9223372036854775808ull},
  };
  for (const auto& c : cases) EXPECT_EQ(ms_from_float(c.in), c.out) << c.in;
}

TEST(Utf8, CutNeverSplitsACharacter) {
  // The characters start at bytes 0, 1, 3, 6 and 10, and the string is 11 bytes long.
  std::string s = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";  // a é € 😀 z
  EXPECT_EQ(cut_chars(s, 0), "");
  EXPECT_EQ(cut_chars(s, 2), "a\xC3\xA9");
  EXPECT_EQ(cut_chars(s, 4), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
  EXPECT_EQ(cut_chars(s, 99), s);
  EXPECT_EQ(char_count(s), 5u);
  // Byte 5 lies inside the euro sign, which spans bytes 3 to 5, so the cut moves back to 3.
  EXPECT_EQ(cut_bytes_at_boundary(s, 5), "a\xC3\xA9");
  std::size_t i = 3;
  EXPECT_EQ(decode_next(s, i), U'\u20AC');
  EXPECT_EQ(i, 6u);
  std::string out;
  append_utf8(out, U'\U0001F600');
  EXPECT_EQ(out, "\xF0\x9F\x98\x80");
}

TEST(InlineString, KeepsTextExactlyInlineOrOnHeap) {
  // 24 and 25 straddle the inline capacity, so both storage forms go through the same copies and
  // moves.
  for (std::size_t n : {0u, 1u, 24u, 25u, 1000u}) {
    std::string text(n, 'x');
    if (n) text[n - 1] = '\0';  // embedded NUL survives
    InlineString s(text);
    EXPECT_EQ(s.view(), text);
    EXPECT_EQ(s.is_inline(), n <= 24);
    InlineString copy = s;
    InlineString moved = std::move(copy);
    EXPECT_EQ(moved.view(), text);
    // A moved-from string must be empty, and the next line shows it can be assigned again.
    EXPECT_TRUE(copy.empty());
    copy = moved;
    EXPECT_EQ(copy, moved);
  }
  EXPECT_LT(InlineString("a"), InlineString("b"));
}

TEST(Role, ParsesExactlyTheFourNames) {
  EXPECT_EQ(parse_role("system"), Role::System);
  EXPECT_EQ(parse_role("user"), Role::User);
  EXPECT_EQ(parse_role("assistant"), Role::Assistant);
  EXPECT_EQ(parse_role("tool"), Role::Tool);
  for (const char* bad : {"System", " user", "user ", "", "wizard"}) EXPECT_FALSE(parse_role(bad)) << bad;
  EXPECT_EQ(role_name(Role::Assistant), "assistant");
}
