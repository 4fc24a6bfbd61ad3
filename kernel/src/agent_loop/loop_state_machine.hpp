#pragma once
// The agent loop: takes the task, the model's replies, tool results and
// timeouts one at a time and answers each with the next action. It refuses no
// input in any state; the state only tells whether the run has ended.
#include <cstdint>
#include <optional>
#include <vector>

#include "agent_loop/loop_types.hpp"
#include "context/context_manager.hpp"
#include "records/records.hpp"

namespace kernel {

struct LoopStateMachine {
  LoopPolicy policy;
  LoopState state = LoopState::Idle;
  ContextManager context;
  std::vector<ToolSchema> tools;
  std::vector<LoopObservation> observations;  // recorded by the latest input only
  uint64_t total_tokens_used = 0;
  uint32_t turns = 0;
  std::optional<Termination> pending_termination;

  explicit LoopStateMachine(const LoopPolicy& policy);

  LoopAction start(const RuntimeTask& task);
  LoopAction step(LoopEvent event);
  // A pure read: the rendered context (a snapshot sharing the context's
  // records) and the tools to offer (none while a termination is pending).
  LoopAction call_llm_action() const;
  // The tools part of `call_llm_action`.
  std::vector<ToolSchema> offered_tools() const;

  bool is_terminal() const noexcept { return state == LoopState::Terminated; }

 private:
  LoopAction on_reply(Message reply);
  LoopAction on_results(std::vector<ToolResult> results);
  LoopAction on_timeout();
};

// "goal" alone, or "goal\n\nCriteria:\n1. first\n2. second".
std::string task_text(const RuntimeTask& task);

}  // namespace kernel
