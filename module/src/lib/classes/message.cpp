// Message: one conversation message, validated only when an engine takes it in.
#include "frame/def.hpp"
#include "types/debug_form.hpp"
#include "types/values.hpp"

namespace {

using kernel::MessageValue;

MessageValue make_message(std::string role, std::string content, std::optional<uint32_t> token_count,
                          std::optional<std::vector<kernel::ToolCallValue>> tool_calls,
                          std::optional<std::vector<kernel::ContentPartValue>> content_parts) {
  MessageValue v;
  v.role = std::move(role);
  v.content = std::move(content);
  v.token_count = token_count;
  if (tool_calls) v.tool_calls = std::move(*tool_calls);
  v.content_parts = std::move(content_parts);
  return v;
}

std::string repr(const MessageValue& v) {
  std::string out = "Message(role=";
  kernel::append_debug_str(out, v.role);
  out += ", content=";
  kernel::append_debug_str(out, v.content);
  out += ", tokens=";
  out += kernel::debug_opt(v.token_count);
  if (v.content_parts) out += ", parts=" + std::to_string(v.content_parts->size());
  out += ")";
  return out;
}

const frame::Registration reg =
    frame::ClassBuilder<MessageValue>(2, "Message")
        .constructor<&make_message>("(role, content, token_count=None, tool_calls=None, content_parts=None)",
                                    {"role", "content", "token_count", "tool_calls", "content_parts"}, 2)
        .field<&MessageValue::role>("role")
        .field<&MessageValue::content>("content")
        .field<&MessageValue::content_parts>("content_parts")
        .field<&MessageValue::token_count>("token_count")
        .readonly<&MessageValue::tool_calls>("tool_calls")
        .repr<&repr>()
        .done();

}  // namespace
