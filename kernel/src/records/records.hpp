#pragma once
// Internal forms of the run, tool, skill and memory records.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/json.hpp"
#include "records/message.hpp"
#include "text/inline_string.hpp"

namespace kernel {

// Used unchanged as its own internal form.
struct LoopPolicy {
  uint32_t max_tokens = 128000;
  uint32_t max_turns = 25;
  uint64_t max_total_tokens = 1000000;
  std::optional<uint64_t> timeout_ms;  // carried, never read
};

struct RuntimeTask {
  std::string goal;
  std::vector<std::string> criteria;
};

struct ToolResult {
  MessageContent output;  // always the text form when built from Python
  std::optional<uint32_t> token_count;
  InlineString call_id;
  bool is_error = false;
};

struct ToolSchema {
  InlineString name;
  std::string description;
  SharedJson parameters;  // its compact text is written once, when the schema is made
  friend bool operator==(const ToolSchema&, const ToolSchema&) = default;
};

struct SkillMetadata {
  InlineString name;
  std::string description;
  std::optional<std::string> when_to_use;
  std::vector<InlineString> allowed_tools;
  uint32_t estimated_tokens = 0;
  std::optional<uint8_t> effort;
};

struct MemoryEntry {
  std::string text;
  SharedJson metadata;  // kept as its compact text
  double score = 0.0;
};

struct SessionData {
  std::string session_id;
  std::string agent_id;
  std::vector<Message> messages;
  SharedJson metadata;  // kept as its compact text
  uint64_t created_at_ms = 0;
  uint64_t updated_at_ms = 0;
};

}  // namespace kernel
