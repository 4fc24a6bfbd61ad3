// Message: one conversation message, validated only when an engine takes it in.
// A message read from a render shares the context's record until a setter
// changes it.
#include "frame/def.hpp"
#include "frame/repr.hpp"
#include "types/values.hpp"

namespace {

// What the role and content getters hand out, read from the record while it
// is borrowed.
struct RoleOf {
  const kernel::MessageRecord* record;
};
struct ContentOf {
  const kernel::MessageRecord* record;
};

}  // namespace

// The role of a shared message is one of a fixed set of str objects, made once
// and kept for the life of the process.
template <>
struct frame::Conv<RoleOf> {
  static PyObject* to(RoleOf r) {
    const kernel::Message* m = r.record->shared();
    if (!m) return str_to_py(r.record->role());
    static PyObject* names[4] = {};
    PyObject*& name = names[static_cast<std::size_t>(m->role) & 3];
    if (!name) {
      name = PyUnicode_InternFromString(std::string(kernel::role_name(m->role)).c_str());
      if (!name) return nullptr;
    }
    Py_INCREF(name);
    return name;
  }
};

template <>
struct frame::Conv<ContentOf> {
  static PyObject* to(ContentOf c) {
    kernel::SharedText joined;
    return str_to_py(c.record->content_view(joined));
  }
};

namespace {

using kernel::ContentPartValue;
using kernel::MessageRecord;
using kernel::MessageValue;
using kernel::SharedText;
using kernel::ToolCallValue;

RoleOf role(const MessageRecord& r) { return RoleOf{&r}; }
ContentOf content(const MessageRecord& r) { return ContentOf{&r}; }
std::optional<uint32_t> token_count(const MessageRecord& r) { return r.token_count(); }
std::vector<ToolCallValue> tool_calls(const MessageRecord& r) { return r.tool_calls(); }
std::optional<std::vector<ContentPartValue>> content_parts(const MessageRecord& r) { return r.content_parts(); }

// Accepts any text: nothing here compares it with the four role names.
void set_role(MessageRecord& r, SharedText v) { r.edit().role = std::move(v); }
void set_content(MessageRecord& r, SharedText v) { r.edit().content = std::move(v); }
void set_token_count(MessageRecord& r, std::optional<uint32_t> v) { r.edit().token_count = v; }
void set_content_parts(MessageRecord& r, std::optional<std::vector<ContentPartValue>> v) {
  r.edit().content_parts = std::move(v);
}

// `parts` shows a number, not the parts, and appears only when part_count() holds a value; a held
// 0 would still be printed.
std::string repr(const MessageRecord& r) {
  frame::Repr out("Message");
  out.str("role", r.role()).str("content", r.content()).opt("tokens", r.token_count());
  if (auto parts = r.part_count()) out.num("parts", *parts);
  return out;
}

// `tool_calls` is declared with a getter and no setter. That getter returns a vector by value,
// which becomes a new list on each read, so appending to the list from Python leaves the message
// unchanged.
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
