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

LoopActionValue from_core(const LoopAction& a) {
  LoopActionValue v;
  if (a.is_call_llm()) {
    v.kind = "call_llm";
    v.messages = messages_from_core(a.call_llm().messages);
    v.tools = tools_from_core(a.call_llm().tools);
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
  v.action = std::string(compression_level_name(o.action));
  v.rho_after = o.rho_after;
  return v;
}

std::vector<LoopObservationValue> observations_from_core(const std::vector<LoopObservation>& obs) {
  std::vector<LoopObservationValue> out;
  out.reserve(obs.size());
  for (const auto& o : obs) out.push_back(from_core(o));
  return out;
}

}  // namespace kernel
