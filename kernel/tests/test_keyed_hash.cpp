/*
 * Checks that keyed_hash repeats itself within a process and changes when a byte of the key does.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "text/keyed_hash.hpp"

namespace {

TEST(KeyedHash, DependsOnEveryByteAndIsStableInAProcess) {
  std::string text = "dedupe-key-0000";
  const uint64_t h = kernel::keyed_hash(text);
  EXPECT_EQ(kernel::keyed_hash(text), h);
  std::set<uint64_t> seen{h};
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::string changed = text;
    changed[i] ^= 1;
    seen.insert(kernel::keyed_hash(changed));
  }
  // Fifteen changed texts plus the original.
  EXPECT_EQ(seen.size(), text.size() + 1);
  EXPECT_NE(kernel::keyed_hash(""), kernel::keyed_hash(std::string_view("\0", 1)));
}

}  // namespace
