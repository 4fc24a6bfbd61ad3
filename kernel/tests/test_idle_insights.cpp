/*
 * Feeds small hand-built message traces to extract_rule_insights and checks the kind, content,
 * confidence and order of the insights that come back. Three rules are covered: tools that fail
 * repeatedly, runs of tool calls closed by an assistant answer, and long assistant text. Most
 * tests go through run(), which wraps the messages in one trace, and then unpack the result's
 * variant with error_of or seq_of. Expected thresholds, cut lengths and confidences are literals
 * that hold for a default HeuristicConfig, so changing a default can break tests here.
 */
#include <gtest/gtest.h>

#include "idle_fixtures.hpp"
#include "memory/curator/heuristics.hpp"
#include "text/utf8.hpp"

using namespace kernel;
using namespace idle_fixtures;

namespace {

std::vector<Insight> run(std::vector<Message> messages, std::string id = "s1") {
  return extract_rule_insights({trace(std::move(id), std::move(messages))}, HeuristicConfig{});
}

// std::get throws if the insight holds another kind, so a wrong kind fails the test. The reference
// points into the insight, which must outlive it.
const RepeatedToolError& error_of(const Insight& i) { return std::get<RepeatedToolError>(i.kind); }
const SuccessfulSequence& seq_of(const Insight& i) { return std::get<SuccessfulSequence>(i.kind); }

}  // namespace

TEST(IdleInsights, QuietTracesYieldNothing) {
  EXPECT_TRUE(run({}).empty());
  // The 900-byte text is well past the 500 bytes that count as long reasoning in an assistant
  // message, so the role alone keeps it out.
  EXPECT_TRUE(run({sys("be brief"), user("hello"), user(repeat("x", 900))}).empty());
  EXPECT_TRUE(extract_rule_insights({}, HeuristicConfig{}).empty());
}

TEST(IdleInsights, RepeatedToolErrorKeepsFirstOutputCutTo200Characters) {
  // Tells characters from bytes: 200 characters are 400 bytes here, while a cut at 200 bytes would
  // leave only 100 characters.
  std::string first = repeat("\xC3\xA9", 250);  // 250 two-byte characters
  std::vector<Message> m = {calls({{"c1", "grep"}, {"c2", "grep"}, {"c3", "grep"}}),
                            results({fail("c1", first), fail("c2", "second")})};
  auto two = run(m);
  ASSERT_EQ(two.size(), 1u);
  EXPECT_EQ(two[0].session_id, "s1");
  EXPECT_EQ(error_of(two[0]), (RepeatedToolError{"grep", repeat("\xC3\xA9", 200), 2}));
  EXPECT_DOUBLE_EQ(two[0].confidence, 0.4);

  m.push_back(results({fail("c3", "third")}));
  auto three = run(m);
  ASSERT_EQ(three.size(), 1u);
  EXPECT_EQ(error_of(three[0]).count, 3u);
  EXPECT_EQ(error_of(three[0]).pattern, repeat("\xC3\xA9", 200));
  EXPECT_DOUBLE_EQ(three[0].confidence, 0.6);
}

TEST(IdleInsights, RepeatedToolErrorConfidenceRisesToOne) {
  // Each failure adds 0.2 up to a cap of 1.0: 4 failures give 0.8, and 9 would give 1.8 but stay
  // at 1.0.
  const std::pair<int, double> table[] = {{2, 0.4}, {3, 0.6}, {4, 0.8}, {5, 1.0}, {9, 1.0}};
  for (auto [n, conf] : table) {
    std::vector<Message> m = {calls({{"c", "t"}})};
    // All results share the id "c", so repeated results for one call are counted separately.
    for (int i = 0; i < n; ++i) m.push_back(results({fail("c")}));
    auto out = run(m);
    ASSERT_EQ(out.size(), 1u) << n;
    EXPECT_DOUBLE_EQ(out[0].confidence, conf) << n;
  }
}

TEST(IdleInsights, OnlyKnownFailingToolResultPartsInToolMessagesCount) {
  Message text_tool = Message::text_message(Role::Tool, "error");
  Message user_parts = with_parts(Role::User, {fail("c1"), fail("c1")});
  auto out =
      run({calls({{"c1", "a"}}), results({fail("ghost"), fail("ghost"), ok("c1"), ok("c1")}),  // unknown ids, successes
           text_tool, text_tool, user_parts,                     // single text, other role
           with_parts(Role::Tool, {fail("c1"), TextPart{"x"}}),  // one failure only
           asst("done")});
  EXPECT_TRUE(out.empty());
}

