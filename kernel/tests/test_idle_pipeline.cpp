/*
 * Takes an idle pipeline through whole cycles and checks the action that comes back together with
 * the state left behind. A trigger with sessions builds a two-message prompt and takes a snapshot
 * of the existing memories; the reply is then curated against that snapshot and yields the commit.
 * After that the pipeline stays done until a reset or another trigger with sessions. Further tests
 * cover the time conversion, the session cap, refused input, rule insights and the narrowing of
 * counters.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "idle_fixtures.hpp"
#include "memory/idle_values.hpp"

using namespace kernel;
using namespace idle_fixtures;

namespace {

// Hands the answer on, then ends the cycle, as the module does.
IdlePipelineActionValue feed_synthesis_result(IdlePipeline& p, std::string reply) {
  SynthesisAnswer answer = idle_feed_synthesis_result(p, std::move(reply));
  // The action is taken out before commit() moves the state on. Aborted answers go through
  // commit() too, and StateTable checks that an idle pipeline is still idle afterwards.
  IdlePipelineActionValue action = answer.value();
  answer.commit();
  return action;
}

MessageValue msg(std::string role, std::string content) {
  MessageValue m;
  m.role = std::move(role);
  m.content = std::move(content);
  return m;
}

// The default is one plain user message without tool calls, so no rule insight joins the reply's
// own: StateTable counts exactly one added memory.
SessionDataValue session(std::string id, std::vector<MessageValue> messages = {msg("user", "hello")}) {
  SessionDataValue s;
  s.session_id = std::move(id);
  s.agent_id = "agent";
  s.messages = std::move(messages);
  return s;
}

std::vector<MemoryEntryValue> mems(std::vector<std::string> texts) {
  std::vector<MemoryEntryValue> out;
  for (auto& t : texts) out.push_back(MemoryEntryValue{std::move(t), 0.0, "null"});
  return out;
}

// For triggers that must succeed. A failure is recorded and a default action returned, since
// value() is reached only after ok(); tests of refused input call idle_feed_trigger directly.
IdlePipelineActionValue trigger(IdlePipeline& p, std::vector<SessionDataValue> s, std::vector<MemoryEntryValue> m = {},
                                double now = 5.0) {
  auto out = idle_feed_trigger(p, s, m, now);
  EXPECT_TRUE(out.ok());
  return out.ok() ? out.value() : IdlePipelineActionValue{};
}

// The insight text equals the memory "remember this" used below, so curating removes that memory;
// the removed index then tells which snapshot was used.
const std::string kReply = R"({"insights":[{"text":"remember this","confidence":0.9}]})";

}  // namespace

TEST(IdleCycle, StateTable) {
  IdlePipeline p("agent-7");
  EXPECT_TRUE(p.is_idle());
  EXPECT_EQ(feed_synthesis_result(p, kReply).kind, "aborted");
  EXPECT_TRUE(p.is_idle());

  // Without sessions: noop, nothing set, state unchanged.
  auto noop = trigger(p, {});
  EXPECT_EQ(noop.kind, "noop");
  EXPECT_FALSE(noop.messages || noop.agent_id || noop.curation_result || noop.run_result);
  EXPECT_TRUE(p.is_idle());

  // 42.9 is cut to whole milliseconds and shows up as extracted_at_ms 42 in the commit.
  auto synth = trigger(p, {session("s1")}, mems({"remember this"}), 42.9);
  EXPECT_EQ(synth.kind, "synthesize_insights");
  ASSERT_TRUE(synth.messages);
  EXPECT_EQ(synth.messages->size(), 2u);
  EXPECT_EQ((*synth.messages)[0].role, "system");
  EXPECT_EQ((*synth.messages)[1].role, "user");
  EXPECT_FALSE(synth.agent_id || synth.curation_result || synth.run_result);
  EXPECT_FALSE(p.is_idle());

  // A noop keeps the pending cycle; the commit curates against its snapshot.
  EXPECT_EQ(trigger(p, {}, mems({"other"})).kind, "noop");
  auto commit = feed_synthesis_result(p, kReply);
  EXPECT_EQ(commit.kind, "commit_memories");
  EXPECT_FALSE(commit.messages);
  EXPECT_EQ(commit.agent_id, "agent-7");
  ASSERT_TRUE(commit.curation_result && commit.run_result);
  EXPECT_EQ(commit.curation_result->to_remove_indices, (std::vector<uint32_t>{0}));
  ASSERT_EQ(commit.curation_result->to_add.size(), 1u);
  EXPECT_EQ(commit.curation_result->to_add[0].metadata,
            R"({"confidence":0.9,"extracted_at_ms":42,"kind":"synthesized","session_id":"synthetic"})");
  EXPECT_EQ(commit.run_result->sessions_processed, 1u);
  EXPECT_EQ(commit.run_result->insights_extracted, commit.curation_result->stats.insights_processed);
  EXPECT_TRUE(std::holds_alternative<idle::Done>(p.state()));
  EXPECT_FALSE(p.is_idle());

  // Done: a second reply is aborted, a noop keeps Done.
  EXPECT_EQ(feed_synthesis_result(p, kReply).kind, "aborted");
  EXPECT_EQ(trigger(p, {}).kind, "noop");
  EXPECT_TRUE(std::holds_alternative<idle::Done>(p.state()));

  // A trigger after a commit starts a new cycle without reset.
  EXPECT_EQ(trigger(p, {session("s2")}).kind, "synthesize_insights");
  EXPECT_EQ(feed_synthesis_result(p, "plain").kind, "commit_memories");
  p.reset();
  EXPECT_TRUE(p.is_idle());

  // Reset drops a pending cycle.
  trigger(p, {session("s3")});
  p.reset();
  EXPECT_TRUE(p.is_idle());
  EXPECT_EQ(feed_synthesis_result(p, kReply).kind, "aborted");
}

TEST(IdleCycle, SecondTriggerReplacesThePendingCycle) {
  IdlePipeline p("a");
  trigger(p, {session("first")}, mems({"remember this"}), 1.0);
  // Both the memories and the time must come from this call: index 1 instead of 0, and 2000 from
  // 2000.5 instead of 1.
  trigger(p, {session("second")}, mems({"x", "remember this"}), 2000.5);
  auto commit = feed_synthesis_result(p, kReply);
  EXPECT_EQ(commit.curation_result->to_remove_indices, (std::vector<uint32_t>{1}));
  EXPECT_NE(commit.curation_result->to_add[0].metadata.find("\"extracted_at_ms\":2000,"), std::string::npos);
}

TEST(IdleCycle, NowMsFollowsTheTimeRule) {
  // Negative and NaN times become 0, fractions are dropped, and a value past the 64-bit range
  // stops at 2^64 - 1.
  const std::pair<double, const char*> cases[] = {
      {-5.0, "0"}, {std::nan(""), "0"}, {1.9, "1"}, {1e30, "18446744073709551615"}};
  for (auto [now, shown] : cases) {
    IdlePipeline p("a");
    trigger(p, {session("s")}, {}, now);
    auto commit = feed_synthesis_result(p, kReply);
    EXPECT_NE(commit.curation_result->to_add[0].metadata.find(std::string("\"extracted_at_ms\":") + shown + ","),
              std::string::npos)
        << now;
  }
}

TEST(IdleCycle, OnlyTheFirstTwentySessionsAreUsedButAllAreChecked) {
  std::vector<SessionDataValue> sessions;
  // Ids run from s0 to s24: s19 is the 20th session and the last in the prompt, s20 the first left
  // out.
  for (int i = 0; i < 25; ++i) sessions.push_back(session("s" + std::to_string(i)));
  IdlePipeline p("a");
  auto synth = trigger(p, sessions);
  const std::string user = (*synth.messages)[1].content.str();
  EXPECT_NE(user.find("### Session s19\n"), std::string::npos);
  EXPECT_EQ(user.find("### Session s20\n"), std::string::npos);
  EXPECT_EQ(feed_synthesis_result(p, kReply).run_result->sessions_processed, 20u);

  // A bad session beyond the 20th still fails the call, and nothing changes.
  IdlePipeline q("a");
  trigger(q, {session("pending")}, mems({"remember this"}));
  auto bad = sessions;
  // Two bad roles, at 22 and 23: the message must name the first in order.
  bad[22].messages.push_back(msg("robot", "x"));
  bad[23].messages.push_back(msg("wizard", "x"));
  auto failed = idle_feed_trigger(q, bad, {}, 1.0);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.failure().message, "invalid role: robot");
  MessageValue call = msg("assistant", "");
  // The arguments are a lone brace, so the failure carries the JSON reader's error text, position
  // included. Session 23 still has its bad role, but 22 is reported first.
  call.tool_calls = {ToolCallValue{"c1", "t", "{"}};
  bad[22] = session("bad", {call});
  failed = idle_feed_trigger(q, bad, {}, 1.0);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.failure().message, "invalid JSON arguments: EOF while parsing an object at line 1 column 1");
  auto commit = feed_synthesis_result(q, kReply);  // the earlier cycle is still pending
  EXPECT_EQ(commit.curation_result->to_remove_indices, (std::vector<uint32_t>{0}));
}

TEST(IdleCycle, MemoryMetadataIsReadLeniently) {
  IdlePipeline p("a");
  trigger(p, {session("s")}, {MemoryEntryValue{"remember this", 0.1, "{not json"}});
  // Looked at before the reply is fed, since the reply moves the pipeline out of AwaitingSynthesis
  // and std::get would then throw.
  const auto& pending = std::get<idle::AwaitingSynthesis>(p.state());
  EXPECT_TRUE(pending.existing_memories[0].metadata.is_null());
  EXPECT_EQ(feed_synthesis_result(p, kReply).curation_result->stats.conflicts_resolved, 1u);
}

TEST(IdleCycle, RuleInsightsReachThePromptAndTheCommit) {
  std::vector<MessageValue> m = {msg("user", "fix it")};
  MessageValue call = msg("assistant", "");
  call.tool_calls = {ToolCallValue{"1", "read", "{}"}, ToolCallValue{"2", "edit", "{}"}};
  m.push_back(call);
  m.push_back(msg("tool", "done"));
  m.push_back(msg("assistant", "fixed"));
  IdlePipeline p("a");
  auto synth = trigger(p, {session("trace-9", m)});
  // The literal is split because a hex escape takes in the hex digits that follow: \x92 joined to
  // edit would swallow the e and the d. The bytes are the UTF-8 arrow U+2192, set without spaces
  // in the prompt but with spaces in the committed text.
  EXPECT_NE((*synth.messages)[1].content.view().find("- [successful_sequence] Sequence [read\xE2\x86\x92"
                                                     "edit] succeeded for: fix it\n"),
            std::string::npos);
  auto commit = feed_synthesis_result(p, "");
  const auto& added = commit.curation_result->to_add;
  ASSERT_EQ(added.size(), 2u);  // the sequence and the empty fallback
  EXPECT_EQ(added[0].text, "Successful sequence [read \xE2\x86\x92 edit] for: fix it");
  EXPECT_NE(added[0].metadata.find("\"session_id\":\"trace-9\""), std::string::npos);
  EXPECT_EQ(commit.run_result->insights_extracted, 2u);
}

TEST(IdleCycle, ResultsNarrowTo32Bits) {
  CurationResult r;
  // Narrowing keeps the low 32 bits and does not clamp: 2^32 + 5 becomes 5, and UINT64_MAX becomes
  // UINT32_MAX.
  r.to_remove_indices = {(1ull << 32) + 5};
  r.stats = CurationStats{(1ull << 32) + 1, 2, 3, 4};
  auto v = from_core(r);
  EXPECT_EQ(v.to_remove_indices, (std::vector<uint32_t>{5}));
  EXPECT_EQ(v.stats.insights_processed, 1u);
  EXPECT_EQ(from_core(IdleRunResult{(1ull << 33) + 7, UINT64_MAX}).insights_extracted, UINT32_MAX);
}
