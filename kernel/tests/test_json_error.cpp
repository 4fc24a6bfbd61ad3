// A refusal keeps its code and byte offset; the message, line and column come
// from them, and every road that reads a text strictly refuses it alike.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "json/json.hpp"
#include "json/shared_json.hpp"

using namespace kernel;
using Code = JsonErrorCode;

namespace {

struct Refusal {
  std::string text;
  Code code;
  // Counts the bytes up to and including the one refused: in "[1,\n 2,\n]" the closing bracket is
  // the ninth byte. A text that ends too soon gives its full length.
  uint64_t offset;
  uint64_t line;
  // Bytes since the last newline: for that bracket 9 - 8 = 1. It is 0 when the text ends right
  // after a newline, as in "[\n".
  uint64_t column;
};

class JsonErrorParts : public testing::TestWithParam<Refusal> {};

TEST_P(JsonErrorParts, CodeAndOffsetGiveTheText) {
  const Refusal& c = GetParam();
  const auto tree = JsonValue::parse_strict(c.text);
  const auto compact = JsonValue::compact_strict(c.text);
  const auto shared = SharedJson::parse_strict(c.text);
  ASSERT_FALSE(tree.ok());
  ASSERT_FALSE(compact.ok());
  ASSERT_FALSE(shared.ok());
  // The pointers refer into the three named results above, which outlive the loop.
  for (const JsonError* e : {&tree.failure(), &compact.failure(), &shared.failure()}) {
    EXPECT_EQ(e->code, c.code);
    EXPECT_EQ(e->offset, c.offset);
    EXPECT_EQ(e->message, json_error_message(c.code));
    EXPECT_EQ(e->line, c.line);
    EXPECT_EQ(e->column, c.column);
    EXPECT_EQ(e->to_string(), std::string(json_error_message(c.code)) + " at line " + std::to_string(c.line) +
                                  " column " + std::to_string(c.column));
  }
}

INSTANTIATE_TEST_SUITE_P(Refusals, JsonErrorParts,
                         testing::Values(Refusal{"", Code::EofValue, 0, 1, 0}, Refusal{"[\n", Code::EofList, 2, 2, 0},
                                         Refusal{"[1,\n 2,\n]", Code::TrailingComma, 9, 3, 1},
                                         Refusal{"{\"a\" 1}", Code::ExpectedColon, 6, 1, 6},
                                         Refusal{"\n\n\"ab\\x\"", Code::InvalidEscape, 7, 3, 5},
                                         Refusal{"[1e999]", Code::NumberOutOfRange, 6, 1, 6},
                                         Refusal{"\"\\ud800\\u0041\"", Code::LoneLeadingSurrogate, 13, 1, 13},
                                         Refusal{"[1]\r\n x", Code::TrailingCharacters, 7, 2, 2}));

}  // namespace

TEST(JsonErrorMessage, EveryCodeHasItsOwnText) {
  std::set<std::string_view> seen;
  // Walks the codes as consecutive integers from 0, so RecursionLimit has to stay the last one; a
  // code placed after it would not be tried.
  for (int c = 0; c <= static_cast<int>(Code::RecursionLimit); ++c) {
    const std::string_view m = json_error_message(static_cast<Code>(c));
    EXPECT_FALSE(m.empty()) << c;
    EXPECT_TRUE(seen.insert(m).second) << m;
  }
}
