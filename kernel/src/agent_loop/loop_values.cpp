#include "agent_loop/loop_values.hpp"

namespace kernel {

LoopResultValue from_core(const LoopResult& r) {
  LoopResultValue v;
  v.termination = std::string(termination_name(r.termination));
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

LoopActionValue from_core(LoopAction&& a) {
  LoopActionValue v;
  if (auto* call = std::get_if<LoopAction::CallLLM>(&a.value)) {
    v.kind = "call_llm";
    v.messages = messages_from_core(std::move(call->messages));  // fresh copies: their texts move
    v.tools = tools_from_core(call->tools);
  } else if (a.is_execute_tools()) {
    v.kind = "execute_tools";
    v.calls = tool_calls_from_core(a.execute_tools().calls);
  } else {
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

namespace {

void prefetch_texts(const Message& m) noexcept {
  if (m.is_text()) {
    m.text().prefetch();
  } else {
    for (const auto& p : m.parts()) {
      if (const auto* r = std::get_if<ToolResultPart>(&p)) r->output.prefetch();
      else if (const auto* t = std::get_if<TextPart>(&p)) t->text.prefetch();
    }
  }
  for (const auto& c : m.tool_calls) c.arguments.prefetch();
}

// The rendered context as values: each zone message becomes its value
// straight away, without an internal copy first.
std::vector<MessageValue> rendered_values(const ContextManager& ctx) {
  const auto refs = ctx.render_refs(ctx.render_budget);
  std::vector<MessageValue> messages;
  messages.reserve(refs.size());
  // Copying a long text writes its block's count, a miss for a block not
  // touched lately: ask for the lists of parts and calls two steps ahead and
  // for the blocks their texts live in one step ahead.
  constexpr std::size_t kAhead = 8;
  for (std::size_t i = 0; i < refs.size(); ++i) {
    if (i + 2 * kAhead < refs.size()) {
      if (const Message* m = refs[i + 2 * kAhead]) {
        if (!m->is_text()) __builtin_prefetch(m->parts().data());
        if (!m->tool_calls.empty()) __builtin_prefetch(m->tool_calls.data());
      }
    }
    if (i + kAhead < refs.size()) {
      if (const Message* m = refs[i + kAhead]) prefetch_texts(*m);
    }
    messages.push_back(refs[i] ? from_core(*refs[i]) : from_core(ctx.dashboard_message()));
  }
  return messages;
}

// A "call_llm" answer's values, read from the machine itself.
LoopActionValue call_llm_value(const LoopStateMachine& m) {
  LoopActionValue v;
  v.kind = "call_llm";
  v.messages = rendered_values(m.context);
  v.tools = tools_from_core(m.offered_tools());
  return v;
}

// The answer of an `_unfilled` operation, run just now on `m`.
LoopActionValue action_value(const LoopStateMachine& m, LoopAction&& a) {
  return a.is_call_llm() ? call_llm_value(m) : from_core(std::move(a));
}

}  // namespace

}  // namespace kernel

namespace kernel {

LoopActionValue loop_start(LoopStateMachine& m, const RuntimeTaskValue& task) {
  return action_value(m, m.start_unfilled(to_core(task)));
}

Outcome<LoopActionValue> loop_feed_llm_response(LoopStateMachine& m, const MessageValue& message) {
  auto core = to_core(message);
  if (!core) return core.take_failure();
  return action_value(m, m.step_unfilled(LoopEvent{LoopEvent::LlmResponse{std::move(core).value()}}));
}

LoopActionValue loop_feed_tool_results(LoopStateMachine& m, const std::vector<ToolResultValue>& results) {
  std::vector<ToolResult> core;
  core.reserve(results.size());
  for (const auto& r : results) core.push_back(to_core(r));
  return action_value(m, m.step_unfilled(LoopEvent{LoopEvent::ToolResults{std::move(core)}}));
}

LoopActionValue loop_feed_timeout(LoopStateMachine& m) { return action_value(m, m.step_unfilled(LoopEvent{LoopEvent::Timeout{}})); }

std::optional<Failure> loop_set_tools(LoopStateMachine& m, const std::vector<ToolSchemaValue>& tools) {
  std::vector<ToolSchema> core;
  core.reserve(tools.size());
  for (const auto& t : tools) {
    auto s = to_core(t);
    if (!s) return s.take_failure();
    core.push_back(std::move(s).value());
  }
  m.tools = std::move(core);
  return std::nullopt;
}

void loop_set_available_skills(LoopStateMachine& m, const std::vector<SkillMetadataValue>& skills) {
  std::vector<SkillMetadata> core;
  core.reserve(skills.size());
  for (const auto& s : skills) core.push_back(to_core(s));
  m.context.set_available_skills(std::move(core));
}

std::vector<MessageValue> loop_render(const LoopStateMachine& m) {
  return rendered_values(m.context);
}

std::vector<LoopObservationValue> loop_take_observations(LoopStateMachine& m) {
  return observations_from_core(m.take_observations());
}

}  // namespace kernel
