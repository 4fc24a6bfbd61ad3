/*
 * Checks that the loop's internal messages, actions and observations turn into value structs
 * unchanged, and that the functions driving the loop with such values hand out what the state
 * machine holds. The helpers flatten messages and tools into string lists, so whole conversations
 * compare in one EXPECT_EQ. One message with text, image, audio and tool-result parts feeds the
 * direct conversions, by copy and by move. A two-turn run then goes through start, reply and tool
 * results, and compares with the machine at each call_llm. The last tests cover the text taken
 * from parts and the shared JSON holder.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agent_loop/loop_values.hpp"

using namespace kernel;

namespace {

// Every field of a message value, flattened, so two conversions can be compared.
std::vector<std::string> flat(const MessageValue& v) {
  // A missing token count becomes "-", which no printed number can equal, so it stays distinct
  // from a count of 0.
  std::vector<std::string> out{v.role.str(), v.content.str(), v.token_count ? std::to_string(*v.token_count) : "-"};
  for (const auto& c : v.tool_calls) out.insert(out.end(), {c.id.str(), c.name.str(), c.arguments.str()});
  // An absent part list and an empty one flatten alike, so a test that cares about the difference
  // has to look at content_parts itself.
  if (v.content_parts) {
    for (const auto& p : *v.content_parts) {
      out.push_back(p.type);
      // A char, not a one-letter literal, before the std::string: GCC 12 reports a false overlap (-Wrestrict).
      const auto field = [&](const auto& f) { out.push_back(f ? '=' + std::string(std::string_view(*f)) : "-"); };
      // The leading '=' marks a field that is present: an empty text gives "=", an absent one "-",
      // and a text that is itself "-" gives "=-".
      field(p.text), field(p.url), field(p.data), field(p.media_type), field(p.detail), field(p.call_id),
          field(p.output);
      out.push_back(p.is_error ? (*p.is_error ? "T" : "F") : "-");
    }
  }
  return out;
}

std::vector<MessageValue> values_of(const std::vector<Message>& messages) { return messages_from_core(messages); }

// Builds a message to stress conversion, not a realistic one: a tool role that also carries calls,
// and two texts with other kinds between them.
Message every_part_kind() {
  Message m;
  m.role = Role::Tool;
  m.content = std::vector<ContentPart>{
      TextPart{"first"}, ImagePart{"http://x/y.png", std::nullopt, "image/png", ""}, AudioPart{"AAAA", "audio/wav"},
      ToolResultPart{std::string(100, 'o'), InlineString("call-with-a-rather-long-identifier"), true},
      TextPart{"second"}};
  m.token_count = 7;
  JsonObject args;
  // "b" goes in before "a", yet the tests expect {"a":...,"b":1}, so the written form must not
  // follow insertion order.
  args.set("b", JsonValue::uint(1));
  args.set("a", JsonValue::array({JsonValue::number(1e16), JsonValue::sint(-3)}));
  m.tool_calls = {ToolCall{InlineString("c1"), InlineString("f"), JsonValue::object(std::move(args))}};
  return m;
}

}  // namespace

TEST(LoopValues, MovingConversionEqualsCopyingOne) {
  const Message m = every_part_kind();
  const MessageValue copied = from_core(m);
  // The two texts are joined by one newline; the image, audio and tool output between them leave
  // nothing behind, not even an empty line.
  EXPECT_EQ(copied.content, "first\nsecond");
  EXPECT_EQ(copied.tool_calls.at(0).arguments, R"({"a":[1e+16,-3],"b":1})");
  // m is const and serves again below, so a separate copy is given up to the moving overload.
  Message again = m;
  EXPECT_EQ(flat(from_core(std::move(again))), flat(copied));
  // The second message has plain text and no parts, to show that moving a list does not invent a
  // part list for it.
  std::vector<Message> list{m, Message::text_message(Role::User, std::string(40, 'u'))};
  const auto moved = messages_from_core(std::move(list));
  ASSERT_EQ(moved.size(), 2u);
  EXPECT_EQ(flat(moved[0]), flat(copied));
  EXPECT_EQ(moved[1].content, std::string(40, 'u'));
  EXPECT_FALSE(moved[1].content_parts);
}

TEST(LoopValues, EachActionKindSetsItsFieldsOnly) {
  LoopAction call{LoopAction::CallLLM{{every_part_kind()}, {}}};
  LoopActionValue v = from_core(std::move(call));
  EXPECT_EQ(v.kind, "call_llm");
  ASSERT_TRUE(v.messages && v.tools);
  // The action still carries internal messages, so they need their own from_core before they can
  // be flattened.
  EXPECT_EQ(flat(from_core(v.messages->at(0))), flat(from_core(every_part_kind())));
  // An empty tool list is present but empty here, whereas the other action kinds leave tools
  // unset.
  EXPECT_TRUE(v.tools->empty());
  EXPECT_FALSE(v.calls || v.result);

  v = from_core(LoopAction{LoopAction::ExecuteTools{every_part_kind().tool_calls}});
  EXPECT_EQ(v.kind, "execute_tools");
  ASSERT_TRUE(v.calls);
  EXPECT_EQ(v.calls->at(0).arguments, R"({"a":[1e+16,-3],"b":1})");
  EXPECT_FALSE(v.messages || v.tools || v.result);

  // 1 << 40 does not fit in 32 bits: a counter narrowed on the way would come out as 0.
  v = from_core(LoopAction{LoopAction::Done{LoopResult{std::nullopt, 1ull << 40, 3, Termination::TokenBudget}}});
  EXPECT_EQ(v.kind, "done");
  ASSERT_TRUE(v.result);
  EXPECT_EQ(v.result->termination, "token_budget");
  EXPECT_FALSE(v.result->final_message);
  EXPECT_EQ(v.result->total_tokens_used, 1ull << 40);
  EXPECT_EQ(v.result->turns_used, 3u);
  EXPECT_FALSE(v.messages || v.tools || v.calls);

  const LoopObservationValue o = from_core(LoopObservation{0.25, CompressionLevel::ContextCollapse});
  EXPECT_EQ(o.kind, "compressed");
  EXPECT_EQ(o.action, std::optional<std::string>("context_collapse"));
  EXPECT_EQ(o.rho_after, std::optional<double>(0.25));
}

namespace {

// Keeps one inner list per message, so a field that slips from one message into its neighbour
// shows as a difference.
std::vector<std::vector<std::string>> flat_all(const std::vector<MessageValue>& ms) {
  std::vector<std::vector<std::string>> out;
  for (const auto& m : ms) out.push_back(flat(m));
  return out;
}

std::vector<std::string> flat_tools(const std::vector<ToolSchemaValue>& ts) {
  std::vector<std::string> out;
  for (const auto& t : ts) out.insert(out.end(), {t.name, t.description, t.parameters});
  return out;
}

// What the Python face hands out for a "call_llm" must be the internal action
// of that moment, converted.
void expect_call_llm_is_machine_action(const LoopActionValue& v, const LoopStateMachine& m) {
  // A failed ASSERT leaves this helper but not the calling test, which then goes on with its own
  // checks.
  ASSERT_EQ(v.kind, "call_llm");
  ASSERT_TRUE(v.messages && v.tools);
  // This reads the machine's present state, so v must come from the latest call on m; after a
  // further feed the two would differ.
  const LoopAction internal = m.call_llm_action();
  EXPECT_EQ(flat_all(values_of(*v.messages)), flat_all(messages_from_core(internal.call_llm().messages)));
  EXPECT_EQ(flat_tools(*v.tools), flat_tools(tools_from_core(internal.call_llm().tools)));
  EXPECT_EQ(flat_all(values_of(loop_render(m))), flat_all(values_of(*v.messages)));
}

}  // namespace

TEST(LoopValues, CallLlmValuesEqualTheInternalActionConverted) {
  LoopPolicy policy;
  policy.max_turns = 2;
  LoopStateMachine m(policy);
  // The schema lists "type" before "a"; the check after the start expects the keys sorted and the
  // numbers in the array left in order.
  ASSERT_TRUE(loop_set_tools(m, {ToolSchemaValue{"search", "Searches.", R"({"type":"object","a":[1,2]})"}}).ok());
  loop_set_available_skills(m, {SkillMetadataValue{"s", "does s", std::nullopt, {}, std::nullopt, 0}});
  m.context.memory_enabled = true;

  LoopActionValue v = loop_start(m, RuntimeTaskValue{"goal", {"one"}});
  expect_call_llm_is_machine_action(v, m);
  // One tool was registered above; the other two are added by the machine, which here has a skill
  // and memory switched on.
  EXPECT_EQ(v.tools->size(), 3u);
  EXPECT_EQ(v.tools->at(0).parameters, R"({"a":[1,2],"type":"object"})");

  // Turn 1: a reply with calls, then results (one output long enough to be shared).
  MessageValue reply{"assistant",
                     "calling",
                     12,
                     {ToolCallValue{"c1", "search", R"({ "q" : "x", "n": 1 })"},
                      ToolCallValue{"c2", "search", std::string(300, ' ') + "[]"}},
                     std::nullopt};
  v = loop_feed_llm_response(m, reply).value();
  ASSERT_EQ(v.kind, "execute_tools");
  EXPECT_EQ(v.calls->at(0).arguments, R"({"n":1,"q":"x"})");
  // The 300 blanks before the brackets are gone: arguments are parsed and written again, not
  // passed through as text.
  EXPECT_EQ(v.calls->at(1).arguments, "[]");
  v = loop_feed_tool_results(
      m, {ToolResultValue{"c1", std::string(500, 'r'), false, 30}, ToolResultValue{"c2", "short", true, 4}});
  expect_call_llm_is_machine_action(v, m);
  ASSERT_EQ(v.messages->size(), 5u);  // task, dashboard, reply, two results
  EXPECT_EQ(from_core(v.messages->at(2)).tool_calls.at(0).arguments, R"({"n":1,"q":"x"})");
  EXPECT_EQ(from_core(v.messages->at(3)).content_parts->at(0).output, std::optional<SharedText>(std::string(500, 'r')));

  // Turn 2 reaches max_turns: the messages still come, the tools do not.
  v = loop_feed_llm_response(m, reply).value();
  // An empty result list still completes the turn, although the reply asked for two calls.
  v = loop_feed_tool_results(m, {});
  expect_call_llm_is_machine_action(v, m);
  EXPECT_TRUE(v.tools->empty());
}

TEST(LoopValues, MessageTextFromItsTextParts) {
  // The third case holds "a", an audio part, "" and "b": the empty text keeps its place in the
  // join and gives "a\n\nb", while the audio adds no separator.
  const struct {
    std::vector<ContentPart> parts;
    std::string content;
  } cases[] = {
      {{ToolResultPart{"out", InlineString("c"), false}}, ""},
      {{ToolResultPart{"out", InlineString("c"), false}, TextPart{std::string(40, 't')}}, std::string(40, 't')},
      {{TextPart{"a"}, AudioPart{"x", "audio/wav"}, TextPart{""}, TextPart{"b"}}, "a\n\nb"},
  };
  for (const auto& c : cases) {
    Message m;
    m.content = c.parts;
    EXPECT_EQ(from_core(m).content, c.content);
    // The temporary copy selects the moving overload, which has to work out the same text.
    EXPECT_EQ(from_core(Message(m)).content, c.content);
  }
}

TEST(SharedJson, TextIsTheCompactFormOfTheValue) {
  EXPECT_EQ(SharedJson().text(), "null");
  EXPECT_TRUE(SharedJson().value().is_null());
  EXPECT_EQ(SharedJson(JsonValue::null()).text(), "null");
  JsonObject o;
  o.set("z", JsonValue::string("caf\u00e9 \"q\""));
  o.set("a", JsonValue::array({JsonValue::boolean(false), JsonValue::sint(-1)}));
  const JsonValue value = JsonValue::object(o);
  const SharedJson j(value);
  // The cached text must agree with a fresh compact write, here with quotes to escape, a non-ASCII
  // letter and keys set out of order.
  EXPECT_EQ(j.text(), value.write_compact());
  EXPECT_EQ(j.value(), value);
  const SharedJson copy = j;
  EXPECT_EQ(copy, j);
  EXPECT_EQ(copy.text(), j.text());
  EXPECT_FALSE(copy == SharedJson(JsonValue::uint(1)));
  // Two holders built separately are equal by value, so equality does not depend on sharing one
  // block.
  EXPECT_EQ(SharedJson(JsonValue::uint(1)), SharedJson(JsonValue::uint(1)));
}
