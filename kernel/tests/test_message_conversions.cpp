/*
 * Pins down how a message value is normalised on its way to the internal message and back, and
 * which inputs are refused. A table gives each input with the value expected after to_core and
 * from_core, and one comparison helper checks it for the copying and moving forms, single and in
 * lists. A second test looks at the internal message between the two steps, to see which part kind
 * each type name becomes. The last one fixes the exact error texts and the order in which role and
 * arguments are checked.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "records/values.hpp"

using namespace kernel;

namespace {

using Opt = std::optional<std::string>;

// Builds a part from positional fields. An argument given as {} means absent, while "" means
// present but empty; the cases below rely on that difference.
ContentPartValue part(std::string type, Opt text = {}, Opt url = {}, Opt data = {}, Opt media_type = {},
                      Opt detail = {}, Opt call_id = {}, Opt output = {}, std::optional<bool> is_error = {}) {
  return ContentPartValue{std::move(type), text, url, data, media_type, detail, call_id, output, is_error};
}

// The tuple holds references into p, so use it within the expression that makes it, as expect_same
// does.
auto tie_part(const ContentPartValue& p) {
  return std::tie(p.type, p.text, p.url, p.data, p.media_type, p.detail, p.call_id, p.output, p.is_error);
}

// Compares field by field. The size checks are ASSERTs because the loops index both sides, and
// going on after a mismatch could read past the shorter one.
void expect_same(const MessageValue& got, const MessageValue& want) {
  EXPECT_EQ(got.role, want.role);
  EXPECT_EQ(got.content, want.content);
  EXPECT_EQ(got.token_count, want.token_count);
  ASSERT_EQ(got.tool_calls.size(), want.tool_calls.size());
  for (std::size_t i = 0; i < got.tool_calls.size(); ++i) {
    EXPECT_EQ(got.tool_calls[i].id, want.tool_calls[i].id);
    EXPECT_EQ(got.tool_calls[i].name, want.tool_calls[i].name);
    EXPECT_EQ(got.tool_calls[i].arguments, want.tool_calls[i].arguments);
  }
  // Compares presence before size, so an empty part list is not taken for a missing one.
  ASSERT_EQ(got.content_parts.has_value(), want.content_parts.has_value());
  if (!got.content_parts) return;
  ASSERT_EQ(got.content_parts->size(), want.content_parts->size());
  for (std::size_t i = 0; i < got.content_parts->size(); ++i) {
    EXPECT_TRUE(tie_part((*got.content_parts)[i]) == tie_part((*want.content_parts)[i])) << "part " << i;
  }
}

MessageValue msg(std::string role, std::string content, std::optional<uint32_t> tokens = {},
                 std::vector<ToolCallValue> calls = {},
                 std::optional<std::vector<ContentPartValue>> parts = std::nullopt) {
  return MessageValue{std::move(role), std::move(content), tokens, std::move(calls), std::move(parts)};
}

// out is what should come back, which differs from in wherever the conversion normalises; name is
// printed when a case fails.
struct RoundTrip {
  const char* name;
  MessageValue in;
  MessageValue out;
};

}  // namespace

TEST(MessageConversions, NormalisedRoundTrip) {
  const std::string long_name(40, 'n');  // past the inline capacity of the short-string type
  // When parts are given they decide the content: "hello" with one image comes back as "", and "x"
  // with texts "a" and "b" as "a\nb". An empty part list counts as none, so there "hello" stays.
  // Each kind keeps its own fields only, so an image given a text, call id and output returns
  // without them. 4294967295 is the largest uint32_t and must survive as a count.
  const RoundTrip cases[] = {
      {"system", msg("system", "s"), msg("system", "s")},
      {"user", msg("user", "u", 0), msg("user", "u", 0)},
      {"assistant", msg("assistant", "a", 4294967295u), msg("assistant", "a", 4294967295u)},
      {"tool", msg("tool", "t"), msg("tool", "t")},
      {"empty parts list becomes None", msg("user", "hello", {}, {}, std::vector<ContentPartValue>{}),
       msg("user", "hello")},
      {"parts replace the content",
       msg("user", "hello", {}, {}, std::vector{part("image", {}, "http://x/y.png", {}, "", {})}),
       msg("user", "", {}, {}, std::vector{part("image", {}, "http://x/y.png", {}, "", {})})},
      {"image keeps its four fields, drops the rest",
       msg("user", "", {}, {}, std::vector{part("image", "txt", "u", "d", "image/png", "high", "c", "o", true)}),
       msg("user", "", {}, {}, std::vector{part("image", {}, "u", "d", "image/png", "high")})},
      {"content joins only text parts",
       msg("user", "x", {}, {},
           std::vector{part("text", "a"), part("tool_result", {}, {}, {}, {}, {}, "c1", "secret", false),
                       part("text", "b")}),
       msg("user", "a\nb", {}, {},
           std::vector{part("text", "a"), part("tool_result", {}, {}, {}, {}, {}, "c1", "secret", false),
                       part("text", "b")})},
      {"unknown types read as text",
       msg("user", "", {}, {}, std::vector{part("Text", "T", "url"), part("video"), part("", "e")}),
       msg("user", "T\n\ne", {}, {}, std::vector{part("text", "T"), part("text", ""), part("text", "e")})},
      {"audio defaults",
       msg("user", "", {}, {},
           std::vector{part("audio"), part("audio", "t", "u", "abc", ""), part("audio", {}, {}, "z", "audio/mp3")}),
       msg("user", "", {}, {},
           std::vector{part("audio", {}, {}, "", "audio/wav"), part("audio", {}, {}, "abc", ""),
                       part("audio", {}, {}, "z", "audio/mp3")})},
      {"tool result defaults", msg("tool", "", 7, {}, std::vector{part("tool_result")}),
       msg("tool", "", 7, {}, std::vector{part("tool_result", {}, {}, {}, {}, {}, "", "", false)})},
      {"tool result with a long call id",
       msg("tool", "", {}, {}, std::vector{part("tool_result", "t", {}, {}, {}, {}, long_name, "o", true)}),
       msg("tool", "", {}, {}, std::vector{part("tool_result", {}, {}, {}, {}, {}, long_name, "o", true)})},
      {"arguments rewritten compactly",
       msg("assistant", "", {},
           {{"id1", "n", "7"}, {"id2", long_name, "\"s t\""}, {"id3", "n", " { \"b\" : 1 ,\n \"a\" : [ 1 , 2 ] } "}}),
       msg("assistant", "", {},
           {{"id1", "n", "7"}, {"id2", long_name, "\"s t\""}, {"id3", "n", "{\"a\":[1,2],\"b\":1}"}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto core = to_core(c.in);
    // Stops the test at the first case refused, since the checks below read the value of the
    // result.
    ASSERT_TRUE(core.ok()) << core.failure().message;
    expect_same(from_core(core.value()), c.out);
    // The moving forms hand out the same values.
    expect_same(from_core(Message(core.value())), c.out);
    // Looks at the second of two equal messages, so a list conversion that gets just its first
    // element right is caught.
    auto again = messages_from_core(std::vector<Message>{core.value(), core.value()});
    ASSERT_EQ(again.size(), 2u);
    expect_same(again[1], c.out);
    // A const list cannot be moved from, so this reaches the copying overload for lists.
    const std::vector<Message> kept{core.value()};
    expect_same(messages_from_core(kept)[0], c.out);
  }
}

// Looks at the internal form directly, because a wrong kind could be hidden by the way back.
TEST(MessageConversions, PartsMapToTheirInternalKinds) {
  auto core = to_core(msg("user", "ignored", 3, {},
                          std::vector{part("image", {}, {}, "b64"), part("audio", {}, {}, {}, "audio/ogg"),
                                      part("tool_result", {}, {}, {}, {}, {}, "c", "out", true), part("x", "t")}));
  ASSERT_TRUE(core.ok());
  const Message& m = core.value();
  EXPECT_EQ(m.role, Role::User);
  EXPECT_EQ(m.token_count, 3u);
  ASSERT_FALSE(m.is_text());
  ASSERT_EQ(m.parts().size(), 4u);
  // The image's absent fields stay absent, whereas the audio part below, given no data, gets an
  // empty string.
  EXPECT_EQ(std::get<ImagePart>(m.parts()[0]), (ImagePart{std::nullopt, "b64", std::nullopt, std::nullopt}));
  EXPECT_EQ(std::get<AudioPart>(m.parts()[1]), (AudioPart{"", "audio/ogg"}));
  EXPECT_EQ(std::get<ToolResultPart>(m.parts()[2]), (ToolResultPart{"out", "c", true}));
  // "x" is no known type, so the part is read as text and keeps its "t".
  EXPECT_EQ(std::get<TextPart>(m.parts()[3]), TextPart{"t"});

  // With no part list the message stays in its plain text form, and the call arguments become a
  // parsed object instead of a string.
  auto text = to_core(msg("assistant", "plain", std::nullopt, {{"i", "n", "{}"}}));
  ASSERT_TRUE(text.ok());
  ASSERT_TRUE(text.value().is_text());
  EXPECT_EQ(text.value().text(), "plain");
  EXPECT_EQ(text.value().token_count, std::nullopt);
  ASSERT_EQ(text.value().tool_calls.size(), 1u);
  EXPECT_EQ(text.value().tool_calls[0].id.view(), "i");
  EXPECT_TRUE(text.value().tool_calls[0].arguments.value().is_object());
}

// Each refusal carries one message, which has to match to the byte.
TEST(MessageConversions, RefusesBadRolesAndBadArguments) {
  struct Case {
    const char* name;
    MessageValue in;
    std::string error;
  };
  // The length is passed because the literal holds a NUL; without it the string would end after
  // "us" and the NUL would never be tested.
  const std::string nul_role("us\0er", 5);
  // The first case is wrong in both role and arguments and must report the role, so the role is
  // checked first. In the last two, the second call is good in one and bad in the other, yet the
  // error is the same: conversion stops at the first bad call. Roles are matched whole, so a
  // capital or a trailing blank is enough to refuse one.
  const Case cases[] = {
      {"capital role before bad arguments", msg("Assistant", "", {}, {{"i", "n", "{"}}), "invalid role: Assistant"},
      {"empty role", msg("", ""), "invalid role: "},
      {"role with blank", msg("user ", ""), "invalid role: user "},
      {"role kept unescaped", msg(nul_role, ""), "invalid role: " + nul_role},
      {"first bad call ends it", msg("assistant", "", {}, {{"i", "n", "{"}, {"j", "n", "{\"ok\":1}"}}),
       "invalid JSON arguments: EOF while parsing an object at line 1 column 1"},
      {"later calls not examined", msg("assistant", "", {}, {{"i", "n", "{"}, {"j", "n", "]"}}),
       "invalid JSON arguments: EOF while parsing an object at line 1 column 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto core = to_core(c.in);
    ASSERT_FALSE(core.ok());
    EXPECT_EQ(core.failure().message, c.error);
  }
  // A single call can be converted by itself and fails under the same prefix. rfind with position
  // 0 tests for a match at the very start; the parser's own wording after it is left open.
  auto call = to_core(ToolCallValue{"i", "n", "[1,"});
  ASSERT_FALSE(call.ok());
  EXPECT_EQ(call.failure().message.rfind("invalid JSON arguments: ", 0), 0u);
}