TEST(IdleInsights, CallIdIndexIsCompleteAndLaterCallWins) {
  // A failure before the call that names its id still counts; a reused id
  // counts for the later call's tool.
  auto out = run({results({fail("x", "early")}), calls({{"x", "A"}}), results({fail("x", "mid")}), calls({{"x", "B"}}),
                  results({fail("x", "late")})});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(error_of(out[0]), (RepeatedToolError{"B", "early", 3}));
}

TEST(IdleInsights, RepeatedErrorsFollowTheToolsFirstCountedFailures) {
  // Alpha is called first, sorts first and is first to reach two failures. Only ordering by first
  // failure puts beta ahead.
  auto out = run({calls({{"a", "alpha"}, {"b", "beta"}, {"c", "gamma"}}),
                  results({fail("b", "b1"), fail("c"), fail("a", "a1")}), results({fail("a"), fail("b")})});
  ASSERT_EQ(out.size(), 2u);  // gamma failed once
  EXPECT_EQ(error_of(out[0]).tool, "beta");
  EXPECT_EQ(error_of(out[0]).pattern, "b1");
  EXPECT_EQ(error_of(out[1]).tool, "alpha");
  EXPECT_EQ(error_of(out[1]).pattern, "a1");
}

TEST(IdleInsights, SuccessfulSequenceCarriesToolsAndTask) {
  // The expected task is 100 characters but 102 bytes, so a cut at 100 bytes would split the last
  // character.
  std::string task = repeat("t", 99) + "\xE2\x82\xAC" + "tail";  // the 100th character is multi-byte
  auto out = run({user(task), calls({{"1", "A"}, {"2", "B"}}), results({ok("1"), ok("2")}), asst("answer")});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(seq_of(out[0]), (SuccessfulSequence{{"A", "B"}, repeat("t", 99) + "\xE2\x82\xAC"}));
  EXPECT_DOUBLE_EQ(out[0].confidence, 0.5);
}

TEST(IdleInsights, FailureSpoilsOnlyItsOwnRun) {
  // A and B would be long enough for a sequence, but the failure between them discards the run.
  // "first answer" still ends it, so C and D start afresh and keep the same task.
  auto out = run({user("task one"), calls({{"1", "A"}}), results({fail("zz")}), calls({{"2", "B"}}), results({ok("2")}),
                  asst("first answer"),  // spoiled, even though the id is unknown
                  calls({{"3", "C"}, {"4", "D"}}), results({ok("3"), ok("4")}), asst("second answer")});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(seq_of(out[0]), (SuccessfulSequence{{"C", "D"}, "task one"}));
}

TEST(IdleInsights, TaskComesFromTheLatestUserText) {
  // Repeated tools stay in the list, and the task is empty before any user text. User messages
  // don't end a run: B and C are joined across two of them, and the task is the one set after B.
  auto out = run({calls({{"1", "A"}, {"2", "A"}}), asst("no task yet"),
                  with_parts(Role::User, {TextPart{"parts leave the task"}}), calls({{"3", "B"}}), user("mid-run task"),
                  calls({{"4", "C"}}), asst("closed")});
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(seq_of(out[0]), (SuccessfulSequence{{"A", "A"}, ""}));
  EXPECT_EQ(seq_of(out[1]), (SuccessfulSequence{{"B", "C"}, "mid-run task"}));
}

TEST(IdleInsights, UnclosedShortOrEmptyRunsYieldNothing) {
  // "plain" closes a run with no calls, and the next run has one call where two are needed.
  EXPECT_TRUE(run({user("u"), asst("plain"), calls({{"1", "A"}}), asst("one call only")}).empty());
  EXPECT_TRUE(run({user("u"), calls({{"1", "A"}, {"2", "B"}}), results({ok("1"), ok("2")})}).empty());
  // A text-only tool message does not spoil the run.
  EXPECT_EQ(run({calls({{"1", "A"}, {"2", "B"}}), Message::text_message(Role::Tool, "error"), asst("x")}).size(), 1u);
}

