// The generated property tables against the host interpreter's unicodedata,
// on every code point.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "text/unicode.hpp"

namespace {

constexpr char32_t kMaxCp = 0x10FFFF;

struct Reference {
  std::map<std::string, std::string> lines;  // first word -> rest of the line
  std::vector<std::string> fails;
  // Stays -1 when popen fails, so the tests' check for status 0 also catches a script that could
  // not be started.
  int status = -1;
};

// Runs the reference script once for the whole suite.
const Reference& reference() {
  // A function-local static is initialised on first use and then shared, so both tests read the
  // same parsed output and neither depends on the other having run first.
  static const Reference ref = [] {
    Reference r;
    // Single quotes keep paths with spaces as one shell word each.
    std::string cmd = std::string("'") + KERNEL_PYTHON + "' '" + KERNEL_SOURCE_DIR +
                      "/kernel/tests/unicode_reference.py' /usr/share/unicode";
    FILE* pipe = popen(cmd.c_str(), "r");
    if (!pipe) return r;
    std::string out;
    char buf[1 << 16];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    // The output is read to its end before pclose, which waits for the child; waiting first could
    // hang on a full pipe. A result of 0 means a normal exit with code 0.
    r.status = pclose(pipe);
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
      // With no space in the line, sp is npos: the whole line becomes the key and the rest is
      // empty.
      auto sp = line.find(' ');
      std::string key = line.substr(0, sp);
      std::string rest = sp == std::string::npos ? "" : line.substr(sp + 1);
      // Failure lines share one key, so they go into a vector; in the map each would overwrite the
      // one before.
      if (key == "fail")
        r.fails.push_back(rest);
      else
        r.lines[key] = rest;
    }
    return r;
  }();
  return ref;
}

// "first-last first-last ..." (hex) to one flag per code point.
std::vector<bool> flags_from_ranges(const std::string& text) {
  std::vector<bool> flags(kMaxCp + 1, false);
  std::istringstream in(text);
  std::string span;
  while (in >> span) {
    // A span without a dash also works: npos + 1 wraps to 0, so both substrings are the whole
    // span. "41" gives first = last = 0x41, while "41-43" sets 0x41, 0x42 and 0x43.
    auto dash = span.find('-');
    unsigned long first = std::stoul(span.substr(0, dash), nullptr, 16);
    unsigned long last = std::stoul(span.substr(dash + 1), nullptr, 16);
    // Both ends are inclusive, and the second condition keeps a range that runs too far from
    // writing past the vector.
    for (unsigned long cp = first; cp <= last && cp <= kMaxCp; ++cp) flags[cp] = true;
  }
  return flags;
}

TEST(Unicode, ReferenceIsUnicode15AndConsistent) {
  const Reference& ref = reference();
  ASSERT_EQ(ref.status, 0) << "reference script failed to run";
  ASSERT_TRUE(ref.lines.count("version"));
  EXPECT_EQ(ref.lines.at("version"), "15.0.0");
  for (const auto& f : ref.fails) ADD_FAILURE() << f;
}

TEST(Unicode, PropertiesMatchInterpreterOnEveryCodePoint) {
  const Reference& ref = reference();
  ASSERT_EQ(ref.status, 0) << "reference script failed to run";
  const std::pair<const char*, bool (*)(char32_t)> properties[] = {
      {"printable", kernel::unicode::is_printable},
      {"grapheme_extend", kernel::unicode::is_grapheme_extend},
      {"white_space", kernel::unicode::is_white_space},
  };
  for (const auto& [name, fn] : properties) {
    SCOPED_TRACE(name);
    // Must come before at(), which throws on a missing key; ASSERT ends the test with a readable
    // failure instead.
    ASSERT_TRUE(ref.lines.count(name));
    std::vector<bool> expected = flags_from_ranges(ref.lines.at(name));
    int mismatches = 0;
    for (char32_t cp = 0; cp <= kMaxCp; ++cp) {
      // The counter is only reached on a mismatch. The first ten are reported one by one and later
      // ones just counted, so a badly wrong table does not flood the log but still fails the final
      // check.
      if (fn(cp) != expected[cp] && ++mismatches <= 10)
        ADD_FAILURE() << "U+" << std::hex << uint32_t(cp) << ": expected " << expected[cp];
    }
    EXPECT_EQ(mismatches, 0);
    // Past the last code point there are no characters.
    EXPECT_FALSE(fn(kMaxCp + 1));
    EXPECT_FALSE(fn(0xFFFFFFFF));
  }
}

}  // namespace
