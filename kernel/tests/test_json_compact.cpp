// compact_strict writes the text as it reads it; it must give exactly what
// parse_strict followed by write_compact gives: the same text, or the same
// refusal at the same place.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "json/json.hpp"

using namespace kernel;

namespace {

// Compares both roads on one text; returns the compact text (or "" when refused).
std::string same_as_tree(const std::string& text) {
  auto tree = JsonValue::parse_strict(text);
  auto compact = JsonValue::compact_strict(text);
  EXPECT_EQ(tree.ok(), compact.ok()) << testing::PrintToString(text);
  // When the two disagree, no single accessor is right for both results, so the comparison stops
  // at the failure already recorded.
  if (tree.ok() != compact.ok()) return "";
  if (!tree.ok()) {
    const JsonError& a = tree.failure();
    const JsonError& b = compact.failure();
    EXPECT_EQ(a.to_string(), b.to_string()) << testing::PrintToString(text);
    // The lenient road has no way to report a refusal; it answers with the text null, so a refused
    // text and a real null look alike there.
    EXPECT_EQ(JsonValue::compact_lenient(text), "null");
    return "";
  }
  const std::string written = tree.value().write_compact();
  EXPECT_EQ(compact.value(), written) << testing::PrintToString(text);
  EXPECT_EQ(JsonValue::compact_lenient(text), written);
  return compact.value();
}

}  // namespace

// Members come out sorted by key at every depth, and a repeated key keeps its last value:
// {"a":1,"b":2,"a":3} becomes {"a":3,"b":2}. Array elements stay in the order read.
TEST(JsonCompact, ObjectsInKeyOrderLastOfEqualKeysKept) {
  struct Case {
    std::string text;
    std::string written;
  };
  // In the case with escapes the keys decode to first bytes 0x22, 0x5C, 0x61 and 0xC3, which is
  // the order expected. Sorted as written, the escaped keys would all start with a backslash
  // (0x5C) and the quote would lose its first place.
  const std::vector<Case> cases = {
      {R"({"b":1,"a":2})", R"({"a":2,"b":1})"},
      {R"({"a":1,"b":2,"a":3})", R"({"a":3,"b":2})"},
      {R"({"a":1,"a":2,"a":3})", R"({"a":3})"},
      {R"({"x":{"z":1,"y":[{"d":1,"c":2}]},"w":0})", R"({"w":0,"x":{"y":[{"c":2,"d":1}],"z":1}})"},
      // Ordered by the decoded bytes, not by the escapes as written.
      {R"({"a":1,"\u0022":2,"\\":3,"\u00e9":4,"é0":5})", R"({"\"":2,"\\":3,"a":1,"é":4,"é0":5})"},
      {R"({"ab":1,"a":2,"":3})", R"({"":3,"a":2,"ab":1})"},
      {"{ \"k\" : [ 1 , {} , [] ] , \"j\" : { } }", R"({"j":{},"k":[1,{},[]]})"},
  };
  for (const Case& c : cases) EXPECT_EQ(same_as_tree(c.text), c.written) << c.text;

  // More members than the small-object sort takes, repeated keys among them.
  std::string big = "{";
  // The body sees i from 39 down to 0, so k0 to k14 occur twice and k15 to k24 once. The later k3
  // comes from i = 3 and the earlier from i = 28, so keeping the last leaves each key with its own
  // number as value. At i = 0 the brace closes the object in place of a comma.
  for (int i = 40; i-- > 0;) big += "\"k" + std::to_string(i % 25) + "\":" + std::to_string(i) + (i ? "," : "}");
  const std::string w = same_as_tree(big);
  EXPECT_EQ(w.substr(0, 17), R"({"k0":0,"k1":1,"k)");
  // Keys sort as bytes, not as numbers: k10 to k24 come before k3, which makes k9 the last member.
  EXPECT_NE(w.find(R"("k9":9})"), std::string::npos);
}

TEST(JsonCompact, NumbersAndStringsWrittenAsTheWriterDoes) {
  // Short decimals are taken as written (less trailing zeros); the rest go
  // through the double: both must agree with the writer.
  const std::vector<std::string> texts = {
      "0.5",
      "-0.0",
      "0.000",
      "12.340",
      "12.000",
      "-3.25",
      "0.00001",
      "0.000001",
      "0.0000012",
      "0.00012300",
      "123456789012345.5",
      "12345678901234.5",
      "1234567890123456.0",
      "0.123456789012345",
      "0.1234567890123456",
      "9007199254740993.0",
      "1e5",
      "1E+2",
      "-1.5e-7",
      "2.5e300",
      "1e-400",
      "-0",
      "0",
      "-12",
      "18446744073709551615",
      "18446744073709551616",
      "-9223372036854775808",
      "-9223372036854775809",
      "100000000000000000000000.0",
      "0.30000000000000004",
      R"("plain")",
      R"("a\/b\u0041\n\t\"\\\u0001\ud83d\ude00")",
      "\"caf\xC3\xA9\"",
      "true",
      "false",
      "null",
      "[]",
      "{}",
      "[[[[]]]]",
  };
  for (const std::string& t : texts) same_as_tree(t);
  // Inside an array a number ends at a comma or a bracket instead of at the end of the text, so
  // the same values are read again with both kinds of ending.
  for (const std::string& t : texts) same_as_tree("[" + t + "," + t + "]");
  // Trailing zeros go, but one digit stays after the point (0.000 gives 0.0), the sign of -0.0 is
  // kept, and an exponent form is written as a float.
  EXPECT_EQ(same_as_tree("[12.340,0.000,-0.0,1e5]"), "[12.34,0.0,-0.0,100000.0]");
}

