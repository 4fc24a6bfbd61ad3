/*
 * Runs a cycle of two events around a model call made by the caller. A trigger turns sessions into
 * traces, and the prompt goes out while the rule insights and the memory snapshot wait in state_;
 * the reply is then committed against exactly that snapshot.
 */
#include "memory/idle_pipeline.hpp"

#include <algorithm>

namespace kernel {

// curator_ is built from config_, so config_ must stay declared before it in the class.
IdlePipeline::IdlePipeline(std::string agent_id)
    : agent_id_(std::move(agent_id)),
      config_(),
      state_(idle::Idle{}),
      curator_(CuratorConfig{config_.prompt, config_.curation, config_.heuristics}) {}

IdlePipelineAction IdlePipeline::feed(IdleEvent event) {
  if (auto* trigger = std::get_if<idle::Trigger>(&event)) return on_trigger(std::move(*trigger));
  // The answer reads the pending cycle out of state_, so the cycle may end only afterwards.
  IdlePipelineAction action = answer(std::get<idle::SynthesisResult>(event).content);
  end_cycle();
  return action;
}

IdlePipelineAction IdlePipeline::on_trigger(idle::Trigger trigger) {
  // Without sessions there is nothing to study; a pending cycle stays.
  if (trigger.sessions.empty()) return idle::Noop{};

  // The first sessions are kept and the rest dropped: with the default limit of 20, 25 sessions
  // give 20 traces.
  std::size_t used = static_cast<std::size_t>(std::min<uint64_t>(trigger.sessions.size(), config_.max_sessions));
  std::vector<Trace> traces;
  traces.reserve(used);
  for (std::size_t i = 0; i < used; ++i) {
    auto& s = trigger.sessions[i];
    traces.push_back(Trace{std::move(s.session_id), std::move(s.messages)});
  }

  std::vector<Insight> rule_insights = curator_.extract_rule_insights(traces);
  std::vector<Message> messages = curator_.build_prompt(traces, rule_insights);
  // Must follow build_prompt(), which still needs the insights moved away here. A cycle already
  // pending is replaced, and its reply would be committed against the new one.
  state_ = idle::AwaitingSynthesis{std::move(rule_insights), std::move(trigger.existing_memories), trigger.now_ms,
                                   traces.size()};
  return idle::SynthesizeInsights{std::move(messages)};
}

IdlePipelineAction IdlePipeline::answer(std::string_view reply) const {
  const auto* cycle = std::get_if<idle::AwaitingSynthesis>(&state_);
  if (!cycle) return idle::Aborted{};
  CommitResult committed =
      curator_.commit(cycle->rule_insights, cycle->existing_memories, cycle->now_ms, cycle->sessions_processed, reply);
  return idle::CommitMemories{agent_id_, std::move(committed.curation_result), committed.run_result};
}

void IdlePipeline::end_cycle() noexcept {
  if (std::holds_alternative<idle::AwaitingSynthesis>(state_)) state_ = idle::Done{};
}

}  // namespace kernel
