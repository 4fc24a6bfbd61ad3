/*
 * Converts records between the form Python holds and the kernel's internal form. Going in, roles,
 * tool arguments and tool parameters are checked and can fail with a value error, while metadata
 * is read leniently and unknown part types become text. Going out, conversions cannot be refused,
 * and one template serves both copying and moving. MessageRecord sits between the two: it reads
 * straight from a shared internal message until edit() replaces that with a value of its own, so
 * its readers ask shared() first and fall back to the owned value.
 */
#include "records/values.hpp"

#include <variant>

#include "base/numeric.hpp"

namespace kernel {

Outcome<ToolCall> to_core(const ToolCallValue& v) {
  auto parsed = SharedJson::parse_strict(v.arguments);
  if (!parsed) return Failure::value_error("invalid JSON arguments: " + parsed.failure().to_string());
  return ToolCall{InlineString(v.id), InlineString(v.name), std::move(parsed).value()};
}

// Never refuses a part: a type other than the three tested here, "video" for example, becomes a
// text part, with empty text if it had none. Image fields stay optional, whereas audio and tool
// results fill absent fields with defaults. An empty media_type that is present stays empty and
// does not become "audio/wav".
ContentPart to_core(const ContentPartValue& v) {
  if (v.type == "image") return ImagePart{v.url, v.data, v.media_type, v.detail};
  if (v.type == "audio") return AudioPart{v.data.value_or(std::string()), v.media_type.value_or("audio/wav")};
  if (v.type == "tool_result") {
    return ToolResultPart{v.output.value_or(SharedText()), InlineString(v.call_id.value_or(std::string())),
                          v.is_error.value_or(false)};
  }
  return TextPart{v.text.value_or(SharedText())};
}

Outcome<Message> to_core(const MessageValue& v) {
  auto role = parse_role(v.role);
  if (!role) return Failure::value_error(std::string("invalid role: ").append(v.role.view()));
  Message m;
  m.role = *role;
  // A non-empty parts list wins and the plain content is ignored. An absent or empty list falls
  // back to the content, so the message takes its text form.
  if (v.content_parts && !v.content_parts->empty()) {
    std::vector<ContentPart> parts;
    parts.reserve(v.content_parts->size());
    for (const auto& p : *v.content_parts) parts.push_back(to_core(p));
    m.content = std::move(parts);
  } else {
    m.content = v.content;
  }
  std::vector<ToolCall> calls;
  calls.reserve(v.tool_calls.size());
  for (const auto& c : v.tool_calls) {
    auto call = to_core(c);
    // The first bad call refuses the whole message; a partly converted one is never returned.
    if (!call) return call.take_failure();
    calls.push_back(std::move(call).value());
  }
  m.tool_calls = std::move(calls);
  m.token_count = v.token_count;
  return m;
}

Outcome<ToolSchema> to_core(const ToolSchemaValue& v) {
  auto parsed = SharedJson::parse_strict(v.parameters);
  if (!parsed) return Failure::value_error("invalid JSON parameters: " + parsed.failure().to_string());
  return ToolSchema{InlineString(v.name), v.description, std::move(parsed).value()};
}

Outcome<SessionData> to_core(const SessionDataValue& v) {
  SessionData s;
  s.messages.reserve(v.messages.size());
  for (const auto& mv : v.messages) {
    auto m = to_core(mv);
    // One invalid message refuses the whole session, whereas metadata that is not JSON does not.
    if (!m) return m.take_failure();
    s.messages.push_back(std::move(m).value());
  }
  s.metadata = SharedJson::parse_lenient(v.metadata);
  s.session_id = v.session_id;
  s.agent_id = v.agent_id;
  s.created_at_ms = ms_from_float(v.created_at_ms);
  s.updated_at_ms = ms_from_float(v.updated_at_ms);
  return s;
}

ToolResult to_core(const ToolResultValue& v) {
  ToolResult r;
  r.call_id = InlineString(v.call_id);
  r.output = v.output;
  r.token_count = v.token_count;
  r.is_error = v.is_error;
  return r;
}

RuntimeTask to_core(const RuntimeTaskValue& v) { return RuntimeTask{v.goal, v.criteria}; }

SkillMetadata to_core(const SkillMetadataValue& v) {
  SkillMetadata s;
  s.name = InlineString(v.name);
  s.description = v.description;
  s.when_to_use = v.when_to_use;
  s.allowed_tools.reserve(v.allowed_tools.size());
  for (const auto& t : v.allowed_tools) s.allowed_tools.emplace_back(t);
  s.estimated_tokens = v.estimated_tokens;
  s.effort = v.effort;
  return s;
}

MemoryEntry to_core(const MemoryEntryValue& v) {
  MemoryEntry m;
  m.metadata = SharedJson::parse_lenient(v.metadata);
  m.text = v.text;
  m.score = v.score;
  return m;
}

namespace {

// One rule for copies and moves: with Move the texts are moved out of the
// record (which must not be const), otherwise copied.
template <bool Move, class X>
decltype(auto) take(X& x) {
  if constexpr (Move) {
    // Because of decltype(auto) this returns a reference, so nothing moves until the caller
    // assigns from it.
    return std::move(x);
  } else {
    // The const cast makes the assignment copy even when the record itself is not const.
    return static_cast<const X&>(x);
  }
}

// Sets only the fields that belong to the part's kind and leaves the others as ContentPartValue
// initialises them. The type strings must match those to_core tests, or a part would come back as
// text.
template <bool Move, class P>
ContentPartValue part_value(P& p) {
  ContentPartValue v;
  std::visit(
      [&](auto& part) {
        using T = std::decay_t<decltype(part)>;
        if constexpr (std::is_same_v<T, TextPart>) {
          v.type = "text";
          v.text = take<Move>(part.text);
        } else if constexpr (std::is_same_v<T, ImagePart>) {
          v.type = "image";
          v.url = take<Move>(part.url);
          v.data = take<Move>(part.data);
          v.media_type = take<Move>(part.media_type);
          v.detail = take<Move>(part.detail);
        } else if constexpr (std::is_same_v<T, AudioPart>) {
          v.type = "audio";
          v.data = take<Move>(part.data);
          v.media_type = take<Move>(part.media_type);
        } else {
          v.type = "tool_result";
          v.call_id = part.call_id.str();
          v.output = take<Move>(part.output);
          v.is_error = part.is_error;
        }
      },
      p);
  return v;
}

SharedText parts_text(const SharedList<ContentPart>& parts) {
  // One text part is shared as it is; several are joined into a new text.
  const TextPart* only = nullptr;
  std::size_t texts = 0;
  for (const auto& p : parts) {
    if (const auto* t = std::get_if<TextPart>(&p)) {
      // Ends up at the last text part seen, so it is the right one only when the count is exactly
      // 1.
      only = t;
      ++texts;
    }
  }
  // Parts of other kinds do not count: an image and one text still share that text without
  // joining.
  if (texts == 1) return only->text;
  if (texts == 0) return SharedText();
  std::string joined;
  bool first = true;
  for (const auto& p : parts) {
    if (const auto* t = std::get_if<TextPart>(&p)) {
      // A flag is used rather than a test for an empty result so that an empty first text keeps
      // its separator: "" and "b" give "\nb", while "a" and "b" give "a\nb".
      if (!first) joined.push_back('\n');
      joined += t->text.view();
      first = false;
    }
  }
  return SharedText(joined);
}

// A text message leaves content_parts unset. A parts message fills both fields: content with the
// joined texts and content_parts with the full list. Converting back then uses the list and drops
// the joined text, unless the list is empty.
template <bool Move, class M>
MessageValue message_value(M& m) {
  MessageValue v;
  v.role = role_name(m.role);
  if (m.is_text()) {
    v.content = take<Move>(std::get<SharedText>(m.content));
  } else {
    const auto& parts = m.parts();
    v.content = parts_text(parts);
    std::vector<ContentPartValue> out;
    out.reserve(parts.size());
    for (const auto& p : parts) out.push_back(part_value<false>(p));  // shared: never moved from
    v.content_parts = std::move(out);
  }
  v.tool_calls = tool_calls_from_core(m.tool_calls);
  v.token_count = m.token_count;
  return v;
}

}  // namespace

ContentPartValue from_core(const ContentPart& p) { return part_value<false>(p); }

SharedText content_text(const Message& m) { return m.is_text() ? m.text() : parts_text(m.parts()); }

std::string_view MessageRecord::role() const noexcept {
  if (const Message* m = shared()) return role_name(m->role);
  return std::get<MessageValue>(form_).role;
}

SharedText MessageRecord::content() const {
  if (const Message* m = shared()) return content_text(*m);
  return std::get<MessageValue>(form_).content;
}

// The view points into joined when texts had to be gathered from parts, and otherwise into storage
// the record holds. The caller must therefore keep both joined and the record alive and unchanged
// while using it.
std::string_view MessageRecord::content_view(SharedText& joined) const {
  if (const Message* m = shared()) {
    if (m->is_text()) return m->text().view();
    joined = parts_text(m->parts());
    return joined.view();
  }
  return std::get<MessageValue>(form_).content.view();
}

std::optional<uint32_t> MessageRecord::token_count() const noexcept {
  if (const Message* m = shared()) return m->token_count;
  return std::get<MessageValue>(form_).token_count;
}

std::vector<ToolCallValue> MessageRecord::tool_calls() const {
  if (const Message* m = shared()) return tool_calls_from_core(m->tool_calls);
  return std::get<MessageValue>(form_).tool_calls.items();
}

std::optional<std::vector<ContentPartValue>> MessageRecord::content_parts() const {
  if (const Message* m = shared()) {
    // An absent result means a text message; a message made of parts gives a list, even an empty
    // one.
    if (m->is_text()) return std::nullopt;
    std::vector<ContentPartValue> out;
    out.reserve(m->parts().size());
    for (const auto& p : m->parts()) out.push_back(from_core(p));
    return out;
  }
  const auto& parts = std::get<MessageValue>(form_).content_parts;
  if (!parts) return std::nullopt;
  return parts->items();
}

// Gives the size content_parts() would have, without converting any part; absent again means there
// is no list.
std::optional<std::size_t> MessageRecord::part_count() const noexcept {
  if (const Message* m = shared()) {
    if (m->is_text()) return std::nullopt;
    return m->parts().size();
  }
  const auto& parts = std::get<MessageValue>(form_).content_parts;
  if (!parts) return std::nullopt;
  return parts->size();
}

MessageValue MessageRecord::value() const& {
  if (const Message* m = shared()) return from_core(*m);
  return std::get<MessageValue>(form_);
}

MessageValue MessageRecord::value() && {
  // Even an expiring record must copy here, since other holders may still read the shared message.
  if (const Message* m = shared()) return from_core(*m);
  return std::move(std::get<MessageValue>(form_));
}

// Gives the record its own value on first use; later calls return that same value. Changes made
// through the reference do not reach the shared message, and the readers above see them because
// shared() then finds nothing.
MessageValue& MessageRecord::edit() {
  if (const Message* m = shared()) {
    MessageValue v = from_core(*m);  // first: a failed copy leaves the record as it was
    form_.emplace<MessageValue>(std::move(v));
  }
  return std::get<MessageValue>(form_);
}

std::vector<ToolCallValue> tool_calls_from_core(const std::vector<ToolCall>& calls) {
  std::vector<ToolCallValue> out;
  out.reserve(calls.size());
  // Arguments come out as the stored compact text, so spacing given by Python is not kept: {"a":
  // 1} returns as {"a":1}.
  for (const auto& c : calls) out.push_back(ToolCallValue{c.id.view(), c.name.view(), c.arguments.text()});
  return out;
}

MessageValue from_core(const Message& m) { return message_value<false>(m); }
// Moves only the plain text out of the message; parts and tool calls are converted as in a copy,
// because their lists may be shared.
MessageValue from_core(Message&& m) { return message_value<true>(m); }

std::vector<MessageValue> messages_from_core(const std::vector<Message>& messages) {
  std::vector<MessageValue> out;
  out.reserve(messages.size());
  for (const auto& m : messages) out.push_back(from_core(m));
  return out;
}

std::vector<MessageValue> messages_from_core(std::vector<Message>&& messages) {
  std::vector<MessageValue> out;
  out.reserve(messages.size());
  // The loop variable must stay non-const: moving from a const reference would quietly choose the
  // copying overload.
  for (auto& m : messages) out.push_back(from_core(std::move(m)));
  return out;
}

ToolSchemaValue from_core(const ToolSchema& s) {
  return ToolSchemaValue{s.name.str(), s.description, s.parameters.text().str()};
}

MemoryEntryValue from_core(const MemoryEntry& m) {
  // Filled by position, with score before metadata, the reverse of their order in MemoryEntry.
  return MemoryEntryValue{m.text, m.score, m.metadata.write_compact()};
}

}  // namespace kernel
