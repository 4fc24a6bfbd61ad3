#pragma once
// The loop's inputs, states and answers.
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "context/compression/compression_level.hpp"
#include "records/message.hpp"
#include "records/message_snapshot.hpp"
#include "records/records.hpp"

namespace kernel {

// Only `is_terminal` reads the state; no transition depends on it.
enum class LoopState : uint8_t { Idle, AwaitingLlm, AwaitingTools, Terminated };

// Why a run ended.
enum class Termination : uint8_t { Completed = 0, MaxTurns = 1, TokenBudget = 2, Timeout = 3 };
std::string_view termination_name(Termination t) noexcept;

struct LoopEvent {
  struct LlmResponse {
    Message message;
  };
  struct ToolResults {
    std::vector<ToolResult> results;
  };
  struct Timeout {};
  std::variant<LlmResponse, ToolResults, Timeout> value;
};

struct LoopResult {
  std::optional<Message> final_message;  // absent after a timeout
  uint64_t total_tokens_used = 0;
  uint32_t turns_used = 0;
  Termination termination = Termination::Completed;
};

// One compression made by a tool-results step; `action` is never none.
struct LoopObservation {
  double rho_after = 0.0;
  CompressionLevel action;
};

struct LoopAction {
  struct CallLLM {
    MessageSnapshot messages;
    std::vector<ToolSchema> tools;
  };
  struct ExecuteTools {
    std::vector<ToolCall> calls;
  };
  struct Done {
    LoopResult result;
  };
  std::variant<CallLLM, ExecuteTools, Done> value;

  bool is_call_llm() const noexcept { return std::holds_alternative<CallLLM>(value); }
  bool is_execute_tools() const noexcept { return std::holds_alternative<ExecuteTools>(value); }
  bool is_done() const noexcept { return std::holds_alternative<Done>(value); }
  const CallLLM& call_llm() const { return std::get<CallLLM>(value); }
  const ExecuteTools& execute_tools() const { return std::get<ExecuteTools>(value); }
  const Done& done() const { return std::get<Done>(value); }
};

}  // namespace kernel
