#pragma once
// What the curator works on: session traces and the candidate memories found
// in them (by the rules or by the consolidation model).
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "records/message.hpp"

namespace kernel {

struct Trace {
  std::string session_id;
  std::vector<Message> messages;
};

struct RepeatedToolError {
  std::string tool;
  std::string pattern;  // output of the tool's first counted failure, at most 200 characters
  uint64_t count = 0;
  friend bool operator==(const RepeatedToolError&, const RepeatedToolError&) = default;
};
struct SuccessfulSequence {
  std::vector<std::string> tools;  // call order, repeats kept
  std::string task;                // at most 100 characters
  friend bool operator==(const SuccessfulSequence&, const SuccessfulSequence&) = default;
};
struct LongReasoning {
  std::string excerpt;  // at most 300 characters
  friend bool operator==(const LongReasoning&, const LongReasoning&) = default;
};
struct Synthesized {
  std::string text;
  friend bool operator==(const Synthesized&, const Synthesized&) = default;
};

// Variant order indexes the name table.
using InsightKind = std::variant<RepeatedToolError, SuccessfulSequence, LongReasoning, Synthesized>;

// "repeated_tool_error", "successful_sequence", "long_reasoning", "synthesized".
std::string_view insight_kind_name(const InsightKind& kind) noexcept;

struct Insight {
  std::string session_id;  // "synthetic" for insights read from the model's reply
  InsightKind kind;
  double confidence = 0.0;
  friend bool operator==(const Insight&, const Insight&) = default;
};

inline constexpr std::string_view kSyntheticSessionId = "synthetic";

}  // namespace kernel
