#pragma once
// The values held by the Python record classes (plain texts and numbers, not
// yet validated) and their conversions to and from the internal records.
// Validation happens only here, when an engine takes a record in.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/outcome.hpp"
#include "records/message.hpp"
#include "records/message_snapshot.hpp"
#include "records/record_of.hpp"
#include "records/records.hpp"

namespace kernel {

struct ContentPartValue {
  std::string type;
  std::optional<SharedText> text;
  std::optional<std::string> url, data, media_type, detail, call_id;
  std::optional<SharedText> output;
  std::optional<bool> is_error;
};

// The texts of the record values are SharedText and their lists SharedList:
// short texts live in the record and a copy allocates nothing, which keeps
// the objects small and their copies cheap.
struct ToolCallValue {
  SharedText id, name;
  SharedText arguments;
};

struct MessageValue {
  SharedText role;
  SharedText content;
  std::optional<uint32_t> token_count;
  SharedList<ToolCallValue> tool_calls;
  std::optional<SharedList<ContentPartValue>> content_parts;
};

struct ToolResultValue {
  std::string call_id, output;
  bool is_error = false;
  std::optional<uint32_t> token_count;
};

struct ToolSchemaValue {
  std::string name, description, parameters;
};

struct RuntimeTaskValue {
  std::string goal;
  std::vector<std::string> criteria;
};

using LoopPolicyValue = LoopPolicy;

struct SkillMetadataValue {
  std::string name;
  std::string description;
  std::optional<std::string> when_to_use;
  std::vector<std::string> allowed_tools;
  std::optional<uint8_t> effort;
  uint32_t estimated_tokens = 0;
};

struct MemoryEntryValue {
  std::string text;
  double score = 0.0;
  std::string metadata = "null";
};

struct SessionDataValue {
  std::string session_id, agent_id;
  std::vector<MessageValue> messages;
  std::string metadata = "null";
  double created_at_ms = 0.0;
  double updated_at_ms = 0.0;
};

// The record of a Python Message: a message shared with a context (a copy
// sharing its texts, parts and calls, or its place in a render's block, which
// the record then keeps alive; read as values only when asked for), or values
// of its own. The shared forms are never changed: the first setter turns it into
// values of its own (copy on write), so that a change made through one object
// is never seen through another, the context or a later render.
class MessageRecord {
 public:
  MessageRecord() = default;
  explicit MessageRecord(MessageValue v) : form_(std::in_place_type<MessageValue>, std::move(v)) {}
  explicit MessageRecord(const Message& shared) : form_(std::in_place_type<Message>, shared) {}
  explicit MessageRecord(Message&& shared) : form_(std::in_place_type<Message>, std::move(shared)) {}
  // A message of a snapshot: the record holds the snapshot's block.
  explicit MessageRecord(const SnapshotMessage& m)
      : form_(std::in_place_type<InBlock>, InBlock{*m.block, &m.message()}) {}

  // The message shared with a context, or nullptr for values of its own.
  const Message* shared() const noexcept {
    if (const auto* in_block = std::get_if<InBlock>(&form_)) return in_block->message;
    return std::get_if<Message>(&form_);
  }
  std::string_view role() const noexcept;
  SharedText content() const;
  // The content without a copy where it is one text; text parts to be joined
  // are joined into `joined`, which the view then shows.
  std::string_view content_view(SharedText& joined) const;
  std::optional<uint32_t> token_count() const noexcept;
  std::vector<ToolCallValue> tool_calls() const;
  std::optional<std::vector<ContentPartValue>> content_parts() const;
  std::optional<std::size_t> part_count() const noexcept;
  // The values, copied (or, from an rvalue in the own form, moved out).
  MessageValue value() const&;
  MessageValue value() &&;
  // The values to change: the shared form is copied into them first.
  MessageValue& edit();

 private:
  // A message inside a snapshot's block, which the record keeps alive.
  struct InBlock {
    SharedList<Message> block;
    const Message* message;
  };
  std::variant<MessageValue, Message, InBlock> form_;
};

// A Python Message holds a MessageRecord, made from its values or from a
// message of a render.
template <>
struct record_of<MessageValue> {
  using type = MessageRecord;
};
template <>
struct record_of<Message> {
  using type = MessageRecord;
};
template <>
struct record_of<SnapshotMessage> {
  using type = MessageRecord;
};

// --- in: ValueError on a bad role or bad JSON ---------------------------------
Outcome<ToolCall> to_core(const ToolCallValue& v);      // "invalid JSON arguments: ..."
Outcome<Message> to_core(const MessageValue& v);        // "invalid role: ..." first
Outcome<ToolSchema> to_core(const ToolSchemaValue& v);  // "invalid JSON parameters: ..."
Outcome<SessionData> to_core(const SessionDataValue& v);
ContentPart to_core(const ContentPartValue& v);
ToolResult to_core(const ToolResultValue& v);
RuntimeTask to_core(const RuntimeTaskValue& v);
SkillMetadata to_core(const SkillMetadataValue& v);
MemoryEntry to_core(const MemoryEntryValue& v);

// --- out: never fail ------------------------------------------------------------
MessageValue from_core(const Message& m);
ContentPartValue from_core(const ContentPart& p);
ToolSchemaValue from_core(const ToolSchema& s);
MemoryEntryValue from_core(const MemoryEntry& m);
std::vector<ToolCallValue> tool_calls_from_core(const std::vector<ToolCall>& calls);
std::vector<MessageValue> messages_from_core(const std::vector<Message>& messages);
// The same, moving the texts out of records made only to be handed out.
MessageValue from_core(Message&& m);
std::vector<MessageValue> messages_from_core(std::vector<Message>&& messages);
// The content text of a message: its text, or its text parts joined by "\n".
SharedText content_text(const Message& m);

}  // namespace kernel
