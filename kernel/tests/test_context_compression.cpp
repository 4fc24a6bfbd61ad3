/*
 * Pins down how context compression changes messages and token sums. The first tests call each
 * strategy directly on a zone built from a list of messages; the last two go through
 * ContextManager::compress_at_level, which picks the strategy and its target. Throughout, two
 * numbers are checked apart: the count on each message and the running sum of its zone, which can
 * differ after compression because a count that rises isn't added to the sum.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "context/compression/compression_level.hpp"
#include "context/compression/compression_strategy.hpp"
#include "context/context_manager.hpp"
#include "context_test_support.hpp"

using namespace kernel;

namespace {

// A count of nullopt builds a message without one, which differs from a count of 0 when
// token_count is compared.
Message text(std::string content, std::optional<uint32_t> tokens, Role role = Role::User) {
  return Message::text_message(role, std::move(content), tokens);
}

// The role is Tool unless a test overwrites it afterwards.
Message parts(std::vector<ContentPart> ps, std::optional<uint32_t> tokens) {
  Message m;
  m.role = Role::Tool;
  m.content = std::move(ps);
  m.token_count = tokens;
  return m;
}

// Goes through push, so that the zone's running token sum is built along with its messages.
MessageZone zone_of(std::vector<Message> messages) {
  MessageZone z;
  for (auto& m : messages) z.push(std::move(m));
  return z;
}

}  // namespace

// A pressure equal to a threshold still belongs to the level below it: 0.8 is SnipCompact and
// 0.8000001 is MicroCompact. NaN exceeds no threshold, so it maps to None.
TEST(CompressionLevel, StrictThresholds) {
  struct Case {
    double pressure;
    CompressionLevel level;
  };
  const Case cases[] = {
      {0.0, CompressionLevel::None},
      {0.7, CompressionLevel::None},
      {0.7000001, CompressionLevel::SnipCompact},
      {0.8, CompressionLevel::SnipCompact},
      {0.8000001, CompressionLevel::MicroCompact},
      {0.9, CompressionLevel::MicroCompact},
      {0.9000001, CompressionLevel::ContextCollapse},
      {0.95, CompressionLevel::ContextCollapse},
      {0.9500001, CompressionLevel::AutoCompact},
      {1e12, CompressionLevel::AutoCompact},
      {std::nan(""), CompressionLevel::None},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CompressionLevel::for_pressure(c.pressure), c.level) << c.pressure;
  }
  const std::pair<CompressionLevel, std::string_view> names[] = {
      {CompressionLevel::None, "none"},
      {CompressionLevel::SnipCompact, "snip_compact"},
      {CompressionLevel::MicroCompact, "micro_compact"},
      {CompressionLevel::ContextCollapse, "context_collapse"},
      {CompressionLevel::AutoCompact, "auto_compact"},
  };
  for (const auto& [level, name] : names) EXPECT_EQ(level.name(), name);
  // Fixes the numeric order of the levels, with AutoCompact at 4.
  EXPECT_EQ(static_cast<int>(CompressionLevel::Value(CompressionLevel::AutoCompact)), 4);
}

// A text over 2000 bytes is cut there, or earlier at a character boundary, and gets a 15-byte
// marker. Its count is scaled by new size over old size and truncated.
TEST(SnipCompact, CutsLongTextsAndRescalesTheirCounts) {
  struct Case {
    const char* name;
    std::string content;
    std::optional<uint32_t> count;
    std::size_t new_bytes;  // 0: unchanged
    std::optional<uint32_t> new_count;
  };
  const std::string e_acute = "\xC3\xA9";
  const std::string euro = "\xE2\x82\xAC";
  // A text of 2001 to 2014 bytes grows, since 2000 + 15 is more than it had. For 2001 bytes the
  // ratio 2015/2001 is rounded before it is multiplied, so the count ends at 2014 and not 2015.
  // The two-byte character starts at byte 1999, so that cut keeps 1999 bytes and the ratio is
  // 2014/2005; the euro sign starts at 1998 and gives 2013/2004.
  const Case cases[] = {
      {"4000 ascii bytes", std::string(4000, 'a'), 1000, 2015, 503},  // 1000 * 2015/4000 = 503.75
      {"2010 bytes grow", std::string(2010, 'a'), 2010, 2015, 2015},
      {"ratio formed first", std::string(2001, 'a'), 2001, 2015, 2014},
      {"exactly 2000 bytes stay", std::string(2000, 'a'), 77, 0, 77},
      {"two-byte char across the cut", std::string(1999, 'a') + e_acute + "tail", 100, 1999 + 15,
       static_cast<uint32_t>(100 * (2014.0 / 2005.0))},
      {"three-byte char across the cut", std::string(1998, 'a') + euro + "xyz", 50, 1998 + 15,
       static_cast<uint32_t>(50 * (2013.0 / 2004.0))},
      {"no count gains one", std::string(3000, 'a'), std::nullopt, 2015, 0},
      {"count clamps at the top", std::string(2001, 'a'), 4294967295u, 2015, 4294967295u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MessageZone zone = zone_of({text(c.content, c.count, Role::Assistant)});
    // Taken before compressing, as the strategy changes the zone in place.
    const uint32_t before = zone.tokens;
    SnipCompact(2000).compress(zone, 0);
    const Message& m = zone.messages()[0];
    EXPECT_EQ(m.role, Role::Assistant);
    if (c.new_bytes == 0) {
      EXPECT_EQ(m.text(), c.content);
    } else {
      ASSERT_EQ(m.text().size(), c.new_bytes);
      // The last 15 bytes are the marker; what comes before must be an unchanged prefix of the
      // input.
      EXPECT_EQ(m.text(), c.content.substr(0, c.new_bytes - 15) + "... [truncated]");
    }
    EXPECT_EQ(m.token_count, c.new_count);
    // A missing count is treated as 0. When the count grows from 2010 to 2015 the saving is 0 and
    // the zone's sum stays at 2010, below the message's own count.
    const uint32_t old = c.count.value_or(0);
    const uint32_t saved = old > m.tokens() ? old - m.tokens() : 0;
    EXPECT_EQ(zone.tokens, before - saved);
  }
}

TEST(SnipCompact, SumsSavingsOverTheZoneAndSkipsParts) {
  // The sum starts at 1000 + 300 + 2010 + 400 = 3710 and ends at 2913. The third message's count
  // rises by 5, which the sum doesn't show.
  MessageZone zone = zone_of({
      text(std::string(4000, 'a'), 1000),              // saves 497
      parts({TextPart{std::string(5000, 'b')}}, 300),  // parts: untouched
      text(std::string(2010, 'c'), 2010),              // saves 0
      text(std::string(8000, 'd'), 400),               // 400 * 2015/8000 = 100.75: saves 300
  });
  EXPECT_EQ(zone.tokens, 3710u);
  SnipCompact(2000).compress(zone, 0);
  EXPECT_EQ(zone.tokens, 3710u - 497 - 300);
  EXPECT_EQ(std::get<TextPart>(zone.messages()[1].parts()[0]).text.size(), 5000u);
  // A running sum below the savings stops at 0.
  MessageZone low = zone_of({text(std::string(4000, 'a'), 1000)});
  // Forces the sum out of step with the counts: the saving of 497 exceeds 100, and a plain
  // unsigned subtraction would wrap around.
  low.tokens = 100;
  SnipCompact(2000).compress(low, 0);
  EXPECT_EQ(low.tokens, 0u);
}

TEST(MicroCompact, ReplacesToolResultMessagesByANoteCounting5) {
  ToolCall call{"id1", "search", JsonValue::null()};
  // Mixes text with two tool results, so the note must name the first result's id, c2, and not c3.
  Message with_calls =
      parts({TextPart{"look"}, ToolResultPart{"big output", "c2", false}, ToolResultPart{"other", "c3", true}}, 800);
  with_calls.role = Role::Assistant;
  with_calls.tool_calls = {call};
  MessageZone zone = zone_of({
      parts({ToolResultPart{"x", "small", false}}, 3),  // rises to 5, saves 0
      with_calls,                                       // saves 795
      text("plain", 50),                                // text: untouched
      parts({TextPart{"t"}, ImagePart{}}, 40),          // no tool result: untouched
      parts({ToolResultPart{"y", "", false}}, std::nullopt),
  });
  EXPECT_EQ(zone.tokens, 893u);
  MicroCompact().compress(zone, 0);
  // 3 + 800 + 50 + 40 + 0 = 893 falls to 98. The counts themselves now add up to 105, because the
  // rises from 3 to 5 and from none to 5 aren't added to the sum.
  EXPECT_EQ(zone.tokens, 893u - 795);
  EXPECT_EQ(zone.messages()[0].text(), "[tool result cached: small]");
  EXPECT_EQ(zone.messages()[0].token_count, 5u);
  EXPECT_EQ(zone.messages()[1].text(), "[tool result cached: c2]");
  EXPECT_EQ(zone.messages()[1].role, Role::Assistant);
  // Role and tool calls survive the replacement; only content and count change.
  EXPECT_TRUE(same_message(zone.messages()[1], Message{Role::Assistant, "[tool result cached: c2]", 5, {call}}));
  EXPECT_EQ(zone.messages()[2].text(), "plain");
  EXPECT_FALSE(zone.messages()[3].is_text());
  EXPECT_EQ(zone.messages()[3].token_count, 40u);
  EXPECT_EQ(zone.messages()[4].text(), "[tool result cached: ]");
  EXPECT_EQ(zone.messages()[4].token_count, 5u);
}

// The test is repeated before each drop and is strict. With counts 10, 0, 5 and target 4 the sum
// goes 15, 5, 5, 0, so the zero-count message goes too; with target 5 it stops after the first
// drop.
TEST(ContextCollapse, DropsOldestWhileTheSumExceedsTheTarget) {
  struct Case {
    const char* name;
    std::vector<std::optional<uint32_t>> counts;
    uint32_t target;
    std::optional<uint32_t> forced_sum;
    std::size_t dropped;
    uint32_t sum_after;
  };
  const Case cases[] = {
      {"500 400 target 460", {500, 400}, 460, std::nullopt, 1, 400},
      {"already at target", {300, 160}, 460, std::nullopt, 0, 460},
      {"zero count dropped while test holds", {10, 0, 5}, 4, std::nullopt, 3, 0},
      {"zero count kept once test fails", {10, 0, 5}, 5, std::nullopt, 1, 5},
      {"missing counts count 0", {std::nullopt, 7}, 0, std::nullopt, 2, 0},
      {"sum below the counts stops at 0", {5, 5}, 0, 3, 1, 0},
      {"empty zone", {}, 0, std::nullopt, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Message> ms;
    // A char, not a one-letter literal, before the std::string: GCC 12 reports a false overlap (-Wrestrict).
    for (std::size_t i = 0; i < c.counts.size(); ++i) ms.push_back(text('m' + std::to_string(i), c.counts[i]));
    // ms is copied and not moved, because the survivors are compared with it below.
    MessageZone zone = zone_of(ms);
    // Overwrites the sum to 3 while the counts add up to 10: dropping the first 5 stops at 0,
    // which meets the target, so the second message stays.
    if (c.forced_sum) zone.tokens = *c.forced_sum;
    ContextCollapse().compress(zone, c.target);
    ASSERT_EQ(zone.messages().size(), c.counts.size() - c.dropped);
    // Drops come off the front, so survivor i is the original message i + dropped, unchanged and
    // in order.
    for (std::size_t i = 0; i < zone.messages().size(); ++i)
      EXPECT_TRUE(same_message(zone.messages()[i], ms[i + c.dropped]));
    EXPECT_EQ(zone.tokens, c.sum_after);
  }
}

// The note's count of 10 becomes the zone's sum whatever it was before, even where the counts
// together exceed 32 bits.
TEST(AutoCompact, ReplacesTheZoneByOneNoteCounting10) {
  struct Case {
    std::vector<uint32_t> counts;
    const char* note;
  };
  const Case cases[] = {
      {{3, 2, 2}, "[3 messages compressed]"},  // the sum rises from 7 to 10
      {{960}, "[1 messages compressed]"},
      {{4294967295u, 7, 0, 0}, "[4 messages compressed]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    std::vector<Message> ms;
    // Tool results go in, yet the note must come out as a plain user text.
    for (auto t : c.counts) ms.push_back(parts({ToolResultPart{"o", "id", false}}, t));
    MessageZone zone = zone_of(ms);
    AutoCompact().compress(zone, 0);
    ASSERT_EQ(zone.messages().size(), 1u);
    EXPECT_TRUE(same_message(zone.messages()[0], Message::text_message(Role::User, c.note, 10)));
    EXPECT_EQ(zone.tokens, 10u);
  }
  // An empty zone gets no note, and even a sum that doesn't fit it, 3 here, is left alone.
  MessageZone empty;
  empty.tokens = 3;
  AutoCompact().compress(empty, 0);
  EXPECT_TRUE(empty.messages().empty());
  EXPECT_EQ(empty.tokens, 3u);
}

// The target is half of the total over all zones plus a fixed 20, but the drops are taken from
// history alone. A large system zone therefore raises the target and can spare history altogether.
TEST(CompressAtLevel, HalvesTheWholeTotalAndChangesOnlyHistory) {
  struct Case {
    const char* name;
    uint32_t system;  // one system message of this count (0: none)
    std::vector<uint32_t> history;
    std::size_t kept;
  };
  const Case cases[] = {
      // total 620, target 310: 600 > 310 drops 300, then 300 <= 310.
      {"history only", 0, {300, 200, 100}, 2},
      // total 1200 (the 20 and the system zone included), target 600: nothing to drop.
      {"target counts every zone and the 20", 580, {300, 200, 100}, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ContextManager ctx(1000);
    if (c.system) ctx.system_zone.push(text("sys", c.system, Role::System));
    // Counts 0, so the pinned message doesn't shift the totals worked out above.
    ctx.pinned_zone.push(text("task", 0));
    for (auto t : c.history) ctx.history_zone.push(text("h", t));
    ctx.compress_at_level(CompressionLevel::ContextCollapse);
    EXPECT_EQ(ctx.history_zone.messages().size(), c.kept);
    EXPECT_EQ(ctx.system_zone.tokens, c.system);
    EXPECT_EQ(ctx.system_zone.messages().size(), c.system ? 1u : 0u);
    EXPECT_EQ(ctx.pinned_zone.messages().size(), 1u);
  }
}

TEST(CompressAtLevel, EachLevelRunsItsOwnStrategyAlone) {
  // Each block needs a fresh context, since compression works in place. Both history messages are
  // bait: the long text suits SnipCompact and the tool result suits MicroCompact, so a level that
  // ran a second strategy would change the other one.
  auto make = [] {
    ContextManager ctx(100000);
    ctx.system_zone.push(text(std::string(3000, 's'), 700, Role::System));
    ctx.history_zone.push(text(std::string(4000, 'a'), 1000));
    ctx.history_zone.push(parts({ToolResultPart{"out", "c9", false}}, 50));
    return ctx;
  };
  {
    ContextManager ctx = make();
    ctx.compress_at_level(CompressionLevel::SnipCompact);
    EXPECT_EQ(ctx.history_zone.messages()[0].text().size(), 2015u);
    EXPECT_FALSE(ctx.history_zone.messages()[1].is_text());
    EXPECT_EQ(ctx.system_zone.messages()[0].text().size(), 3000u);  // only history is compressed
    // 1000 * 2015/4000 truncates to 503; the tool result keeps its 50.
    EXPECT_EQ(ctx.history_zone.tokens, 503u + 50);
  }
  {
    ContextManager ctx = make();
    ctx.compress_at_level(CompressionLevel::MicroCompact);
    EXPECT_EQ(ctx.history_zone.messages()[0].text().size(), 4000u);
    EXPECT_EQ(ctx.history_zone.messages()[1].text(), "[tool result cached: c9]");
    // The long text keeps 1000 and the tool result falls from 50 to 5.
    EXPECT_EQ(ctx.history_zone.tokens, 1005u);
  }
  {
    ContextManager ctx = make();
    ctx.compress_at_level(CompressionLevel::AutoCompact);
    ASSERT_EQ(ctx.history_zone.messages().size(), 1u);
    EXPECT_EQ(ctx.history_zone.messages()[0].text(), "[2 messages compressed]");
    // System 700, the note's 10 and the fixed 20; the system zone isn't compressed.
    EXPECT_EQ(ctx.total_tokens(), 700u + 10 + 20);
  }
  {
    ContextManager ctx = make();
    ctx.compress_at_level(CompressionLevel::None);  // no strategy for none
    EXPECT_EQ(ctx.history_zone.messages().size(), 2u);
    // 700 + 1000 + 50 + 20, the total before any compression.
    EXPECT_EQ(ctx.total_tokens(), 1770u);
  }
}
