#pragma once
// Internal message records used by every engine.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "json/json.hpp"
#include "json/shared_json.hpp"
#include "records/role.hpp"
#include "records/shared_list.hpp"
#include "text/inline_string.hpp"
#include "text/shared_text.hpp"

namespace kernel {

struct TextPart {
  SharedText text;
  friend bool operator==(const TextPart&, const TextPart&) = default;
};
struct ImagePart {
  std::optional<std::string> url, data, media_type, detail;  // absent and empty differ
  friend bool operator==(const ImagePart&, const ImagePart&) = default;
};
struct AudioPart {
  std::string data;
  std::string media_type;
  friend bool operator==(const AudioPart&, const AudioPart&) = default;
};
struct ToolResultPart {
  SharedText output;
  InlineString call_id;
  bool is_error = false;
  friend bool operator==(const ToolResultPart&, const ToolResultPart&) = default;
};

// Kinds in order: text, image, audio, tool_result.
using ContentPart = std::variant<TextPart, ImagePart, AudioPart, ToolResultPart>;

// Either one text or a list of parts, both shared by every copy: a copy is
// a byte copy and at most one count increment, and never fails.
struct MessageContent : std::variant<SharedText, SharedList<ContentPart>> {
  using Base = std::variant<SharedText, SharedList<ContentPart>>;
  using Base::Base;
  using Base::operator=;
  MessageContent() = default;
  MessageContent(std::vector<ContentPart> parts)  // NOLINT
      : Base(std::in_place_type<SharedList<ContentPart>>, std::move(parts)) {}
  friend bool operator==(const MessageContent&, const MessageContent&) = default;
};

struct ToolCall {
  InlineString id;
  InlineString name;
  SharedJson arguments;  // its compact text is written once, when the call is made
  friend bool operator==(const ToolCall&, const ToolCall&) = default;
};

struct Message {
  Role role = Role::User;
  MessageContent content;
  std::optional<uint32_t> token_count;  // absent counts as 0 wherever tokens are summed
  SharedList<ToolCall> tool_calls;

  // Copies share the texts, the parts and the calls: a copy allocates nothing.
  uint32_t tokens() const noexcept { return token_count.value_or(0); }
  bool is_text() const noexcept { return std::holds_alternative<SharedText>(content); }
  const SharedText& text() const { return std::get<SharedText>(content); }
  const SharedList<ContentPart>& parts() const { return std::get<SharedList<ContentPart>>(content); }
  friend bool operator==(const Message&, const Message&) = default;
  // Asks for the blocks a copy writes the counts of.
  void prefetch() const noexcept {
    if (is_text())
      text().prefetch();
    else
      parts().prefetch();
    tool_calls.prefetch();
  }

  static Message text_message(Role role, SharedText text, std::optional<uint32_t> tokens = std::nullopt) {
    Message m;
    m.role = role;
    m.content = std::move(text);
    m.token_count = tokens;
    return m;
  }
};

}  // namespace kernel
