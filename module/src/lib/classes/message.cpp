// Message: one conversation message, validated only when an engine takes it in.
// A message read from a render shares the context's record until a setter
// changes it.
#include "frame/def.hpp"
#include "types/debug_form.hpp"
#include "types/values.hpp"

namespace {

using kernel::ContentPartValue;
using kernel::MessageRecord;
using kernel::MessageValue;
using kernel::SharedText;
using kernel::ToolCallValue;

MessageRecord make(std::string role, SharedText content, std::optional<uint32_t> token_count,
                   std::optional<std::vector<ToolCallValue>> tool_calls,
                   std::optional<std::vector<ContentPartValue>> content_parts) {
  MessageValue v;
  v.role = std::move(role);
  v.content = std::move(content);
  v.token_count = token_count;
  if (tool_calls) v.tool_calls = std::move(*tool_calls);
  v.content_parts = std::move(content_parts);
  return MessageRecord(std::move(v));
}

std::string_view role(const MessageRecord& r) { return r.role(); }
SharedText content(const MessageRecord& r) { return r.content(); }
std::optional<uint32_t> token_count(const MessageRecord& r) { return r.token_count(); }
std::vector<ToolCallValue> tool_calls(const MessageRecord& r) { return r.tool_calls(); }
std::optional<std::vector<ContentPartValue>> content_parts(const MessageRecord& r) { return r.content_parts(); }

void set_role(MessageRecord& r, std::string v) { r.edit().role = std::move(v); }
void set_content(MessageRecord& r, SharedText v) { r.edit().content = std::move(v); }
void set_token_count(MessageRecord& r, std::optional<uint32_t> v) { r.edit().token_count = v; }
void set_content_parts(MessageRecord& r, std::optional<std::vector<ContentPartValue>> v) {
  r.edit().content_parts = std::move(v);
}

std::string repr(const MessageRecord& r) {
  std::string out = "Message(role=";
  kernel::append_debug_str(out, r.role());
  out += ", content=";
  kernel::append_debug_str(out, r.content());
  out += ", tokens=";
  out += kernel::debug_opt(r.token_count());
  if (auto parts = r.part_count()) out += ", parts=" + std::to_string(*parts);
  out += ")";
  return out;
}

const frame::Registration reg =
    frame::ClassBuilder<MessageRecord>(2, "Message")
        .constructor<&make>("(role, content, token_count=None, tool_calls=None, content_parts=None)",
                            {"role", "content", "token_count", "tool_calls", "content_parts"}, 2)
        .property<&role, &set_role>("role")
        .property<&content, &set_content>("content")
        .property<&content_parts, &set_content_parts>("content_parts")
        .property<&token_count, &set_token_count>("token_count")
        .computed<&tool_calls>("tool_calls")
        .repr<&repr>()
        .done();

}  // namespace
