#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agent_loop/loop_values.hpp"

using namespace kernel;

namespace {

// Every field of a message value, flattened, so two conversions can be compared.
std::vector<std::string> flat(const MessageValue& v) {
  std::vector<std::string> out{v.role, v.content.str(), v.token_count ? std::to_string(*v.token_count) : "-"};
  for (const auto& c : v.tool_calls) out.insert(out.end(), {c.id, c.name, c.arguments});
  if (v.content_parts) {
    for (const auto& p : *v.content_parts) {
      out.push_back(p.type);
      const auto field = [&](const auto& f) { out.push_back(f ? "=" + std::string(std::string_view(*f)) : "-"); };
      field(p.text), field(p.url), field(p.data), field(p.media_type), field(p.detail), field(p.call_id), field(p.output);
      out.push_back(p.is_error ? (*p.is_error ? "T" : "F") : "-");
    }
  }
  return out;
}

Message every_part_kind() {
  Message m;
  m.role = Role::Tool;
  m.content = std::vector<ContentPart>{
      TextPart{"first"}, ImagePart{"http://x/y.png", std::nullopt, "image/png", ""}, AudioPart{"AAAA", "audio/wav"},
      ToolResultPart{std::string(100, 'o'), InlineString("call-with-a-rather-long-identifier"), true},
      TextPart{"second"}};
  m.token_count = 7;
  JsonObject args;
  args.set("b", JsonValue::uint(1));
  args.set("a", JsonValue::array({JsonValue::number(1e16), JsonValue::sint(-3)}));
  m.tool_calls = {ToolCall{InlineString("c1"), InlineString("f"), JsonValue::object(std::move(args))}};
  return m;
}

}  // namespace

TEST(LoopValues, MovingConversionEqualsCopyingOne) {
  const Message m = every_part_kind();
  const MessageValue copied = from_core(m);
  EXPECT_EQ(copied.content, "first\nsecond");
  EXPECT_EQ(copied.tool_calls.at(0).arguments, R"({"a":[1e+16,-3],"b":1})");
  Message again = m;
  EXPECT_EQ(flat(from_core(std::move(again))), flat(copied));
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
  EXPECT_EQ(flat(v.messages->at(0)), flat(from_core(every_part_kind())));
  EXPECT_TRUE(v.tools->empty());
  EXPECT_FALSE(v.calls || v.result);

  v = from_core(LoopAction{LoopAction::ExecuteTools{every_part_kind().tool_calls}});
  EXPECT_EQ(v.kind, "execute_tools");
  ASSERT_TRUE(v.calls);
  EXPECT_EQ(v.calls->at(0).arguments, R"({"a":[1e+16,-3],"b":1})");
  EXPECT_FALSE(v.messages || v.tools || v.result);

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
