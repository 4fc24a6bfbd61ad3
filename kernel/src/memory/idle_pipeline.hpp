#pragma once
// The idle memory-consolidation cycle: a trigger with recent sessions answers
// the consolidation prompt, the model's reply answers the curated delta.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "memory/curator/memory_curator.hpp"
#include "records/message.hpp"
#include "records/records.hpp"

namespace kernel {

struct IdleConfig {
  PromptConfig prompt;
  CurationConfig curation;
  uint64_t max_sessions = 20;
  HeuristicConfig heuristics;
};

namespace idle {

// States, in order.
struct Idle {};
struct AwaitingSynthesis {
  std::vector<Insight> rule_insights;
  std::vector<MemoryEntry> existing_memories;  // the whole snapshot, in order
  uint64_t now_ms = 0;
  uint64_t sessions_processed = 0;
};
struct Done {};

// Events.
struct Trigger {
  std::vector<SessionData> sessions;
  std::vector<MemoryEntry> existing_memories;
  uint64_t now_ms = 0;
};
struct SynthesisResult {
  std::string content;
};

// Actions, in order.
struct SynthesizeInsights {
  std::vector<Message> messages;
};
struct CommitMemories {
  std::string agent_id;
  CurationResult curation_result;
  IdleRunResult run_result;
};
struct Noop {};
struct Aborted {};

}  // namespace idle

using IdleState = std::variant<idle::Idle, idle::AwaitingSynthesis, idle::Done>;
using IdleEvent = std::variant<idle::Trigger, idle::SynthesisResult>;
using IdlePipelineAction = std::variant<idle::SynthesizeInsights, idle::CommitMemories, idle::Noop, idle::Aborted>;

class IdlePipeline {
 public:
  explicit IdlePipeline(std::string agent_id);

  // One event in, one action out; never fails.
  IdlePipelineAction feed(IdleEvent event);
  // feed() with a reply, in two halves, for a caller that must hand the action
  // out before the cycle ends: the action, the state left as it is; then the
  // end of the pending cycle (Done; no change when none is pending).
  IdlePipelineAction answer(std::string_view reply) const;
  void end_cycle() noexcept;
  bool is_idle() const noexcept { return std::holds_alternative<idle::Idle>(state_); }
  // Back to Idle whatever the state; a pending cycle is dropped.
  void reset() noexcept { state_ = idle::Idle{}; }

  const IdleState& state() const noexcept { return state_; }
  const IdleConfig& config() const noexcept { return config_; }
  const std::string& agent_id() const noexcept { return agent_id_; }

 private:
  IdlePipelineAction on_trigger(idle::Trigger trigger);

  std::string agent_id_;
  IdleConfig config_;
  IdleState state_;
  MemoryCurator curator_;
};

}  // namespace kernel
