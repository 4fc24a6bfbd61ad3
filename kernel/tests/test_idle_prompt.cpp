/*
 * Checks the two messages that build_consolidation_prompt makes from traces, insights and a
 * PromptConfig, mostly by comparing the whole user text. That text runs in a fixed order: heading,
 * one section per trace, optional observations, then the task. Trace lines draw on a byte budget
 * tested before each message, while texts are also cut by characters, so the expected strings
 * depend on both units. A change to any wording, blank line or limit has to be made in these
 * strings as well.
 */
#include <gtest/gtest.h>

#include "idle_fixtures.hpp"
#include "memory/curator/prompt.hpp"

using namespace kernel;
using namespace idle_fixtures;

namespace {

const std::string kHead = "## Recent Session Traces\n\n";
// Holds the task text for the default config, whose limit is 10 insights. The literal breaks after
// \x93 because the "1" that follows would otherwise be read as part of the hex escape.
const std::string kTask =
    "## Task\n"
    "\n"
    "Analyze the traces above and extract up to 10 actionable, durable insights that will help this agent perform "
    "better in future sessions.\n"
    "\n"
    "Respond ONLY with valid JSON matching this exact schema \xE2\x80\x94 no prose, no fences:\n"
    "{\"insights\":[{\"text\":\"...\",\"confidence\":0.0},...]}\n"
    "\n"
    "Rules:\n"
    "- text: concise and actionable (max 200 chars)\n"
    "- confidence: 0.0\xE2\x80\x93"
    "1.0 based on evidence strength\n"
    "- Focus on patterns, anti-patterns, and best practices\n"
    "- Do not copy seed observations verbatim; synthesize or elevate them";
// One character but three bytes, which matters wherever a line is counted against the budget.
const std::string kEllipsis = "\xE2\x80\xA6";

// Returns the text of the second message, the one that carries the traces. The size check does not
// stop the test, so at(1) is used to throw on a missing message instead of reading past the end.
std::string user_text(const std::vector<Trace>& traces, const std::vector<Insight>& insights = {},
                      PromptConfig config = {}) {
  auto messages = build_consolidation_prompt(config, traces, insights);
  EXPECT_EQ(messages.size(), 2u);
  return messages.at(1).text().str();
}

// A user message whose line is exactly `bytes` long (7 of them are "[USER] ").
Message user_line_of(std::size_t bytes) { return user(repeat("u", bytes - 7)); }

}  // namespace

TEST(IdlePrompt, SystemAndUserMessagesWithoutTracesOrInsights) {
  auto messages = build_consolidation_prompt(PromptConfig{}, {}, {});
  ASSERT_EQ(messages.size(), 2u);
  const std::string system =
      "You are a memory consolidation engine for an AI agent runtime. Your role is to read recent agent session "
      "traces and extract durable, actionable insights that will help the agent perform better in future sessions. "
      "Think like a senior engineer running a retrospective: identify patterns, anti-patterns, and best practices. "
      "Respond only with structured JSON \xE2\x80\x94 no prose, no markdown fences.";
  EXPECT_EQ(system.size(), 388u);
  // The pairs hold pointers, so the loop inspects the returned messages themselves and not copies.
  for (const auto& [m, role] : {std::pair{&messages[0], Role::System}, std::pair{&messages[1], Role::User}}) {
    EXPECT_EQ(m->role, role);
    EXPECT_TRUE(m->is_text());
    EXPECT_TRUE(m->tool_calls.empty());
    EXPECT_FALSE(m->token_count.has_value());
  }
  EXPECT_EQ(messages[0].text(), system);
  // With no traces and no insights the task follows the heading directly; the observations section
  // is left out entirely, heading included.
  EXPECT_EQ(messages[1].text(), kHead + kTask);
  PromptConfig other;
  other.max_insights = 3;
  EXPECT_NE(user_text({}, {}, other).find("extract up to 3 actionable"), std::string::npos);
}

