/*
 * Builds messages, tool results and traces in one call each, so that a test can spell out a
 * conversation as a short list. Text builders fix the role, calls() adds tool calls to an
 * assistant message, and results() wraps tool results into a tool message through with_parts().
 * The ids passed to calls() and to ok() or fail() are what pairs a call with its result; nothing
 * here checks that they match.
 */
#pragma once
// Small message builders for the idle pipeline's suites.
#include <string>
#include <utility>
#include <vector>

#include "memory/curator/insight.hpp"
#include "records/message.hpp"

namespace idle_fixtures {

using namespace kernel;

inline Message sys(std::string t) { return Message::text_message(Role::System, std::move(t)); }
inline Message user(std::string t) { return Message::text_message(Role::User, std::move(t)); }
inline Message asst(std::string t) { return Message::text_message(Role::Assistant, std::move(t)); }

// An assistant message calling tools: {call id, tool name} pairs.
inline Message calls(std::vector<std::pair<std::string, std::string>> id_name, std::string text = "") {
  Message m = Message::text_message(Role::Assistant, std::move(text));
  std::vector<ToolCall> list;
  // Every call gets default arguments, since only id and name are given.
  for (auto& [id, name] : id_name) list.push_back(ToolCall{InlineString(id), InlineString(name), {}});
  m.tool_calls = std::move(list);
  return m;
}

inline ToolResultPart ok(std::string id, std::string out = "ok") {
  return ToolResultPart{std::move(out), InlineString(id), false};
}
// Differs from ok() in the error flag and the default text.
inline ToolResultPart fail(std::string id, std::string out = "boom") {
  return ToolResultPart{std::move(out), InlineString(id), true};
}

// Sets role and content and leaves the other fields, such as the token count, at their defaults.
inline Message with_parts(Role role, std::vector<ContentPart> parts) {
  Message m;
  m.role = role;
  m.content = std::move(parts);
  return m;
}
inline Message results(std::vector<ToolResultPart> parts) {
  // The range constructor converts each ToolResultPart into a ContentPart, keeping the order.
  std::vector<ContentPart> cp(parts.begin(), parts.end());
  return with_parts(Role::Tool, std::move(cp));
}

// A count of 0 gives an empty string.
inline std::string repeat(std::string_view unit, std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += unit;
  return s;
}

inline Trace trace(std::string id, std::vector<Message> messages) { return Trace{std::move(id), std::move(messages)}; }

}  // namespace idle_fixtures
