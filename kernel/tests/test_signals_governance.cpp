/*
 * Checks that blocked tools form a set of exact names and that the clock holds whatever was set
 * last.
 */
#include <gtest/gtest.h>

#include "governance/governance.hpp"

using namespace kernel;

TEST(Governance, BlockedToolsHoldEachExactNameOnce) {
  Governance g;
  EXPECT_EQ(g.blocked_tools().size(), 0u);
  g.block_tool("shell");
  g.block_tool("shell");
  g.block_tool("Shell");
  g.block_tool("");
  g.block_tool(std::string(100, 'x'));
  // The repeated "shell" adds nothing, which leaves shell, Shell, the empty name and the long one.
  EXPECT_EQ(g.blocked_tools().size(), 4u);
  EXPECT_TRUE(g.blocked_tools().contains("Shell"));
  EXPECT_TRUE(g.blocked_tools().contains(""));
  EXPECT_FALSE(g.blocked_tools().contains("shell "));
}

TEST(Governance, TimeIsReplacedEvenBackwards) {
  Governance g;
  EXPECT_EQ(g.now_ms(), 0u);
  g.set_time(UINT64_MAX);
  EXPECT_EQ(g.now_ms(), UINT64_MAX);
  g.set_time(5);
  EXPECT_EQ(g.now_ms(), 5u);
}
