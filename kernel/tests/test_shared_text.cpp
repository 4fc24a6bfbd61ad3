/*
 * Checks a string type that keeps short text inside the object and shares one block among the
 * copies of longer text. The tests move from byte-exact storage around the inline limit, through
 * sharing, assignment and moves, to comparison and hashing by content, and end with threads
 * copying one text at once.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "text/shared_text.hpp"

using kernel::SharedText;

namespace {

TEST(SharedText, KeepsEveryByteAtEachSize) {
  // Around the inline limit, with an embedded NUL and non-ASCII bytes.
  for (std::size_t n : {0u, 1u, 21u, 22u, 23u, 24u, 100u, 5000u}) {
    std::string text;
    // Positions 3, 10, 17 and so on hold NUL; the others climb from 0x41 and leave ASCII at
    // position 63, so just the two longest texts contain such bytes.
    for (std::size_t i = 0; i < n; ++i) text.push_back(static_cast<char>(i % 7 == 3 ? '\0' : 0x41 + i % 190));
    SharedText s(text);
    SCOPED_TRACE(n);
    EXPECT_EQ(s.size(), n);
    EXPECT_EQ(s.empty(), n == 0);
    EXPECT_EQ(s.view(), text);
    EXPECT_EQ(s.str(), text);
    // The byte after the text is NUL even when the text is empty or has NULs inside.
    EXPECT_EQ(s.data()[n], '\0');
    EXPECT_EQ(s.is_inline(), n <= SharedText::kInlineCapacity);
    SharedText copy = s;
    EXPECT_EQ(copy.view(), text);
    EXPECT_EQ(copy == s, true);
  }
}

TEST(SharedText, CopiesShareTheBlockAndAssignmentReplacesOnlyItsOwnText) {
  const std::string long_text(64, 'x');
  SharedText a(long_text);
  SharedText b = a;
  EXPECT_EQ(a.data(), b.data());  // one block, no copy of the bytes
  b = SharedText("short");
  EXPECT_EQ(a.view(), long_text);
  EXPECT_EQ(b.view(), "short");
  SharedText c = a;
  // Assigning to a must detach it alone: c shared its block and still reads the old text.
  a = std::string(40, 'y');
  EXPECT_EQ(c.view(), long_text);
  EXPECT_EQ(a.view(), std::string(40, 'y'));
  SharedText& self = c;
  c = self;
  EXPECT_EQ(c.view(), long_text);
  SharedText moved = std::move(c);
  EXPECT_EQ(moved.view(), long_text);
  EXPECT_TRUE(c.empty());  // NOLINT: a moved-from text is empty
}

TEST(SharedText, ComparesAndHashesByContent) {
  const std::string text(30, 'k');
  SharedText a(text), b{std::string_view(text)};
  // Built separately, the two have different blocks, so the equalities below come from content.
  EXPECT_NE(a.data(), b.data());
  EXPECT_TRUE(a == b);
  EXPECT_TRUE(a == text);
  EXPECT_TRUE(a == std::string_view(text));
  EXPECT_FALSE(a == "k");
  EXPECT_TRUE(SharedText("abc") < SharedText("abd"));
  EXPECT_EQ(std::hash<SharedText>{}(a), std::hash<SharedText>{}(b));
  EXPECT_EQ(std::hash<SharedText>{}(a), kernel::keyed_hash(text));
  std::unordered_set<SharedText> set{a, b, SharedText("k")};
  EXPECT_EQ(set.size(), 2u);
}

TEST(SharedText, CopiesMadeAndDroppedOnSeveralThreadsFreeTheBlockOnce) {
  const SharedText shared(std::string(1000, 'z'));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      std::vector<SharedText> copies;
      for (int i = 0; i < 10000; ++i) {
        copies.push_back(shared);
        // Dropping the copies after each 17 keeps the count rising and falling in all four threads
        // at once.
        if (copies.size() > 16) copies.clear();
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(shared.view(), std::string(1000, 'z'));
}

}  // namespace
