/*
 * Checks how a context's message zones add up tokens and how a budgeted render picks from them.
 * Messages pushed into the system, pinned and history zones feed a running sum per zone; the total
 * adds the dashboard's own cost, and pressure is that total over the budget. The render cases walk
 * the same zones in a fixed order, system, pinned, dashboard, history, spending one budget on the
 * way. Token counts therefore drive both halves: a missing count adds 0 to a sum and also keeps a
 * system or history message out of the render.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "context/context_manager.hpp"
#include "context_test_support.hpp"

using namespace kernel;

namespace {

Message text(Role role, std::string content, std::optional<uint32_t> tokens) {
  return Message::text_message(role, std::move(content), tokens);
}

// Text of a dashboard with no field set. The spaces that end the goal_progress and scratchpad
// lines are part of the 130 bytes, so trimming them breaks the comparison.
const std::string kDashboardText =
    "[DASHBOARD]\nrho=0.000 budget=0 errors=0 depth=0 interrupt=false\ngoal_progress: \nplan:\n(none)\n"
    "active_questions: (none)\nscratchpad: ";

struct TotalCase {
  const char* name;
  uint32_t max_tokens;
  std::vector<std::optional<uint32_t>> system, pinned, history;
  // Sums are 32-bit and wrap. The total also holds the 20 tokens that a dashboard with empty text
  // fields costs.
  uint32_t system_sum, history_sum, total;
  double pressure;
};

}  // namespace

// Traces the arithmetic at its edges. 4294967290 + 6 wraps to 0 and the dashboard makes it 20;
// 4294967295 + 20 wraps to 19. Pressure is not capped, so 120 of 100 gives 1.2, and a budget of 0
// gives 0.0 instead of a division by zero.
TEST(ContextTotals, SumsWrapAndPressureDividesByBudget) {
  const TotalCase cases[] = {
      {"new context", 128000, {}, {}, {}, 0, 0, 20, 20.0 / 128000},
      {"budget 0", 0, {500}, {}, {700}, 500, 700, 1220, 0.0},
      {"exactly full", 100, {}, {}, {50, 30}, 0, 80, 100, 1.0},
      {"over budget", 100, {60}, {}, {40}, 60, 40, 120, 1.2},
      {"history wraps to 0", 1000, {}, {}, {4294967295u, 1}, 0, 0, 20, 0.02},
      {"history max plus 0", 1000, {}, {}, {4294967295u, 0}, 0, 4294967295u, 19, 0.019},
      {"total wraps across zones", 1000, {4294967290u}, {}, {6}, 4294967290u, 6, 20, 0.02},
      {"missing counts add 0", 1000, {std::nullopt, 5}, {}, {std::nullopt}, 5, 0, 25, 0.025},
      {"pinned counts 0", 1000, {}, {0, 0}, {}, 0, 0, 20, 0.02},
      {"largest budget", 4294967295u, {}, {}, {4294967275u}, 0, 4294967275u, 4294967295u, 1.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ContextManager ctx(c.max_tokens);
    for (auto t : c.system) ctx.system_zone.push(text(Role::System, "s", t));
    // The 4000-byte text shows that a zone sums the given counts and never estimates one from the
    // length of a message.
    for (auto t : c.pinned) ctx.pinned_zone.push(text(Role::User, std::string(4000, 'p'), t));
    for (auto t : c.history) ctx.history_zone.push(text(Role::User, "h", t));
    EXPECT_EQ(ctx.system_zone.tokens, c.system_sum);
    // Holds because the table gives pinned messages only counts of 0; a row with another pinned
    // count needs its own expected sum.
    EXPECT_EQ(ctx.pinned_zone.tokens, 0u);
    EXPECT_EQ(ctx.history_zone.tokens, c.history_sum);
    EXPECT_EQ(ctx.total_tokens(), c.total);
    EXPECT_DOUBLE_EQ(ctx.pressure(), c.pressure);
  }
}

TEST(ContextTotals, PushAppendsInOrderAndKeepsTheMessage) {
  MessageZone zone;
  zone.push(text(Role::User, "first", 3));
  zone.push(text(Role::Assistant, "second", std::nullopt));
  ASSERT_EQ(zone.messages().size(), 2u);
  EXPECT_EQ(zone.messages()[0].text(), "first");
  EXPECT_EQ(zone.messages()[1].role, Role::Assistant);
  EXPECT_EQ(zone.messages()[1].token_count, std::nullopt);  // stored as given
  EXPECT_EQ(zone.tokens, 3u);
}

// The bytes are summed before the division: 5 + 6 + (3 + 2) + 1 = 17, and 17 / 4 = 4. Dividing
// field by field would give 1 + 1 = 2 and lose the short plan steps. Separators and step numbers
// of the rendered text are not counted.
TEST(ContextTotals, DashboardTextFieldsCountAQuarterOfTheirBytes) {
  ContextManager ctx(1000);
  ctx.dashboard.goal_progress = std::string(5, 'g');
  ctx.dashboard.scratchpad = std::string(6, 's');
  ctx.dashboard.plan = {"abc", "de"};
  ctx.dashboard.active_questions = {"q"};
  EXPECT_EQ(ctx.dashboard.text_field_bytes(), 17u);
  EXPECT_EQ(ctx.total_tokens(), 20u + 4u);  // 17 / 4, remainder dropped
}

TEST(ContextSkills, LaterRecordOfANameWinsAndEmptyListEmpties) {
  ContextManager ctx(1000);
  auto skill = [](const char* name, const char* description) {
    SkillMetadata s;
    s.name = name;
    s.description = description;
    return s;
  };
  ctx.set_available_skills({skill("a", "first"), skill("b", "second"), skill("a", "third")});
  ASSERT_EQ(ctx.available_skills.size(), 2u);
  EXPECT_EQ(ctx.available_skills.at("a").description, "third");
  EXPECT_EQ(ctx.available_skills.at("b").description, "second");
  ctx.set_available_skills({skill("c", "only")});
  EXPECT_EQ(ctx.available_skills.size(), 1u);  // replaced, not merged
  ctx.set_available_skills({});
  EXPECT_TRUE(ctx.available_skills.empty());
}

TEST(ContextRender, DashboardTextIsFixedAnd130Bytes) {
  ContextManager ctx(1000);
  EXPECT_EQ(ctx.dashboard.text(), kDashboardText);
  EXPECT_EQ(kDashboardText.size(), 130u);
  auto out = copying_render(ctx, ctx.render_budget);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].role, Role::System);
  ASSERT_TRUE(out[0].is_text());
  EXPECT_EQ(out[0].text(), kDashboardText);
  // The dashboard message carries no count of its own, although the render charges 32 tokens for
  // it.
  EXPECT_EQ(out[0].token_count, std::nullopt);
  EXPECT_TRUE(out[0].tool_calls.empty());
}

// rho is cut to three decimals, plan steps are numbered from 1 on lines of their own, and
// questions are joined by a comma and a space. Empty lists print "(none)" instead.
TEST(ContextRender, DashboardTemplateFillsEveryField) {
  Dashboard d;
  d.rho = 0.12345;
  d.budget = 7;
  d.errors = 1;
  d.depth = 2;
  d.interrupt = true;
  d.goal_progress = "half";
  d.plan = {"read", "write"};
  d.active_questions = {"why", "how"};
  d.scratchpad = "x";
  EXPECT_EQ(d.text(),
            "[DASHBOARD]\nrho=0.123 budget=7 errors=1 depth=2 interrupt=true\ngoal_progress: half\nplan:\n"
            "  1. read\n  2. write\nactive_questions: why, how\nscratchpad: x");
}

namespace {

struct RenderCase {
  const char* name;
  uint32_t budget;
  std::vector<std::optional<uint32_t>> system, pinned, history;
  // Expected output: "s<i>", "p<i>", "h<i>" name the zone message by index, "D" the dashboard.
  std::vector<std::string> expected;
};

// Zone messages are recognised by their own text, so a test message must not begin with the
// dashboard's heading.
std::string label(const Message& m) {
  return m.text().view().starts_with("[DASHBOARD]") ? std::string("D") : m.text().str();
}

}  // namespace

// In the first case 100 - 50 leaves 50, the 60 is skipped, the 40 leaves 10, the dashboard's 32 no
// longer fits, and the history message takes the last 10. Pinned messages are taken whatever they
// cost, and the remainder stops at 0. With a budget of 92, the dashboard leaves 60, history takes
// 30, skips 50, takes 20 and skips 11.
TEST(ContextRender, ZonesInOrderWithinTheBudget) {
  const RenderCase cases[] = {
      {"system skip and continue", 100, {50, 60, 40}, {}, {10}, {"s0", "s2", "h0"}},
      {"budget 0 keeps only pinned", 0, {5}, {0, 7}, {5}, {"p0", "p1"}},
      {"count equal to remaining is taken", 100, {100}, {}, {1}, {"s0"}},
      {"dashboard at exactly 32 left", 132, {100}, {}, {1}, {"s0", "D"}},
      {"dashboard needs 32", 131, {100}, {}, {}, {"s0"}},
      {"pinned spends the budget, stopping at 0", 100, {}, {60, 500}, {1}, {"p0", "p1"}},
      {"pinned always, dashboard still fits", 100, {}, {40, std::nullopt}, {28, 1}, {"p0", "p1", "D", "h0"}},
      {"zero and missing counts never render", 4294967295u, {0, std::nullopt}, {}, {0, std::nullopt, 3}, {"D", "h2"}},
      {"oldest history that fits", 92, {}, {}, {30, 50, 20, 11}, {"D", "h0", "h2"}},
      {"order system pinned dashboard history", 1000, {1}, {0}, {1}, {"s0", "p0", "D", "h0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ContextManager ctx(c.budget);
    // Chars, not one-letter literals, before the std::string: GCC 12 reports a false overlap (-Wrestrict).
    for (std::size_t i = 0; i < c.system.size(); ++i)
      ctx.system_zone.push(text(Role::System, 's' + std::to_string(i), c.system[i]));
    for (std::size_t i = 0; i < c.pinned.size(); ++i)
      ctx.pinned_zone.push(text(Role::User, 'p' + std::to_string(i), c.pinned[i]));
    for (std::size_t i = 0; i < c.history.size(); ++i)
      ctx.history_zone.push(text(Role::User, 'h' + std::to_string(i), c.history[i]));
    auto out = copying_render(ctx, c.budget);
    std::vector<std::string> got;
    for (const auto& m : out) got.push_back(label(m));
    EXPECT_EQ(got, c.expected);
  }
}

TEST(ContextRender, CopiesAndLeavesTheContextAsItWas) {
  ContextManager ctx(1000);
  Message tool;
  tool.role = Role::Tool;
  tool.content = std::vector<ContentPart>{ToolResultPart{"out", "c1", true}};
  tool.token_count = 9;
  ctx.history_zone.push(tool);
  ctx.system_zone.push(text(Role::System, "sys", 4));
  // Rendering twice shows that a render uses up nothing in the context. The tool message was
  // pushed first but comes out at index 2, after the system message and the dashboard.
  auto first = copying_render(ctx, ctx.render_budget);
  auto second = copying_render(ctx, ctx.render_budget);
  EXPECT_TRUE(same_messages(first, second));
  ASSERT_EQ(first.size(), 3u);
  EXPECT_TRUE(same_message(first[2], tool));  // the whole message, parts and count included
  // Changing the rendered copy must not reach the zone, whose stored count and sum are checked
  // next.
  first[2].token_count = 1;
  EXPECT_EQ(ctx.history_zone.messages()[0].token_count, 9u);
  EXPECT_EQ(ctx.history_zone.tokens, 9u);
  EXPECT_EQ(ctx.system_zone.tokens, 4u);
}
