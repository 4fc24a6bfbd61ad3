#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "context/compression/compression_strategy.hpp"
#include "context/context_manager.hpp"
#include "context_test_support.hpp"

using namespace kernel;

namespace {

Message text(uint32_t i, uint32_t tokens, std::size_t bytes = 40) {
  return Message::text_message(i % 2 ? Role::Assistant : Role::User, std::to_string(i) + std::string(bytes, 'x'),
                               tokens);
}

Message tool_result(uint32_t i, uint32_t tokens) {
  Message m;
  m.role = Role::Tool;
  // A SharedList and 'c', not a vector and "c": GCC 12 reports a false free
  // (-Wfree-nonheap-object) for the vector moved into a list, and a false
  // overlap (-Wrestrict) for a literal + std::string.
  m.content = SharedList<ContentPart>{ToolResultPart{std::string(300, 'r'), 'c' + std::to_string(i), false}};
  m.token_count = tokens;
  return m;
}

// Every frozen block holds copies of the zone's messages at its place.
::testing::AssertionResult blocks_match(const MessageZone& z) {
  if (z.blocks().size() != z.messages().size() / kMessageBlock)
    return ::testing::AssertionFailure() << z.blocks().size() << " blocks for " << z.messages().size() << " messages";
  for (std::size_t b = 0; b < z.blocks().size(); ++b) {
    const std::vector<Message> want(z.messages().begin() + b * kMessageBlock,
                                    z.messages().begin() + (b + 1) * kMessageBlock);
    auto r = same_messages(z.blocks()[b].items(), want);
    if (!r) return r << " in block " << b;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace

// The snapshot selects exactly what the copying render selects, whether it
// takes blocks whole, breaks one for a message that does not fit or has no
// count, or ends in messages no block covers yet.
TEST(MessageSnapshot, SelectsWhatTheCopyingRenderSelects) {
  struct Case {
    const char* name;
    uint32_t history;
    uint32_t zero_every;  // 0: none
    uint32_t budget;
  };
  const Case cases[] = {
      {"under one block", 63, 0, 1u << 30},
      {"one block exactly", 64, 0, 1u << 30},
      {"blocks and a tail", 200, 0, 1u << 30},
      {"counts of 0 inside blocks", 200, 37, 1u << 30},
      {"budget ends inside a block", 200, 0, 100 * 10 + 50},
      {"nothing of the history fits", 200, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ContextManager ctx(1u << 30);
    ctx.system_zone.push(Message::text_message(Role::System, "system", 5));
    ctx.pinned_zone.push(Message::text_message(Role::User, "task", 0));
    for (uint32_t i = 0; i < c.history; ++i) {
      ctx.history_zone.push(i % 3 ? text(i, (c.zero_every && i % c.zero_every == 0) ? 0 : 10) : tool_result(i, 10));
    }
    ASSERT_TRUE(blocks_match(ctx.history_zone));
    const MessageSnapshot snap = ctx.render_snapshot(c.budget);
    EXPECT_TRUE(same_messages(snap.messages(), copying_render(ctx, c.budget)));
    EXPECT_EQ(snap, copying_render(ctx, c.budget));
  }
}

// Every strategy leaves the blocks matching the messages it changed, and a
// snapshot taken before keeps what it held.
TEST(MessageSnapshot, CompressionRefreezesAndEarlierSnapshotsStay) {
  struct Case {
    const char* name;
    std::shared_ptr<CompressionStrategy> strategy;
  };
  const Case cases[] = {
      {"snip", std::make_shared<SnipCompact>(2000)},
      {"micro", std::make_shared<MicroCompact>()},
      {"collapse", std::make_shared<ContextCollapse>()},
      {"auto", std::make_shared<AutoCompact>()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ContextManager ctx(1u << 30);
    for (uint32_t i = 0; i < 300; ++i) ctx.history_zone.push(i % 2 ? tool_result(i, 50) : text(i, 1000, 4000));
    const MessageSnapshot before = ctx.render_snapshot(ctx.render_budget);
    const std::vector<Message> copied = copying_render(ctx, ctx.render_budget);
    c.strategy->compress(ctx.history_zone, ctx.history_zone.tokens / 2);
    EXPECT_TRUE(blocks_match(ctx.history_zone));
    EXPECT_TRUE(same_messages(before.messages(), copied));
    EXPECT_TRUE(
        same_messages(ctx.render_snapshot(ctx.render_budget).messages(), copying_render(ctx, ctx.render_budget)));
    // The zone grows on from the compressed messages.
    for (uint32_t i = 0; i < 70; ++i) ctx.history_zone.push(text(i, 10));
    EXPECT_TRUE(blocks_match(ctx.history_zone));
    EXPECT_TRUE(
        same_messages(ctx.render_snapshot(ctx.render_budget).messages(), copying_render(ctx, ctx.render_budget)));
  }
}

// A change that fails half-way still leaves blocks that match the messages
// it did change: the zone freezes again on the way out.
TEST(MessageSnapshot, RewriteThatThrowsStillRefreezes) {
  MessageZone zone;
  for (uint32_t i = 0; i < 200; ++i) zone.push(text(i, 10));
  ASSERT_EQ(zone.blocks().size(), 200 / kMessageBlock);
  EXPECT_THROW(zone.rewrite([](std::vector<Message>& messages) {
    messages.erase(messages.begin(), messages.begin() + 10);
    messages[0] = text(999, 1);
    throw std::runtime_error("stop");
  }),
               std::runtime_error);
  ASSERT_EQ(zone.messages().size(), 190u);
  EXPECT_EQ(zone.messages()[0].text(), text(999, 1).text());
  EXPECT_TRUE(blocks_match(zone));
}
