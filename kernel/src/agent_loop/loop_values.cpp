/*
 * Puts a value layer around the loop machine: arguments are converted to internal records, the
 * machine takes its step, and the action it answers is converted back. Conversions run before the
 * machine is touched, so the two that can fail, for a model reply and for tool schemas, return
 * their failure with nothing changed. The remaining functions set the context's options or read
 * the machine's state.
 */
#include "agent_loop/loop_values.hpp"

namespace kernel {

LoopResultValue from_core(const LoopResult& r) {
  LoopResultValue v;
  v.termination = std::string(termination_name(r.termination));
  // Stays unset when the run ended without a message, as after a timeout.
  if (r.final_message) v.final_message = from_core(*r.final_message);
  v.turns_used = r.turns_used;
  v.total_tokens_used = r.total_tokens_used;
  return v;
}

std::vector<ToolSchemaValue> tools_from_core(const std::vector<ToolSchema>& tools) {
  std::vector<ToolSchemaValue> out;
  out.reserve(tools.size());
  for (const auto& t : tools) out.push_back(from_core(t));
  return out;
}

// Takes the action as an rvalue so that the rendered snapshot can be moved out; the tools, calls
// and result are converted into new values.
LoopActionValue from_core(LoopAction&& a) {
  LoopActionValue v;
  if (auto* call = std::get_if<LoopAction::CallLLM>(&a.value)) {
    v.kind = "call_llm";
    v.messages = std::move(call->messages);
    v.tools = tools_from_core(call->tools);
  } else if (a.is_execute_tools()) {
    v.kind = "execute_tools";
    v.calls = tool_calls_from_core(a.execute_tools().calls);
  } else {
    // Done is the one alternative left, so done() cannot throw here.
    v.kind = "done";
    v.result = from_core(a.done().result);
  }
  return v;
}

LoopObservationValue from_core(const LoopObservation& o) {
  LoopObservationValue v;
  v.action = std::string(o.action.name());
  v.rho_after = o.rho_after;
  return v;
}

std::vector<LoopObservationValue> observations_from_core(const std::vector<LoopObservation>& obs) {
  std::vector<LoopObservationValue> out;
  out.reserve(obs.size());
  for (const auto& o : obs) out.push_back(from_core(o));
  return out;
}

LoopStateMachine loop_new(const LoopPolicyValue& policy) { return LoopStateMachine(policy); }

LoopActionValue loop_start(LoopStateMachine& m, const RuntimeTaskValue& task) {
  return from_core(m.start(to_core(task)));
}

Outcome<LoopActionValue> loop_feed_llm_response(LoopStateMachine& m, const MessageValue& message) {
  auto core = to_core(message);
  // Returning before step also keeps the observations of the previous input, which step would
  // clear.
  if (!core) return core.take_failure();
  return from_core(m.step(LoopEvent{LoopEvent::LlmResponse{std::move(core).value()}}));
}

// Results keep their order, and an empty list is still fed as a step, which counts a turn.
LoopActionValue loop_feed_tool_results(LoopStateMachine& m, const std::vector<ToolResultValue>& results) {
  std::vector<ToolResult> core;
  core.reserve(results.size());
  for (const auto& r : results) core.push_back(to_core(r));
  return from_core(m.step(LoopEvent{LoopEvent::ToolResults{std::move(core)}}));
}

LoopActionValue loop_feed_timeout(LoopStateMachine& m) { return from_core(m.step(LoopEvent{LoopEvent::Timeout{}})); }

// Builds the whole list aside and swaps it in at the end: if the third of five schemas fails, the
// two already converted are dropped with the local list. The new tools show up from the next model
// call on.
Outcome<void> loop_set_tools(LoopStateMachine& m, const std::vector<ToolSchemaValue>& tools) {
  std::vector<ToolSchema> core;
  core.reserve(tools.size());
  for (const auto& t : tools) {
    auto s = to_core(t);
    if (!s) return s.take_failure();
    core.push_back(std::move(s).value());
  }
  m.tools = std::move(core);
  return {};
}

// A set that leaves the context with at least one skill makes offered_tools add the skill tool.
void loop_set_available_skills(LoopStateMachine& m, const std::vector<SkillMetadataValue>& skills) {
  std::vector<SkillMetadata> core;
  core.reserve(skills.size());
  for (const auto& s : skills) core.push_back(to_core(s));
  m.context.set_available_skills(std::move(core));
}

// Read when the next model call is built; an action already answered keeps its tools.
void loop_set_memory_enabled(LoopStateMachine& m, bool enabled) { m.context.memory_enabled = enabled; }

void loop_set_knowledge_enabled(LoopStateMachine& m, bool enabled) { m.context.knowledge_enabled = enabled; }

bool loop_is_terminal(const LoopStateMachine& m) { return m.is_terminal(); }

uint32_t loop_turn(const LoopStateMachine& m) { return m.turns; }

double loop_pressure(const LoopStateMachine& m) { return m.context.pressure(); }

// Clears nothing yet: the answer points at m, which must outlive it, and only commit() empties the
// list.
TakenObservations loop_take_observations(LoopStateMachine& m) { return TakenObservations(m); }

// Uses the same budget as a model call, but leaves the machine and its state as they are.
MessageSnapshot loop_render(const LoopStateMachine& m) { return m.context.render_snapshot(m.context.render_budget); }

}  // namespace kernel