TEST(IdleInsights, SequenceConfidenceTable) {
  // Confidence is a tenth of the call count, held between 0.5 and 0.9: 2 calls would give 0.2 but
  // get 0.5, 7 give 0.7, and 14 stop at 0.9.
  const std::pair<int, double> table[] = {{2, 0.5}, {5, 0.5}, {6, 0.6}, {7, 0.7}, {8, 0.8}, {9, 0.9}, {14, 0.9}};
  for (auto [n, conf] : table) {
    std::vector<std::pair<std::string, std::string>> c;
    for (int i = 0; i < n; ++i) c.push_back({std::to_string(i), "T"});
    // No results are supplied, so a sequence needs only the absence of failures, not recorded
    // successes.
    auto out = run({calls(c), asst("end")});
    ASSERT_EQ(out.size(), 1u) << n;
    EXPECT_EQ(seq_of(out[0]).tools.size(), static_cast<std::size_t>(n));
    EXPECT_DOUBLE_EQ(out[0].confidence, conf) << n;
  }
}

TEST(IdleInsights, LongReasoningByUtf8Bytes) {
  struct Case {
    std::string text;
    bool found;
    double conf;
  };
  // Confidence matches bytes / 2000 held between 0.4 and 0.8: 500 bytes give 0.25, raised to 0.4;
  // 1200 give 0.6; 5000 give 2.5, lowered to 0.8.
  const Case cases[] = {
      {repeat("a", 499), false, 0},         {repeat("a", 500), true, 0.4},
      {repeat("\xC3\xA9", 250), true, 0.4},  // 250 characters, 500 bytes
      {repeat("a", 800), true, 0.4},        {repeat("a", 1000), true, 0.5},
      {repeat("a", 1200), true, 0.6},       {repeat("a", 1600), true, 0.8},
      {repeat("a", 5000), true, 0.8},
  };
  for (const auto& c : cases) {
    auto out = run({asst(c.text)});
    ASSERT_EQ(out.size(), c.found ? 1u : 0u) << c.text.size();
    if (!c.found) continue;
    EXPECT_DOUBLE_EQ(out[0].confidence, c.conf) << c.text.size();
    // The threshold counts bytes but the excerpt is cut by characters, so the 250-character case
    // is kept whole.
    EXPECT_EQ(std::get<LongReasoning>(out[0].kind).excerpt, std::string(cut_chars(c.text, 300)));
  }
  // Parts are not considered.
  EXPECT_TRUE(run({with_parts(Role::Assistant, {TextPart{repeat("a", 900)}})}).empty());
}

TEST(IdleInsights, CallingMessageWithLongTextFeedsBothHeuristics) {
  auto out = run({calls({{"1", "A"}, {"2", "B"}}, repeat("r", 600)), asst("done")});
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(seq_of(out[0]).tools, (std::vector<std::string>{"A", "B"}));
  EXPECT_TRUE(std::holds_alternative<LongReasoning>(out[1].kind));
}

TEST(IdleInsights, OrderWithinAndAcrossTraces) {
  // The failures come after "done" has closed the A, B run, so they don't spoil it. They share one
  // call id and make the error insight, while the run with X is never closed.
  std::vector<Message> busy = {asst(repeat("L", 700)),  // long reasoning comes first in the trace...
                               calls({{"1", "A"}, {"2", "B"}}),
                               results({ok("1"), ok("2")}),
                               asst("done"),
                               calls({{"3", "X"}}),
                               results({fail("3")}),
                               results({fail("3")})};
  auto out =
      extract_rule_insights({trace("first", busy), trace("second", {asst(repeat("z", 500))})}, HeuristicConfig{});
  ASSERT_EQ(out.size(), 4u);
  // ...but the order is errors, sequences, long reasoning, trace by trace.
  EXPECT_TRUE(std::holds_alternative<RepeatedToolError>(out[0].kind));
  EXPECT_TRUE(std::holds_alternative<SuccessfulSequence>(out[1].kind));
  EXPECT_TRUE(std::holds_alternative<LongReasoning>(out[2].kind));
  // Both remaining insights are long reasoning, so the session id shows which trace each came
  // from.
  EXPECT_EQ(out[2].session_id, "first");
  EXPECT_EQ(out[3].session_id, "second");
  EXPECT_EQ(insight_kind_name(out[0].kind), "repeated_tool_error");
  EXPECT_EQ(insight_kind_name(out[1].kind), "successful_sequence");
  EXPECT_EQ(insight_kind_name(out[2].kind), "long_reasoning");
  // Built by hand, since none of the traces here produces this kind.
  EXPECT_EQ(insight_kind_name(InsightKind{Synthesized{"x"}}), "synthesized");
}
