// Message: one conversation message, validated only when an engine takes it in.
#include "frame/def.hpp"
#include "types/debug_form.hpp"
#include "types/values.hpp"

namespace {

using kernel::MessageValue;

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
    frame::ClassBuilder<MessageValue>("Message")
        .constructor_fields<frame::Arg<&MessageValue::role>, frame::Arg<&MessageValue::content>,
                            frame::Arg<&MessageValue::token_count>, frame::Arg<&MessageValue::tool_calls, true>,
                            frame::Arg<&MessageValue::content_parts>>("(role, content, token_count=None, tool_calls=None, content_parts=None)",
                                    {"role", "content", "token_count", "tool_calls", "content_parts"}, 2)
        .field<&MessageValue::role>("role")
        .field<&MessageValue::content>("content")
        .field<&MessageValue::content_parts>("content_parts")
        .field<&MessageValue::token_count>("token_count")
        .readonly<&MessageValue::tool_calls>("tool_calls")
        .repr<&repr>()
        .done();

}  // namespace
