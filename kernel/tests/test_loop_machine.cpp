/*
 * Drives LoopStateMachine by hand, one input at a time, and checks the returned actions and the
 * state left behind. A reply with tool calls leads to execute_tools, the results lead back to
 * call_llm, and a reply without calls ends the run. Turns are counted, limits checked and history
 * compressed when a batch of results arrives. A limit met there only sets pending_termination,
 * which withholds the tools and ends the run on the next reply. Many tests skip start, because the
 * machine takes inputs in any state.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "agent_loop/loop_state_machine.hpp"

using namespace kernel;

namespace {

// max_tokens is what the context pressure is measured against, while max_total bounds the tokens
// spent over the whole run; the two work independently.
LoopPolicy policy(uint32_t max_tokens = 128000, uint32_t max_turns = 25, uint64_t max_total = 1000000) {
  LoopPolicy p;
  p.max_tokens = max_tokens;
  p.max_turns = max_turns;
  p.max_total_tokens = max_total;
  return p;
}

ToolCall call(const char* id, const char* name = "search") {
  return ToolCall{InlineString(id), InlineString(name), JsonValue::object(JsonObject())};
}

// The call list decides what the machine does with the reply: with calls it asks for their
// execution, with none it ends the run. An absent token count differs from 0 only until the
// message is stored.
Message reply(std::optional<uint32_t> tokens, std::vector<ToolCall> calls = {}, std::string text = "ok") {
  Message m = Message::text_message(Role::Assistant, std::move(text), tokens);
  m.tool_calls = std::move(calls);
  return m;
}

ToolResult result(const char* call_id, std::optional<uint32_t> tokens, std::string output = "out", bool err = false) {
  ToolResult r;
  r.call_id = InlineString(call_id);
  r.output = std::move(output);
  r.token_count = tokens;
  r.is_error = err;
  return r;
}

LoopAction feed(LoopStateMachine& m, Message msg) { return m.step(LoopEvent{LoopEvent::LlmResponse{std::move(msg)}}); }
LoopAction feed(LoopStateMachine& m, std::vector<ToolResult> rs) {
  return m.step(LoopEvent{LoopEvent::ToolResults{std::move(rs)}});
}
LoopAction timeout(LoopStateMachine& m) { return m.step(LoopEvent{LoopEvent::Timeout{}}); }

RuntimeTask task(std::string goal, std::vector<std::string> criteria = {}) {
  return RuntimeTask{std::move(goal), std::move(criteria)};
}

// This is the live history, not a snapshot, so a size needed for a later comparison must be taken
// before the next input.
const std::vector<Message>& history(const LoopStateMachine& m) { return m.context.history_zone.messages(); }

}  // namespace

TEST(LoopStart, TaskTextAndPinnedMessage) {
  struct Case {
    RuntimeTask task;
    std::string text;
  };
  // Without criteria the goal stands alone, with no heading. A single empty criterion still counts
  // as one and leaves "1. " at the end.
  const Case cases[] = {
      {task("Find x"), "Find x"},
      {task("", {}), ""},
      {task("Find x", {"fast", "cheap"}), "Find x\n\nCriteria:\n1. fast\n2. cheap"},
      {task("g", {""}), "g\n\nCriteria:\n1. "},
  };
  for (const auto& c : cases) {
    LoopStateMachine m(policy());
    LoopAction a = m.start(c.task);
    ASSERT_TRUE(a.is_call_llm());
    EXPECT_EQ(m.state, LoopState::AwaitingLlm);
    const auto& pinned = m.context.pinned_zone.messages();
    ASSERT_EQ(pinned.size(), 1u);
    // The task is pinned with a count of 0, so it adds nothing to the tokens of the pinned zone.
    EXPECT_EQ(pinned[0], Message::text_message(Role::User, c.text, 0u));
    EXPECT_EQ(m.context.pinned_zone.tokens, 0u);
    // Rendered first, before the dashboard.
    ASSERT_GE(a.call_llm().messages.size(), 1u);
    EXPECT_EQ(a.call_llm().messages[0], pinned[0]);
  }
  // Ten criteria: numbering is decimal, not padded.
  std::vector<std::string> ten(10, "c");
  EXPECT_EQ(task_text(task("g", ten)).substr(task_text(task("g", ten)).rfind('\n') + 1), "10. c");
}

TEST(LoopStart, SecondStartPinsAgainAndKeepsTheRun) {
  LoopStateMachine m(policy(128000, 1));
  m.start(task("one"));
  feed(m, reply(7, {call("c1")}));
  LoopAction a = feed(m, {result("c1", 3)});  // turn limit reached: max_turns pending
  ASSERT_TRUE(a.is_call_llm());
  EXPECT_TRUE(a.call_llm().tools.empty());

  // With a tool registered, the empty list below can only come from the pending termination.
  m.tools.push_back(ToolSchema{InlineString("t"), "d", JsonValue::null()});
  a = m.start(task("two", {"c"}));
  ASSERT_TRUE(a.is_call_llm());
  EXPECT_TRUE(a.call_llm().tools.empty()) << "a pending termination withholds every tool";
  ASSERT_EQ(m.context.pinned_zone.messages().size(), 2u);
  EXPECT_EQ(m.context.pinned_zone.messages()[1].text(), "two\n\nCriteria:\n1. c");
  EXPECT_EQ(m.turns, 1u);
  // 7 from the reply and 3 from the result; the second start neither resets the total nor adds to
  // it.
  EXPECT_EQ(m.total_tokens_used, 10u);
  EXPECT_EQ(m.pending_termination, Termination::MaxTurns);
  // One reply and one result. The task texts go to the pinned zone, not here.
  EXPECT_EQ(history(m).size(), 2u);

  // The pending termination survives start and ends the run on the next reply.
  a = feed(m, reply(1, {call("c2")}));
  ASSERT_TRUE(a.is_done());
  EXPECT_EQ(a.done().result.termination, Termination::MaxTurns);
}

TEST(LoopRun, TypicalRun) {
  LoopStateMachine m(policy());
  EXPECT_EQ(m.state, LoopState::Idle);
  m.start(task("g"));

  LoopAction a = feed(m, reply(40, {call("a", "read"), call("b", "write")}));
  ASSERT_TRUE(a.is_execute_tools());
  ASSERT_EQ(a.execute_tools().calls.size(), 2u);
  EXPECT_EQ(a.execute_tools().calls[0].id.view(), "a");
  EXPECT_EQ(a.execute_tools().calls[1].name.view(), "write");
  EXPECT_EQ(m.state, LoopState::AwaitingTools);
  EXPECT_FALSE(m.is_terminal());
  ASSERT_EQ(history(m).size(), 1u);
  EXPECT_EQ(history(m)[0].tool_calls.size(), 2u);
  EXPECT_EQ(m.context.history_zone.tokens, 40u);

  a = feed(m, {result("a", 5, "five"), result("b", std::nullopt, "boom", true)});
  ASSERT_TRUE(a.is_call_llm());
  EXPECT_EQ(m.state, LoopState::AwaitingLlm);
  EXPECT_EQ(m.turns, 1u);
  // The reply plus one message for each result, in the order of the batch.
  ASSERT_EQ(history(m).size(), 3u);
  const Message& tool_msg = history(m)[2];
  EXPECT_EQ(tool_msg.role, Role::Tool);
  EXPECT_EQ(tool_msg.token_count, std::optional<uint32_t>(0u)) << "a result without a count is stored with 0";
  ASSERT_FALSE(tool_msg.is_text());
  ASSERT_EQ(tool_msg.parts().size(), 1u);
  EXPECT_EQ(tool_msg.parts()[0], ContentPart(ToolResultPart{"boom", InlineString("b"), true}));
  EXPECT_TRUE(tool_msg.tool_calls.empty());
  EXPECT_EQ(history(m)[1].token_count, std::optional<uint32_t>(5u));
  // 40 for the reply, 5 for the first result and 0 for the one without a count.
  EXPECT_EQ(m.context.history_zone.tokens, 45u);

  Message last = reply(std::nullopt, {}, "the answer");
  a = feed(m, last);
  ASSERT_TRUE(a.is_done());
  const LoopResult& r = a.done().result;
  EXPECT_EQ(r.termination, Termination::Completed);
  EXPECT_EQ(r.final_message, std::optional<Message>(last)) << "the final message keeps its absent count";
  EXPECT_EQ(r.turns_used, 1u);
  // The final reply has no count and adds nothing, so the total stays at 45.
  EXPECT_EQ(r.total_tokens_used, 45u);
  EXPECT_TRUE(m.is_terminal());
  EXPECT_EQ(history(m).size(), 3u) << "a tool-less reply is not stored";
}

TEST(LoopRun, ReplyWithoutCountIsStoredWithZero) {
  LoopStateMachine m(policy());
  Message r = reply(std::nullopt, {call("x")});
  LoopAction a = feed(m, r);
  ASSERT_TRUE(a.is_execute_tools());
  ASSERT_EQ(history(m).size(), 1u);
  EXPECT_EQ(history(m)[0].token_count, std::optional<uint32_t>(0u));
  EXPECT_EQ(history(m)[0].text(), "ok");
}

TEST(LoopRun, InputsAfterDoneAreTaken) {
  LoopStateMachine m(policy());
  m.start(task("g"));
  ASSERT_TRUE(feed(m, reply(3)).is_done());
  EXPECT_TRUE(m.is_terminal());

  // A reply with calls after done: stored, executed, no longer terminal.
  LoopAction a = feed(m, reply(4, {call("z")}));
  ASSERT_TRUE(a.is_execute_tools());
  EXPECT_FALSE(m.is_terminal());
  // The reply that ended the run was not stored, so this is the first message in the history.
  EXPECT_EQ(history(m).size(), 1u);

  // Two batches in a row each count a turn.
  ASSERT_TRUE(feed(m, {result("z", 1)}).is_call_llm());
  ASSERT_TRUE(feed(m, {result("z", 1)}).is_call_llm());
  EXPECT_EQ(m.turns, 2u);
  EXPECT_EQ(history(m).size(), 3u);

  a = feed(m, reply(2));
  ASSERT_TRUE(a.is_done());
  EXPECT_EQ(a.done().result.termination, Termination::Completed);
  // Replies that end a run still count towards the total: the first 3 and the last 2 are both in
  // the 11.
  EXPECT_EQ(a.done().result.total_tokens_used, 3u + 4u + 1u + 1u + 2u);
  EXPECT_EQ(a.done().result.turns_used, 2u);
}

TEST(LoopLimits, MaxTurnsTwoEndsOnTheThirdReply) {
  LoopStateMachine m(policy(128000, 2));
  m.tools.push_back(ToolSchema{InlineString("t"), "d", JsonValue::null()});
  LoopAction a = m.start(task("g"));
  for (int turn = 1; turn <= 2; ++turn) {
    ASSERT_TRUE(feed(m, reply(1, {call("c")})).is_execute_tools());
    a = feed(m, {result("c", 1)});
    ASSERT_TRUE(a.is_call_llm());
    // After the first batch the tool is still offered. The second reaches the limit of 2, so the
    // last request goes out with no tools.
    EXPECT_EQ(a.call_llm().tools.size(), turn == 1 ? 1u : 0u) << turn;
  }
  const std::size_t stored = history(m).size();
  // The reply asks for a tool, but the pending termination is looked at first and the call is not
  // executed.
  a = feed(m, reply(6, {call("never")}));
  ASSERT_TRUE(a.is_done());
  EXPECT_EQ(a.done().result.termination, Termination::MaxTurns);
  EXPECT_EQ(a.done().result.turns_used, 2u);
  // Two turns of 1 + 1 tokens, plus 6 for the last reply.
  EXPECT_EQ(a.done().result.total_tokens_used, 10u);
  ASSERT_TRUE(a.done().result.final_message);
  EXPECT_EQ(a.done().result.final_message->tool_calls.size(), 1u) << "the reply is kept as fed";
  EXPECT_EQ(history(m).size(), stored) << "a reply ending the run is not stored";
  // Ending the run this way uses up the pending termination.
  EXPECT_FALSE(m.pending_termination);
  EXPECT_TRUE(m.is_terminal());
}

TEST(LoopLimits, WhichTerminationIsPending) {
  struct Case {
    const char* what;
    uint32_t max_turns;
    uint64_t max_total;
    std::vector<uint32_t> batch;  // token counts of one batch of results
    std::optional<Termination> pending;
  };
  // Limits are tested with "reached or passed" after the batch has been counted. Even an empty
  // batch makes turns 1, so max_turns 0 and 1 both end up pending here. Results of 4 and 6 tokens
  // reach a total limit of 10 but not one of 11.
  const Case cases[] = {
      {"max_turns 0", 0, 1000, {}, Termination::MaxTurns},
      {"max_turns 1", 1, 1000, {1}, Termination::MaxTurns},
      {"max_total 0", 5, 0, {}, Termination::TokenBudget},
      {"both reached: turns win", 1, 0, {}, Termination::MaxTurns},
      {"total reaches the limit exactly", 5, 10, {4, 6}, Termination::TokenBudget},
      {"just below both", 2, 11, {4, 6}, std::nullopt},
  };
  for (const auto& c : cases) {
    LoopStateMachine m(policy(128000, c.max_turns, c.max_total));
    std::vector<ToolResult> rs;
    for (uint32_t t : c.batch) rs.push_back(result("c", t));
    LoopAction a = feed(m, rs);
    ASSERT_TRUE(a.is_call_llm()) << c.what;
    EXPECT_EQ(m.pending_termination, c.pending) << c.what;
    EXPECT_EQ(m.turns, 1u) << c.what;
    EXPECT_EQ(m.state, LoopState::AwaitingLlm) << c.what;
  }
}

TEST(LoopLimits, ReplyAloneNeverEndsTheRunOnTokens) {
  LoopStateMachine m(policy(128000, 25, 100));
  // The total is now 500 against a limit of 100, yet nothing is pending, because the limits are
  // only looked at when results arrive.
  ASSERT_TRUE(feed(m, reply(500, {call("c")})).is_execute_tools());
  EXPECT_FALSE(m.pending_termination);
  // A result of 0 tokens is enough to bring on the check; the excess came from the reply.
  feed(m, {result("c", 0)});
  EXPECT_EQ(m.pending_termination, Termination::TokenBudget);

  // Once reached, a limit stays reached; the turn check replaces token_budget.
  LoopStateMachine n(policy(128000, 2, 0));
  // The vector type is spelled out so that the overload of feed for results is the one chosen.
  feed(n, std::vector<ToolResult>{});
  EXPECT_EQ(n.pending_termination, Termination::TokenBudget);
  feed(n, std::vector<ToolResult>{});
  EXPECT_EQ(n.pending_termination, Termination::MaxTurns);
}

TEST(LoopLimits, LimitStepRecordsNoObservationAndDoesNotCompress) {
  // Pressure would call for auto_compact, but the turn limit comes first.
  LoopStateMachine m(policy(100, 1));
  // The pressure would be (20 + 90) / 100 = 1.10, well over what auto_compact needs.
  feed(m, {result("c", 90)});
  EXPECT_TRUE(m.observations.empty());
  EXPECT_EQ(history(m).size(), 1u);
  EXPECT_EQ(m.context.history_zone.tokens, 90u);
}

TEST(LoopTimeout, EndsTheRunAndLeavesThePendingTermination) {
  LoopStateMachine fresh(policy());
  // A timeout is accepted before start as well, and gives a result with no message and zero
  // totals.
  LoopAction a = timeout(fresh);
  ASSERT_TRUE(a.is_done());
  EXPECT_EQ(a.done().result.termination, Termination::Timeout);
  EXPECT_FALSE(a.done().result.final_message);
  EXPECT_EQ(a.done().result.total_tokens_used, 0u);
  EXPECT_EQ(a.done().result.turns_used, 0u);
  EXPECT_TRUE(fresh.is_terminal());

  LoopStateMachine m(policy(128000, 1));
  m.start(task("g"));
  feed(m, reply(2, {call("c")}));
  feed(m, {result("c", 3)});
  a = timeout(m);
  ASSERT_TRUE(a.is_done());
  EXPECT_EQ(a.done().result.termination, Termination::Timeout);
  EXPECT_EQ(a.done().result.total_tokens_used, 5u);
  EXPECT_EQ(a.done().result.turns_used, 1u);
  // Unlike a reply, a timeout ends the run without using up the pending termination.
  EXPECT_EQ(m.pending_termination, Termination::MaxTurns);
  a = feed(m, reply(1));
  ASSERT_TRUE(a.is_done());
  // The reply has no tool calls and would otherwise give Completed; the termination left from
  // before the timeout takes precedence.
  EXPECT_EQ(a.done().result.termination, Termination::MaxTurns);
}

TEST(LoopCompression, LevelByPressureAndObservation) {
  // max_tokens 100: the total is 20 plus the history sum, so one result of t
  // tokens gives the pressure (20 + t) / 100.
  struct Case {
    uint32_t t;
    std::optional<CompressionLevel> level;
    double rho_after;
  };
  // A level starts strictly above its threshold: 0.70 gives none and 0.71 snips, 0.95 still
  // collapses and 0.96 compacts. After compression the base of 20 remains, so a tool result cut to
  // 5 tokens gives 0.25 and a note of 10 gives 0.30.
  const Case cases[] = {
      {50, std::nullopt, 0.70},                       // exactly 0.7: none
      {51, CompressionLevel::SnipCompact, 0.71},      // snip saves nothing on short texts
      {61, CompressionLevel::MicroCompact, 0.25},     // the tool result becomes 5 tokens
      {75, CompressionLevel::ContextCollapse, 0.20},  // exactly 0.95: collapse drops it
      {76, CompressionLevel::AutoCompact, 0.30},      // one note of 10 tokens
  };
  for (const auto& c : cases) {
    LoopStateMachine m(policy(100));
    ASSERT_TRUE(feed(m, {result("c", c.t)}).is_call_llm());
    // No compression means no observation to index, so the unchanged pressure is checked instead
    // and the rest is skipped.
    if (!c.level) {
      EXPECT_TRUE(m.observations.empty()) << c.t;
      EXPECT_DOUBLE_EQ(m.context.pressure(), c.rho_after);
      continue;
    }
    ASSERT_EQ(m.observations.size(), 1u) << c.t;
    EXPECT_EQ(m.observations[0].action, *c.level) << c.t;
    EXPECT_DOUBLE_EQ(m.observations[0].rho_after, c.rho_after) << c.t;
    // Exact equality is right here, as the recorded value must be the pressure after compression;
    // the line above allows for rounding against a decimal literal.
    EXPECT_EQ(m.observations[0].rho_after, m.context.pressure()) << c.t;
  }
}

TEST(LoopCompression, ZeroBudgetNeverCompresses) {
  LoopStateMachine m(policy(0));
  feed(m, {result("c", 4000000000u)});
  EXPECT_TRUE(m.observations.empty());
  // A max_tokens of 0 yields a pressure of 0.0, not a division by zero, however many tokens the
  // history holds.
  EXPECT_EQ(m.context.pressure(), 0.0);
}

TEST(LoopCompression, EmptyBatchStillRunsTheCompressionStep) {
  LoopStateMachine m(policy(100));
  feed(m, reply(80, {call("c")}));  // pressure 1.0 after the reply, nothing compressed yet
  EXPECT_TRUE(m.observations.empty());
  feed(m, std::vector<ToolResult>{});
  EXPECT_EQ(m.turns, 1u);
  ASSERT_EQ(m.observations.size(), 1u);
  // The reply brought the pressure to (20 + 80) / 100 = 1.0, so the batch does the compressing
  // although it adds no message.
  EXPECT_EQ(m.observations[0].action, CompressionLevel::AutoCompact);
  ASSERT_EQ(history(m).size(), 1u);
  EXPECT_EQ(history(m)[0].text(), "[1 messages compressed]");
}

TEST(LoopObservations, EmptiedByEveryInput) {
  auto compressed = [] {
    auto m = std::make_unique<LoopStateMachine>(policy(100));
    // 76 tokens give a pressure of 0.96, just enough for auto_compact, so there is one observation
    // for the next input to clear.
    feed(*m, {result("c", 76)});
    EXPECT_EQ(m->observations.size(), 1u);
    return m;
  };
  {
    auto m = compressed();
    m->start(task("g"));
    EXPECT_TRUE(m->observations.empty());
  }
  {
    auto m = compressed();
    feed(*m, reply(0));
    EXPECT_TRUE(m->observations.empty());
  }
  {
    auto m = compressed();
    timeout(*m);
    EXPECT_TRUE(m->observations.empty());
  }
}

TEST(LoopTokens, RunTotalIsSixtyFourBit) {
  // max_tokens 0 keeps the pressure at 0 and the history uncompressed, and the largest possible
  // max_total keeps the token limit out of reach.
  LoopStateMachine m(policy(0, 100, UINT64_MAX));
  for (int i = 0; i < 3; ++i) {
    feed(m, reply(UINT32_MAX, {call("c")}));
    feed(m, {result("c", UINT32_MAX)});
  }
  // The ull suffix matters: with a plain 6 the product would be computed in 32 bits and wrap to
  // 4294967290 instead of 25769803770.
  EXPECT_EQ(m.total_tokens_used, 6ull * UINT32_MAX);
  EXPECT_FALSE(m.pending_termination);
}