TEST(JsonCompact, RefusalsAtTheSamePlace) {
  // In the last text the key holds a backslash and an n, not a newline, so only the two real
  // newlines may move the reported line.
  const std::vector<std::string> texts = {
      "",
      "[",
      "{",
      "{\"a\"",
      "{\"a\":",
      "{\"a\":1",
      "{\"a\":1,",
      "[1,]",
      "{\"a\":1,}",
      "{1:2}",
      "[1 2]",
      "{\"a\" 1}",
      "\"abc",
      "\"a\\x\"",
      "\"\\ud800\"",
      "\"\\udc00\"",
      "\"\\u12\"",
      "\"a\x01\"",
      "01",
      "1.",
      "1e",
      "-",
      "1e400",
      "tru",
      "nul",
      "[1]x",
      "{\"b\":1,\"a\":[1,}",
      std::string(128, '['),
      "{\"k\\n\":1,\"a\":\n  [1,\n  2,]}",
  };
  for (const std::string& t : texts) {
    // same_as_tree is also content when both roads accept a text, so the refusal itself has to be
    // checked here.
    EXPECT_FALSE(JsonValue::compact_strict(t).ok()) << testing::PrintToString(t);
    same_as_tree(t);
  }
}

TEST(JsonCompact, FuzzCorpus) {
  const std::filesystem::path dir = std::filesystem::path(KERNEL_SOURCE_DIR) / "kernel/fuzz/corpus/fuzz_json";
  int seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    // Binary mode hands over the bytes unchanged, which matters because refusals are compared by
    // position.
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    same_as_tree(ss.str());
    ++seen;
  }
  // An empty directory would otherwise pass without a single comparison.
  EXPECT_GT(seen, 0);
}

// --- SharedJson: a document kept as its compact text --------------------------

#include "json/shared_json.hpp"

TEST(SharedJson, KeepsTheCompactTextAndReadsTheValueBack) {
  auto r = SharedJson::parse_strict(" { \"b\" : [1, 2.50], \"a\" : null } ");
  ASSERT_TRUE(r.ok());
  const SharedJson doc = r.value();
  EXPECT_FALSE(doc.is_null());
  EXPECT_EQ(doc.text().view(), R"({"a":null,"b":[1,2.5]})");
  EXPECT_EQ(doc.write_compact(), R"({"a":null,"b":[1,2.5]})");
  const JsonValue v = doc.value();
  ASSERT_TRUE(v.is_object());
  EXPECT_EQ(v.get("b")->as_array()[1].as_float(), 2.5);
  EXPECT_TRUE(doc == v);
  EXPECT_TRUE(doc.value().is_object());
  EXPECT_EQ(doc.value(), v);
  EXPECT_TRUE(doc == SharedJson(v));
  EXPECT_FALSE(doc == SharedJson(JsonValue::uint(1)));
  // A copy of a text longer than the inline room shares its block.
  const SharedJson longer = SharedJson::parse_strict(R"({"query": "quarterly revenue by region"})").value();
  const SharedJson copy = longer;
  // Comparing the pointers rather than the characters is what shows that no second buffer was
  // made.
  EXPECT_EQ(copy.text().data(), longer.text().data());
}

TEST(SharedJson, NullRefusalsAndLenientReading) {
  for (const char* text : {"null", "  null "}) {
    auto r = SharedJson::parse_strict(text);
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(r.value().is_null());
    EXPECT_EQ(r.value().text().view(), "null");
  }
  EXPECT_TRUE(SharedJson().is_null());
  EXPECT_TRUE(SharedJson().value().is_null());
  EXPECT_TRUE(SharedJson(JsonValue()).is_null());

  auto bad = SharedJson::parse_strict("{\"a\":\n [1,]}");
  ASSERT_FALSE(bad.ok());
  // Line and column refer to the text as given, with its newline and spaces, although the document
  // would have been kept in compact form.
  EXPECT_EQ(bad.failure().to_string(), JsonValue::parse_strict("{\"a\":\n [1,]}").failure().to_string());
  EXPECT_TRUE(SharedJson::parse_lenient("{not json").is_null());
  EXPECT_EQ(SharedJson::parse_lenient("[3, 1]").write_compact(), "[3,1]");
}
