/*
 * Checks the JSON reader and writer: refused texts by exact message and position, accepted texts
 * by the value read, and values by the compact text written. The refusal tables feed one
 * parameterised test, which also confirms that lenient reading gives null where strict reading
 * fails. Accepted texts go through read_ok, and normal_form chains it to the writer. The last
 * tests join both directions: written text must read back as the same value, and for the listed
 * documents writing it again must give the same text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "json/json.hpp"

using namespace kernel;
using namespace std::string_literals;

namespace {

// After a refusal the test goes on with a default JsonValue. The ASSERT macros cannot be used
// here, as they return without a value.
JsonValue read_ok(std::string_view text) {
  auto r = JsonValue::parse_strict(text);
  if (!r.ok()) {
    ADD_FAILURE() << "refused " << testing::PrintToString(std::string(text)) << ": " << r.failure().to_string();
    return JsonValue();
  }
  return std::move(r).value();
}

std::string normal_form(std::string_view text) { return read_ok(text).write_compact(); }

std::string nested(unsigned levels, const std::string& open, const std::string& close, const std::string& middle = "") {
  std::string s;
  for (unsigned i = 0; i < levels; ++i) s += open;
  s += middle;
  for (unsigned i = 0; i < levels; ++i) s += close;
  return s;
}

}  // namespace

// --- refusals: message, line and column -------------------------------------

struct ErrorCase {
  // A std::string and not a pointer, so that a text can hold a NUL byte or be built at run time,
  // such as 128 brackets.
  std::string text;
  const char* message;
  uint64_t line;
  uint64_t column;
};

class JsonRefusal : public testing::TestWithParam<ErrorCase> {};

TEST_P(JsonRefusal, MessageAndPosition) {
  const ErrorCase& c = GetParam();
  auto r = JsonValue::parse_strict(c.text);
  ASSERT_FALSE(r.ok()) << "accepted " << testing::PrintToString(c.text);
  const JsonError& e = r.failure();
  EXPECT_EQ(e.message, c.message) << testing::PrintToString(c.text);
  EXPECT_EQ(e.line, c.line) << testing::PrintToString(c.text);
  EXPECT_EQ(e.column, c.column) << testing::PrintToString(c.text);
  // Lenient reading turns every refusal into null.
  EXPECT_TRUE(JsonValue::parse_lenient(c.text).is_null());
}

constexpr const char* kEofValue = "EOF while parsing a value";
constexpr const char* kEofList = "EOF while parsing a list";
constexpr const char* kEofObject = "EOF while parsing an object";
constexpr const char* kEofString = "EOF while parsing a string";
// For a word that begins like null, true or false and then goes wrong; the column is that of the
// first wrong byte, 3 for trUe.
constexpr const char* kIdent = "expected ident";
// For a byte that no value can start with. True has a capital first letter and so lands here, at
// column 1.
constexpr const char* kValue = "expected value";
constexpr const char* kEscape = "invalid escape";
constexpr const char* kNumber = "invalid number";
constexpr const char* kRange = "number out of range";
constexpr const char* kControl = "control character (\\u0000-\\u001F) found while parsing a string";
constexpr const char* kKey = "key must be a string";
constexpr const char* kLone = "lone leading surrogate in hex escape";
constexpr const char* kHexEnd = "unexpected end of hex escape";
constexpr const char* kTrailingComma = "trailing comma";
constexpr const char* kTrailing = "trailing characters";
constexpr const char* kDepth = "recursion limit exceeded";

// The message depends on what was due when the text ran out. [1 needs a comma or bracket and
// reports the list; [1, needs an element and reports a value, as does {"a":1, although a key is
// due there. Cut-off numbers such as 1. also report a value, not an invalid number.
INSTANTIATE_TEST_SUITE_P(
    EndOfText, JsonRefusal,
    testing::Values(ErrorCase{"", kEofValue, 1, 0}, ErrorCase{"   ", kEofValue, 1, 3}, ErrorCase{"\n", kEofValue, 2, 0},
                    ErrorCase{"nul", kEofValue, 1, 3}, ErrorCase{"tru", kEofValue, 1, 3},
                    ErrorCase{"fals", kEofValue, 1, 4}, ErrorCase{"-", kEofValue, 1, 1},
                    ErrorCase{"1.", kEofValue, 1, 2}, ErrorCase{"1e", kEofValue, 1, 2},
                    ErrorCase{"1e+", kEofValue, 1, 3}, ErrorCase{"[", kEofList, 1, 1}, ErrorCase{"[1", kEofList, 1, 2},
                    ErrorCase{"[\n1\n", kEofList, 3, 0}, ErrorCase{"[1,", kEofValue, 1, 3},
                    ErrorCase{"[1, ", kEofValue, 1, 4}, ErrorCase{"{", kEofObject, 1, 1},
                    ErrorCase{"{\"a\"", kEofObject, 1, 4}, ErrorCase{"{\"a\" ", kEofObject, 1, 5},
                    ErrorCase{"{\"a\":", kEofValue, 1, 5}, ErrorCase{"{\"a\":1", kEofObject, 1, 6},
                    ErrorCase{"{\"a\":1,", kEofValue, 1, 7}, ErrorCase{"\"abc", kEofString, 1, 4},
                    ErrorCase{"\"abc\\", kEofString, 1, 5}, ErrorCase{"\"\\u12", kEofString, 1, 5},
                    ErrorCase{"\"\\ud800", kEofString, 1, 7}, ErrorCase{"\"\\ud800\\", kEofString, 1, 8},
                    ErrorCase{"\"\\ud800\\udc", kEofString, 1, 11}, ErrorCase{"{\"ab", kEofString, 1, 4}));

INSTANTIATE_TEST_SUITE_P(
    Structure, JsonRefusal,
    testing::Values(ErrorCase{"{} a", kTrailing, 1, 4}, ErrorCase{"[1]x", kTrailing, 1, 4},
                    ErrorCase{"1 2", kTrailing, 1, 3}, ErrorCase{"nullx", kTrailing, 1, 5},
                    ErrorCase{"0x10", kTrailing, 1, 2}, ErrorCase{"[1,]", kTrailingComma, 1, 4},
                    ErrorCase{"[1, ]", kTrailingComma, 1, 5}, ErrorCase{"{\"a\":1,}", kTrailingComma, 1, 8},
                    ErrorCase{"[1 2]", "expected `,` or `]`", 1, 4}, ErrorCase{"[1}", "expected `,` or `]`", 1, 3},
                    ErrorCase{"{\"a\":1 \"b\":2}", "expected `,` or `}`", 1, 8},
                    ErrorCase{"{\"a\":1]", "expected `,` or `}`", 1, 7}, ErrorCase{"{\"a\" 1}", "expected `:`", 1, 6},
                    ErrorCase{"{\"a\",1}", "expected `:`", 1, 5}, ErrorCase{"{1:2}", kKey, 1, 2},
                    ErrorCase{"{,}", kKey, 1, 2}, ErrorCase{"{\"a\":1,2}", kKey, 1, 8},
                    ErrorCase{"{\"a\":1,]", kKey, 1, 8}, ErrorCase{"nulx", kIdent, 1, 4},
                    ErrorCase{"not json", kIdent, 1, 2}, ErrorCase{"trUe", kIdent, 1, 3},
                    ErrorCase{"[falsy]", kIdent, 1, 6}, ErrorCase{"True", kValue, 1, 1}, ErrorCase{"+1", kValue, 1, 1},
                    ErrorCase{".5", kValue, 1, 1}, ErrorCase{"'a'", kValue, 1, 1}, ErrorCase{"]", kValue, 1, 1},
                    ErrorCase{"[}", kValue, 1, 2}, ErrorCase{"[,1]", kValue, 1, 2}, ErrorCase{"[1,}", kValue, 1, 4},
                    ErrorCase{"{\"a\":}", kValue, 1, 6}, ErrorCase{"\xEF\xBB\xBF{}", kValue, 1, 1},
                    ErrorCase{"\f1", kValue, 1, 1}, ErrorCase{"[\n  1,\n  x]", kValue, 3, 3},
                    ErrorCase{"\r\r x", kValue, 1, 4}, ErrorCase{"{\n  \"a\": tru\n}", kIdent, 3, 0}));

// GCC 12 reports a false overlap in the test-name builder gtest inlines here (-Wrestrict).
#pragma GCC diagnostic push
#ifndef __clang__
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
// Malformed numbers point at the wrong byte, but one out of range is reported at its last byte:
// column 8 for 1.8e308 after a bracket. The value decides, not the exponent alone: 0.00001e314 is
// 1e309 and is refused.
INSTANTIATE_TEST_SUITE_P(Numbers, JsonRefusal,
                         testing::Values(ErrorCase{"01", kNumber, 1, 2}, ErrorCase{"-01", kNumber, 1, 3},
                                         ErrorCase{"-a", kNumber, 1, 2}, ErrorCase{"- 1", kNumber, 1, 2},
                                         ErrorCase{"1.x", kNumber, 1, 3}, ErrorCase{"[1.]", kNumber, 1, 4},
                                         ErrorCase{"1ex", kNumber, 1, 3}, ErrorCase{"1e+x", kNumber, 1, 4},
                                         ErrorCase{"-Infinity", kNumber, 1, 2}, ErrorCase{"1e400", kRange, 1, 5},
                                         ErrorCase{"-1e400", kRange, 1, 6}, ErrorCase{"[1.8e308 ]", kRange, 1, 8},
                                         ErrorCase{"1e99999999999999999999999", kRange, 1, 25},
                                         ErrorCase{"0.00001e314", kRange, 1, 11},
                                         ErrorCase{"1" + std::string(400, '0'), kRange, 1, 401}));
#pragma GCC diagnostic pop

INSTANTIATE_TEST_SUITE_P(
    Strings, JsonRefusal,
    testing::Values(ErrorCase{"\"a\x01z\"", kControl, 1, 3}, ErrorCase{"\"a\x1Fz\"", kControl, 1, 3},
                    ErrorCase{"\"a\0z\""s, kControl, 1, 3}, ErrorCase{"\"a\nb\"", kControl, 2, 0},
                    ErrorCase{"{\"a\tb\":1}", kControl, 1, 4}, ErrorCase{"\"\\x\"", kEscape, 1, 3},
                    ErrorCase{"\"\\U0041\"", kEscape, 1, 3}, ErrorCase{"\"\\u12g4\"", kEscape, 1, 7},
                    ErrorCase{"\"\\u12\"}", kEscape, 1, 7}, ErrorCase{"\"\\udc00\"", kLone, 1, 7},
                    ErrorCase{"\"\\ud800\\u0041\"", kLone, 1, 13}, ErrorCase{"\"\\ud800\\ud800\"", kLone, 1, 13},
                    ErrorCase{"\"\\ud800\\u12x4\"", kEscape, 1, 13}, ErrorCase{"\"\\ud800x\"", kHexEnd, 1, 8},
                    ErrorCase{"\"\\ud800\"", kHexEnd, 1, 8}, ErrorCase{"\"\\ud800\\n\"", kHexEnd, 1, 9}));

// The opening byte of level 128 is refused, before any missing end is noticed. One level of {"k":
// takes 5 bytes, so the 128th brace is at 127 * 5 + 1 = 636, the same as 128 * 5 - 4. The last
// case puts 64 objects inside 64 arrays, which share one count: 64 + 63 * 4 + 1 = 317.
INSTANTIATE_TEST_SUITE_P(
    Nesting, JsonRefusal,
    testing::Values(ErrorCase{std::string(128, '['), kDepth, 1, 128}, ErrorCase{nested(128, "[", "]"), kDepth, 1, 128},
                    ErrorCase{nested(128, "{\"k\":", "}"), kDepth, 1, 128 * 5 - 4},
                    ErrorCase{nested(64, "[", "]").insert(64, nested(64, "{\"\":", "}")), kDepth, 1, 64 + 63 * 4 + 1}));

TEST(JsonError, TextForm) {
  auto r = JsonValue::parse_strict("{");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.failure().to_string(), "EOF while parsing an object at line 1 column 1");
}

// --- accepted texts ---------------------------------------------------------

TEST(JsonRead, NestingUpToTheLimit) {
  // 127 levels is the deepest text accepted. Arrays can end in an empty one, whereas a key needs a
  // value, hence the 0 as middle.
  for (const auto& [open, close, middle] : {std::tuple{"["s, "]"s, ""s}, std::tuple{"{\"k\":"s, "}"s, "0"s}}) {
    const std::string text = nested(127, open, close, middle);
    const JsonValue v = read_ok(text);
    EXPECT_EQ(v.write_compact(), text);
    const JsonValue* inner = &v;
    unsigned depth = 0;
    while (inner->is_array() || inner->is_object()) {
      // Counted before the check for empty, so the innermost [] is the 127th level. The object
      // walk ends on the number 0 instead.
      ++depth;
      if (inner->is_array()) {
        if (inner->as_array().empty()) break;
        inner = &inner->as_array()[0];
      } else {
        if (inner->as_object().empty()) break;
        inner = inner->get("k");
      }
    }
    EXPECT_EQ(depth, 127u);
  }
}

TEST(JsonRead, NumberKinds) {
  struct Case {
    const char* text;
    JsonValue::Kind kind;
  };
  // Whole numbers are UInt, or Int when negative, as long as they fit 64 bits; one step past
  // either end falls back to Float. A fraction or exponent makes a Float even if the value is
  // whole, and -0 is a Float because an integer cannot keep its sign.
  const Case cases[] = {
      {"0", JsonValue::Kind::UInt},
      {"1", JsonValue::Kind::UInt},
      {"18446744073709551615", JsonValue::Kind::UInt},
      {"18446744073709551616", JsonValue::Kind::Float},
      {"-1", JsonValue::Kind::Int},
      {"-9223372036854775808", JsonValue::Kind::Int},
      {"-9223372036854775809", JsonValue::Kind::Float},
      {"-0", JsonValue::Kind::Float},
      {"1.0", JsonValue::Kind::Float},
      {"1e2", JsonValue::Kind::Float},
      {"0e0", JsonValue::Kind::Float},
  };
  for (const auto& c : cases) EXPECT_EQ(read_ok(c.text).kind(), c.kind) << c.text;

  EXPECT_EQ(read_ok("18446744073709551615").as_uint(), std::numeric_limits<uint64_t>::max());
  EXPECT_EQ(read_ok("-9223372036854775808").as_int(), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(read_ok("-42").as_int(), -42);
  EXPECT_EQ(read_ok("18446744073709551616").as_float(), 18446744073709551616.0);
  // -(2^63 + 1) has no double of its own, so the nearest one, -2^63, is read.
  EXPECT_EQ(read_ok("-9223372036854775809").as_float(), -9223372036854775808.0);
  EXPECT_EQ(read_ok("2.5E-3").as_float(), 0.0025);
  EXPECT_EQ(read_ok("1e-310").as_float(), 1e-310);  // subnormal, not flushed
  EXPECT_EQ(read_ok("123456789012345678901234567890").as_float(), 1.2345678901234568e29);
}

TEST(JsonRead, ZerosKeepTheirSign) {
  struct Case {
    const char* text;
    bool negative;
  };
  // A value too small for a double becomes zero and keeps its sign, where one too large is an
  // error. If the digits are all zero the exponent has no effect, so 0e99999999999999999999 is not
  // out of range.
  const Case cases[] = {{"-0", true},
                        {"-0.0", true},
                        {"1e-400", false},
                        {"-1e-400", true},
                        {"0e99999999999999999999", false},
                        {"-0e400", true},
                        {"0.0e-400", false},
                        {"1"
                         "0000000000e-99999999999",
                         false}};
  for (const auto& c : cases) {
    const JsonValue v = read_ok(c.text);
    ASSERT_EQ(v.kind(), JsonValue::Kind::Float) << c.text;
    EXPECT_EQ(v.as_float(), 0.0) << c.text;
    // 0.0 == -0.0 holds, so the check above cannot see the sign.
    EXPECT_EQ(std::signbit(v.as_float()), c.negative) << c.text;
  }
}

TEST(JsonRead, StringEscapes) {
  struct Case {
    std::string text;
    std::string value;
  };
  const Case cases[] = {
      {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
      {R"("\u00e9\u00E9")", "\xC3\xA9\xC3\xA9"},
      {R"("\u20AC")", "\xE2\x82\xAC"},
      {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
      {R"("\uD83D\uDE00x")", "\xF0\x9F\x98\x80x"},
      {R"("\u0000")", "\0"s},
      {"\"\x7F\xC3\xA9\xF0\x9F\x98\x80 '\"", "\x7F\xC3\xA9\xF0\x9F\x98\x80 '"},
  };
  for (const auto& c : cases) {
    const JsonValue v = read_ok(c.text);
    ASSERT_TRUE(v.is_string()) << c.text;
    EXPECT_EQ(v.as_string(), c.value) << c.text;
  }
}

// The string scanner looks at eight bytes at a time: a stop byte at every
// offset inside and across those words must be found.
TEST(JsonRead, StringStopsAtEveryOffset) {
  for (std::size_t i = 0; i < 24; ++i) {
    const std::string pre = std::string(i, 'a');
    // Bytes with the high bit set are ordinary content, and the scanner must not take them for a
    // stop byte.
    const std::string post = std::string(24 - i, '\xC3');
    EXPECT_EQ(read_ok("\"" + pre + "\\n" + "b" + "\"").as_string(), pre + "\nb");
    EXPECT_EQ(read_ok("\"" + pre + "\"").as_string(), pre);

    auto r = JsonValue::parse_strict("\"" + pre + "\x1F" + post + "\"");
    ASSERT_FALSE(r.ok()) << i;
    EXPECT_EQ(r.failure().message, kControl);
    // One for the opening quote, i letters, then the stop byte itself: at i = 7 it is column 9.
    EXPECT_EQ(r.failure().column, i + 2);

    auto eof = JsonValue::parse_strict("\"" + pre + post);
    ASSERT_FALSE(eof.ok()) << i;
    EXPECT_EQ(eof.failure().message, kEofString);
    EXPECT_EQ(eof.failure().column, 25u);
  }
}

TEST(JsonRead, ObjectKeysSortedAndLaterWins) {
  // Seven members, but a occurs twice, so six remain. The escaped key is sorted by its decoded
  // bytes.
  const JsonValue v = read_ok(R"({"b":1,"a":2,"\u00e9":3,"z":4,"A":5,"":6,"a":7})");
  ASSERT_TRUE(v.is_object());
  std::vector<std::string> keys;
  for (const auto& m : v.as_object()) keys.push_back(m.first);
  // Ascending bytes: U+00E9 (C3 A9) sorts after every ASCII key.
  EXPECT_EQ(keys, (std::vector<std::string>{"", "A", "a", "b", "z", "\xC3\xA9"}));
  ASSERT_NE(v.get("a"), nullptr);
  EXPECT_EQ(v.get("a")->as_uint(), 7u);
  EXPECT_EQ(v.get("missing"), nullptr);
  // Looking up a key in an array gives a null pointer, not an error.
  EXPECT_EQ(read_ok("[1]").get("a"), nullptr);

  const JsonValue twice = read_ok(R"({"a":1,"a":{"x":true}})");
  EXPECT_EQ(twice.as_object().size(), 1u);
  EXPECT_EQ(twice.write_compact(), R"({"a":{"x":true}})");
}

TEST(JsonRead, Lenient) {
  EXPECT_TRUE(JsonValue::parse_lenient("plain words").is_null());
  EXPECT_TRUE(JsonValue::parse_lenient("").is_null());
  // A valid start is not enough: with anything left over the whole text is null.
  EXPECT_TRUE(JsonValue::parse_lenient("{} trailing").is_null());
  const JsonValue v = JsonValue::parse_lenient("[1, 2]");
  ASSERT_TRUE(v.is_array());
  ASSERT_EQ(v.as_array().size(), 2u);
  EXPECT_EQ(v.as_array()[0].as_uint(), 1u);
  EXPECT_EQ(v.as_array()[1].as_uint(), 2u);
}

// --- writing ----------------------------------------------------------------

TEST(JsonWrite, NumberForms) {
  struct Case {
    const char* text;
    const char* written;
  };
  // Floats keep a .0 when whole, so that they read back as Float and not as an integer. Plain
  // notation covers powers of ten from -5 to 15, and beyond that an exponent is used, with an
  // explicit plus: 0.00001 stays plain but 0.000001 becomes 1e-6, and 1e15 stays plain but 1e16
  // becomes 1e+16.
  const Case cases[] = {
      {"1", "1"},
      {"0", "0"},
      {"-7", "-7"},
      {"18446744073709551615", "18446744073709551615"},
      {"-9223372036854775808", "-9223372036854775808"},
      {"1.0", "1.0"},
      {"1e2", "100.0"},
      {"1E2", "100.0"},
      {"1.50", "1.5"},
      {"123", "123"},
      {"123.0", "123.0"},
      {"-0", "-0.0"},
      {"-0.0", "-0.0"},
      {"0.0", "0.0"},
      {"1e-400", "0.0"},
      {"-1e-400", "-0.0"},
      {"0.1", "0.1"},
      {"12.5", "12.5"},
      {"-12.5", "-12.5"},
      {"0.001", "0.001"},
      {"0.00001", "0.00001"},
      {"0.000012", "0.000012"},
      {"0.000001", "1e-6"},
      {"1.2345e-7", "1.2345e-7"},
      {"1e15", "1000000000000000.0"},
      {"1234567890123456.5", "1234567890123456.5"},
      {"1e16", "1e+16"},
      {"1.5e300", "1.5e+300"},
      {"1e100", "1e+100"},
      {"100000000000000000000", "1e+20"},
      {"18446744073709551616", "1.8446744073709552e+19"},
      {"-9223372036854775809", "-9.223372036854776e+18"},
      {"5e-324", "5e-324"},
      {"1.7976931348623157e308", "1.7976931348623157e+308"},
      {"0.30000000000000004", "0.30000000000000004"},
      {"3.14159", "3.14159"},
  };
  for (const auto& c : cases) EXPECT_EQ(normal_form(c.text), c.written) << c.text;
}

TEST(JsonWrite, NonFiniteFloatsAreNull) {
  // JSON has no spelling for infinity or NaN. Writing null keeps the text valid, but the value
  // does not come back as a float.
  const double cases[] = {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                          std::numeric_limits<double>::quiet_NaN()};
  for (double d : cases) EXPECT_EQ(JsonValue::number(d).write_compact(), "null");
  JsonArray a;
  a.push_back(JsonValue::number(std::numeric_limits<double>::infinity()));
  a.push_back(JsonValue::number(2.0));
  EXPECT_EQ(JsonValue::array(std::move(a)).write_compact(), "[null,2.0]");
}

TEST(JsonWrite, StringEscapes) {
  struct Case {
    std::string value;
    std::string written;
  };
  const Case cases[] = {
      {"\t\"\\\x1F/\xC3\xA9", R"("\t\"\\\u001f/)"
                              "\xC3\xA9\""},
      {"\b\f\n\r", R"("\b\f\n\r")"},
      {"\0\x01\x0B\x1B"s, R"("\u0000\u0001\u000b\u001b")"},
      {"\x7F\xF0\x9F\x98\x80'<>&", "\"\x7F\xF0\x9F\x98\x80'<>&\""},
      {"", R"("")"},
      {"plain text without escapes, longer than one word", "\"plain text without escapes, longer than one word\""},
  };
  for (const auto& c : cases) EXPECT_EQ(JsonValue::string(c.value).write_compact(), c.written);

  JsonObject o;
  o.set("k\"\n", JsonValue::string("v"));
  EXPECT_EQ(JsonValue::object(std::move(o)).write_compact(), R"({"k\"\n":"v"})");
}

TEST(JsonWrite, CompactNormalForm) {
  struct Case {
    const char* text;
    const char* written;
  };
  // Members are sorted at each level, while array elements keep their order. Escapes that are not
  // needed disappear, since the writer starts from the decoded value.
  const Case cases[] = {
      {" { \"b\" : [ 1 , true , null ] ,\n\t\"a\" : { } }\r\n", R"({"a":{},"b":[1,true,null]})"},
      {"[ ]", "[]"},
      {"{ }", "{}"},
      {R"(["\/", "\u0041"])", R"(["/","A"])"},
      {R"({"z":{"y":1,"x":[{"b":false,"a":"s"}]}})", R"({"z":{"x":[{"a":"s","b":false}],"y":1}})"},
  };
  for (const auto& c : cases) EXPECT_EQ(normal_form(c.text), c.written) << c.text;
}

TEST(JsonWrite, AppendsToExistingText) {
  std::string out = "args=";
  read_ok(R"({"x":[1,2.5]})").write_compact_to(out);
  EXPECT_EQ(out, R"(args={"x":[1,2.5]})");
}

// --- JsonObject --------------------------------------------------------------

TEST(JsonObject, SetFindAndFromUnsorted) {
  JsonObject o;
  o.set("m", JsonValue::uint(1));
  o.set("c", JsonValue::uint(2));
  o.set("x", JsonValue::uint(3));
  o.set("c", JsonValue::uint(4));
  ASSERT_EQ(o.size(), 3u);
  ASSERT_NE(o.find("c"), nullptr);
  EXPECT_EQ(o.find("c")->as_uint(), 4u);
  EXPECT_EQ(o.find("d"), nullptr);
  EXPECT_EQ(JsonValue::object(o).write_compact(), R"({"c":4,"m":1,"x":3})");

  // The order of the vector decides between duplicates, so sorting must not lose it: of b = 1 and
  // b = 3 the later 3 is kept.
  std::vector<JsonMember> members;
  members.emplace_back("b", JsonValue::uint(1));
  members.emplace_back("a", JsonValue::uint(2));
  members.emplace_back("b", JsonValue::uint(3));
  members.emplace_back("a", JsonValue::uint(4));
  members.emplace_back("c", JsonValue::uint(5));
  const JsonObject sorted = JsonObject::from_unsorted(std::move(members));
  EXPECT_EQ(JsonValue::object(sorted).write_compact(), R"({"a":4,"b":3,"c":5})");
}

// The three builders of objects (from_unsorted, the reader, the compact
// text) share one member order; counts past 16 take the other sort.
TEST(JsonObject, FromUnsortedAgreesWithBothReaders) {
  const char* pool[] = {"b", "a", "\xc3\xa9", "z", "ab", "", "B", "a0"};
  uint32_t seed = 12345;
  for (std::size_t n = 0; n <= 40; ++n) {
    std::vector<JsonMember> members;
    std::string text = "{";
    for (std::size_t i = 0; i < n; ++i) {
      seed = seed * 1103515245u + 12345u;
      // The upper bits are used, as the low bits of such a generator repeat quickly. Small objects
      // draw from n + 1 keys and larger ones from the full 8, so above 8 members duplicates are
      // certain.
      const char* key = pool[(seed >> 16) % (n < 6 ? n + 1 : 8)];
#pragma GCC diagnostic push
#ifndef __clang__  // a false alarm of GCC 12 under ASan: it reads alternatives uint()'s variant does not hold
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
      // The value is the position at insertion, so the written text shows which duplicate was
      // kept.
      members.emplace_back(key, JsonValue::uint(i));
#pragma GCC diagnostic pop
      text += (i ? ",\"" : "\"") + std::string(key) + "\":" + std::to_string(i);
    }
    text += "}";
    const std::string written = JsonValue::object(JsonObject::from_unsorted(std::move(members))).write_compact();
    EXPECT_EQ(written, normal_form(text)) << text;
    auto compact = JsonValue::compact_strict(text);
    ASSERT_TRUE(compact.ok()) << text;
    EXPECT_EQ(compact.value(), written) << text;
  }
}

// Integers of both kinds convert; a string gives 0.0 even if its text is a number.
TEST(JsonValue, AsDouble) {
  EXPECT_EQ(read_ok("3").as_double(), 3.0);
  EXPECT_EQ(read_ok("-3").as_double(), -3.0);
  EXPECT_EQ(read_ok("0.5").as_double(), 0.5);
  EXPECT_EQ(read_ok("\"3\"").as_double(), 0.0);
}

// --- round trips ---------------------------------------------------------------

// Read, write, read again: the value is kept and the written form is a fixed
// point of reading and writing.
TEST(JsonRoundTrip, WrittenTextReadsBackEqual) {
  // Covers the limits of the number kinds, both sides of the switch in notation (1e15 and 1e16,
  // -1e-5 and -1e-6) and the deepest nesting accepted. 9007199254740993 is 2^53 + 1, which would
  // change if it passed through a double.
  const std::string docs[] = {
      "null",
      "true",
      "false",
      "0",
      "-1",
      "18446744073709551615",
      "-9223372036854775808",
      "18446744073709551616",
      "-0",
      "0.1",
      "1e-7",
      "123456.789e3",
      "2.2250738585072014e-308",
      "5e-324",
      "1.7976931348623157e308",
      "9007199254740993",
      "0.1e1",
      "1e15",
      "1e16",
      "-1e-5",
      "-1e-6",
      R"("")",
      R"("\u0000\u001f\u007f\"\\\/")",
      R"("\ud83d\ude00 \u00e9 ok")",
      "[]",
      "{}",
      "[[[]],{}]",
      R"([1,-1,1.5,"x",null,true,false,[],{}])",
      R"({"b":{"d":[1,{"f":null,"e":0.5}],"c":"s"},"a":[]})",
      R"({"a":1,"a":2,"b":{"x":1,"x":[3]}})",
      R"({"tool":"search","arguments":{"query":"weather in Paris","limit":10,"filters":{"lang":"fr"}}})",
      nested(127, "[", "]"),
  };
  for (const auto& doc : docs) {
    const JsonValue first = read_ok(doc);
    const std::string text = first.write_compact();
    const JsonValue second = read_ok(text);
    EXPECT_EQ(first, second) << doc;
    EXPECT_EQ(second.write_compact(), text) << doc;
    // Comparing floats with == takes -0.0 and 0.0 as equal, so the sign is checked apart.
    if (first.kind() == JsonValue::Kind::Float) {
      EXPECT_EQ(std::signbit(first.as_float()), std::signbit(second.as_float())) << doc;
    }
  }
}

// Every finite float written reads back as the same bits, on a spread of
// magnitudes across both notations.
TEST(JsonRoundTrip, FloatsKeepTheirBits) {
  // Steps of 7 start among the subnormals and cross both notations: powers 2 and 9 are written
  // plainly, -12 and 16 with an exponent.
  for (int e = -320; e <= 308; e += 7) {
    for (double m : {1.0, 1.2345678901234567, 9.87654321, 5.0, 3.0000000000000004}) {
      const double d = m * std::pow(10.0, e);
      if (!std::isfinite(d)) continue;
      // The neighbour one step nearer to zero often needs the full 17 digits to be told from d.
      for (double x : {d, -d, std::nextafter(d, 0.0)}) {
#pragma GCC diagnostic push
#ifndef __clang__  // a false alarm of GCC 12 under ASan: it reads alternatives number()'s variant does not hold
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
        const JsonValue v = read_ok(JsonValue::number(x).write_compact());
#pragma GCC diagnostic pop
        // A whole value such as 500.0 must keep its fraction in the text, or it would come back as
        // UInt.
        ASSERT_EQ(v.kind(), JsonValue::Kind::Float) << x;
        // Compared exactly, with no tolerance. None of the values is zero, so equality here means
        // the same bits.
        EXPECT_EQ(v.as_float(), x) << JsonValue::number(x).write_compact();
      }
    }
  }
}
