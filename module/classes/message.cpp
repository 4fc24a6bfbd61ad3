// Message: one conversation message, validated only when an engine takes it in.
// A message read from a render shares the context's record until a setter
// changes it.
#include "frame/class_builder.hpp"
#include "frame/repr.hpp"
#include "frame/results.hpp"
#include "records/values.hpp"

namespace {

using kernel::ContentPartValue;
using kernel::MessageRecord;
using kernel::MessageValue;
using kernel::SharedText;
using kernel::ToolCallValue;

// A shared message's role is one of four str objects made once.
using RoleText = frame::FixedText<kernel::Role, 4>;
RoleText role(const MessageRecord& r) {
  if (const kernel::Message* m = r.shared())
    return RoleText::fixed(static_cast<std::size_t>(m->role), kernel::role_name(m->role));
  return RoleText::other(r.role());
}
std::string_view content_view(const MessageRecord& r, SharedText& joined) { return r.content_view(joined); }
frame::ReadText<MessageRecord, &content_view> content(const MessageRecord& r) { return {&r}; }
std::optional<uint32_t> token_count(const MessageRecord& r) { return r.token_count(); }
std::vector<ToolCallValue> tool_calls(const MessageRecord& r) { return r.tool_calls(); }
std::optional<std::vector<ContentPartValue>> content_parts(const MessageRecord& r) { return r.content_parts(); }

void set_role(MessageRecord& r, SharedText v) { r.edit().role = std::move(v); }
void set_content(MessageRecord& r, SharedText v) { r.edit().content = std::move(v); }
void set_token_count(MessageRecord& r, std::optional<uint32_t> v) { r.edit().token_count = v; }
void set_content_parts(MessageRecord& r, std::optional<std::vector<ContentPartValue>> v) {
  r.edit().content_parts = std::move(v);
}

std::string repr(const MessageRecord& r) {
  frame::Repr out("Message");
  out.str("role", r.role()).str("content", r.content()).opt("tokens", r.token_count());
  if (auto parts = r.part_count()) out.num("parts", *parts);
  return out;
}

const frame::Registration reg =
    frame::ClassBuilder<MessageRecord>("Message")
        .constructor_fields(frame::arg<&MessageValue::role>("role"), frame::arg<&MessageValue::content>("content"),
                            frame::arg<&MessageValue::token_count>("token_count", frame::kept),
                            frame::arg<&MessageValue::tool_calls>("tool_calls", frame::none),
                            frame::arg<&MessageValue::content_parts>("content_parts", frame::kept))
        .property<&role, &set_role>("role")
        .property<&content, &set_content>("content")
        .property<&content_parts, &set_content_parts>("content_parts")
        .property<&token_count, &set_token_count>("token_count")
        .computed<&tool_calls>("tool_calls")
        .repr<&repr>()
        .done();

}  // namespace