TEST(IdlePrompt, LinesByRole) {
  Message parts_user = with_parts(Role::User, {TextPart{"hidden"}});
  // The system message leaves no line, and a user message made of parts leaves an empty one. An
  // assistant message with calls shows only its tool names, even though it also has 1000 bytes of
  // text. Tool messages show a fixed placeholder, so their output never enters the prompt, and a
  // trace without messages still gets its header and blank line.
  std::string text = user_text({trace("s-1", {sys("secret system"), user("hi"), parts_user,
                                              calls({{"1", "A"}, {"2", "B"}}, repeat("long ", 200)),
                                              results({fail("1", "tool output never shown")}),
                                              Message::text_message(Role::Tool, "plain"), asst("fine")}),
                                trace("empty", {})});
  EXPECT_EQ(text, kHead +
                      "### Session s-1\n"
                      "[USER] hi\n"
                      "[USER] \n"
                      "[ASST] \xE2\x86\x92 tools: A, B\n"
                      "[TOOL] [tool results]\n"
                      "[TOOL] [tool results]\n"
                      "[ASST] fine\n"
                      "\n"
                      "### Session empty\n"
                      "\n" +
                      kTask);
}

TEST(IdlePrompt, LongTextsAreCutTo400CharactersWithAnEllipsis) {
  struct Case {
    std::string text;
    std::string shown;
  };
  // The limit counts characters, so 300 two-byte characters pass uncut at 600 bytes. The ellipsis
  // is added only when something was removed: 400 characters stay as they are, while 401 become
  // 400 plus the ellipsis.
  const Case cases[] = {
      {repeat("a", 1000), repeat("a", 400) + kEllipsis},
      {repeat("a", 401), repeat("a", 400) + kEllipsis},
      {repeat("a", 400), repeat("a", 400)},
      {repeat("\xC3\xA9", 300), repeat("\xC3\xA9", 300)},  // 600 bytes, 300 characters
      {repeat("\xC3\xA9", 401), repeat("\xC3\xA9", 400) + kEllipsis},
  };
  for (const auto& c : cases) {
    // The assistant message has no tool calls here, so its text is shown and cut by the same rule
    // as a user's.
    for (auto [msg, prefix] : {std::pair{user(c.text), "[USER] "}, std::pair{asst(c.text), "[ASST] "}}) {
      std::string text = user_text({trace("s", {msg})});
      EXPECT_EQ(text, kHead + "### Session s\n" + prefix + c.shown + "\n\n" + kTask);
    }
  }
  // The first line is 410 bytes: 19 of them and a 205-byte line bring the
  // count to 7995, and the next text is cut to 5 characters.
  std::vector<Message> m(19, user(repeat("x", 1000)));
  // The 19 earlier lines take 7 + 400 + 3 = 410 bytes each, 7790 in all, and this one brings 7995.
  // The default budget is thus 8000, and newlines are not counted.
  m.push_back(user_line_of(205));
  // The 5 bytes left in the budget become a limit of 5 characters for the text alone. With prefix
  // and ellipsis the line takes 15 bytes, so the budget ends up overspent and the next message
  // triggers the truncation line.
  m.push_back(asst("abcdefghij"));
  m.push_back(user("never shown"));
  std::string text = user_text({trace("s", m), trace("later", {user("nor this")})});
  std::string expected = kHead + "### Session s\n";
  for (int i = 0; i < 19; ++i) expected += "[USER] " + repeat("x", 400) + kEllipsis + "\n";
  expected += "[USER] " + repeat("u", 198) + "\n";
  expected += "[ASST] abcde" + kEllipsis + "\n";
  expected += "...[truncated]\n";
  // Truncation ends the whole traces part: the trace "later" does not even get its header, and no
  // blank line separates the truncation line from the task.
  EXPECT_EQ(text, expected + kTask);
}

TEST(IdlePrompt, BudgetIsTestedBeforeEachMessageOnly) {
  PromptConfig small;
  // "[TOOL] [tool results]" is 21 bytes without its newline, so two such lines spend the 42 bytes
  // exactly.
  small.trace_budget = 42;  // two tool lines of 21 bytes
  Message tool = Message::text_message(Role::Tool, "x");
  // Spent exactly by the last message of the last trace: no truncation line.
  EXPECT_EQ(user_text({trace("a", {tool, tool})}, {}, small),
            kHead + "### Session a\n[TOOL] [tool results]\n[TOOL] [tool results]\n\n" + kTask);
  // Spent by the last message of a trace: later traces get their headers
  // (and blank lines when empty) until a message is reached; a system
  // message is enough to trigger the truncation.
  EXPECT_EQ(user_text({trace("a", {tool, tool}), trace("b", {}), trace("c", {sys("s"), user("u")}), trace("d", {})}, {},
                      small),
            kHead + "### Session a\n[TOOL] [tool results]\n[TOOL] [tool results]\n\n### Session b\n\n### Session c\n" +
                "...[truncated]\n" + kTask);
  // A tools line is never cut and may overshoot the budget.
  PromptConfig tiny;
  tiny.trace_budget = 10;
  // The 12-letter text is cut to the 10 bytes left, but the finished line takes 20 with its prefix
  // and ellipsis. The budget is then spent, so the tools message is never written.
  EXPECT_EQ(user_text({trace("a", {user("abcdefghijkl"), calls({{"1", "a_long_tool_name"}}), user("x")})}, {}, tiny),
            kHead + "### Session a\n[USER] abcdefghij" + kEllipsis + "\n...[truncated]\n" + kTask);
  // "[USER] ab" takes 9 of the 10 bytes. One byte is left when the next message is tested, so its
  // tools line is written whole, and the truncation comes one message later.
  EXPECT_EQ(user_text({trace("a", {user("ab"), calls({{"1", "a_long_tool_name"}}), user("x")})}, {}, tiny),
            kHead + "### Session a\n[USER] ab\n[ASST] \xE2\x86\x92 tools: a_long_tool_name\n...[truncated]\n" + kTask);
}

TEST(IdlePrompt, ObservationsSitBetweenTracesAndTask) {
  // These insights are handed in directly and do not come from the trace, so each kind's line
  // format is checked apart from the heuristics. The confidences appear nowhere in the expected
  // text.
  std::vector<Insight> insights = {
      {"s", RepeatedToolError{"A", "P", 3}, 0.6},
      {"s", SuccessfulSequence{{"A", "B"}, "T"}, 0.5},
      {"s", LongReasoning{repeat("r", 99) + "\xE2\x82\xAC" + "zzz"}, 0.4},
      {"synthetic", Synthesized{repeat("y", 150)}, 0.9},
  };
  std::string text = user_text({trace("s", {user("go")})}, insights);
  // Long-reasoning and synthesized texts are cut to 100 characters with no ellipsis, unlike the
  // trace lines. The first keeps its three-byte character whole as the hundredth, and the second
  // drops 50 of its 150 letters.
  EXPECT_EQ(text, kHead + "### Session s\n[USER] go\n\n" +
                      "## Rule-Based Observations (synthesize and elevate these)\n\n"
                      "- [repeated_tool_error] 'A' errored 3 times: P\n"
                      "- [successful_sequence] Sequence [A\xE2\x86\x92"
                      "B] succeeded for: T\n"
                      "- [long_reasoning] " +
                      repeat("r", 99) +
                      "\xE2\x82\xAC\n"
                      "- [synthesized] " +
                      repeat("y", 100) +
                      "\n"
                      "\n" +
                      kTask);
  // Observations are outside the byte budget, and follow a truncation line directly.
  PromptConfig tiny;
  // With a budget of 1, "ab" is cut to "a" and the message "cd" triggers the truncation line, yet
  // the observation is still written in full.
  tiny.trace_budget = 1;
  EXPECT_EQ(user_text({trace("s", {user("ab"), user("cd")})}, {insights[0]}, tiny),
            kHead + "### Session s\n[USER] a" + kEllipsis + "\n...[truncated]\n" +
                "## Rule-Based Observations (synthesize and elevate these)\n\n"
                "- [repeated_tool_error] 'A' errored 3 times: P\n\n" +
                kTask);
}
