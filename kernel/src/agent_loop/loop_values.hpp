#pragma once
// The values held by the Python result classes of the loop, their making
// from the internal results, and the machine's operations on values.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "agent_loop/loop_state_machine.hpp"
#include "agent_loop/loop_types.hpp"
#include "records/values.hpp"

namespace kernel {

struct LoopResultValue {
  std::string termination;
  std::optional<MessageValue> final_message;
  uint32_t turns_used = 0;
  uint64_t total_tokens_used = 0;
};

// The kind says which of the optional fields are set.
struct LoopActionValue {
  std::string kind;
  std::optional<MessageSnapshot> messages;  // the render, in blocks shared with its Message objects
  std::optional<std::vector<ToolSchemaValue>> tools;
  std::optional<std::vector<ToolCallValue>> calls;
  std::optional<LoopResultValue> result;
};

struct LoopObservationValue {
  std::string kind = "compressed";
  std::optional<std::string> action;
  std::optional<double> rho_after;
};

LoopResultValue from_core(const LoopResult& r);
LoopActionValue from_core(LoopAction&& a);
LoopObservationValue from_core(const LoopObservation& o);
std::vector<LoopObservationValue> observations_from_core(const std::vector<LoopObservation>& obs);
std::vector<ToolSchemaValue> tools_from_core(const std::vector<ToolSchema>& tools);

// What `take_observations` answers: the recorded observations, and the
// clearing that takes them out of the machine. The caller makes what it hands
// out from value() first and calls commit() only once that exists, so a caller
// that fails to hand them on leaves them recorded for the next call.
class TakenObservations {
 public:
  explicit TakenObservations(LoopStateMachine& m) noexcept : machine_(&m) {}
  bool empty() const noexcept { return false; }  // a list, possibly empty, never None
  std::vector<LoopObservationValue> value() const { return observations_from_core(machine_->observations); }
  void commit() noexcept { machine_->observations.clear(); }

 private:
  LoopStateMachine* machine_;
};

// The machine's operations as its Python class offers them: record values in,
// result values out. A conversion that fails leaves the machine untouched.
LoopStateMachine loop_new(const LoopPolicyValue& policy);
LoopActionValue loop_start(LoopStateMachine& m, const RuntimeTaskValue& task);
Outcome<LoopActionValue> loop_feed_llm_response(LoopStateMachine& m, const MessageValue& message);
LoopActionValue loop_feed_tool_results(LoopStateMachine& m, const std::vector<ToolResultValue>& results);
LoopActionValue loop_feed_timeout(LoopStateMachine& m);
// The registered tools stay as they were when a schema fails.
Outcome<void> loop_set_tools(LoopStateMachine& m, const std::vector<ToolSchemaValue>& tools);
void loop_set_available_skills(LoopStateMachine& m, const std::vector<SkillMetadataValue>& skills);
void loop_set_memory_enabled(LoopStateMachine& m, bool enabled);
void loop_set_knowledge_enabled(LoopStateMachine& m, bool enabled);
bool loop_is_terminal(const LoopStateMachine& m);
uint32_t loop_turn(const LoopStateMachine& m);
double loop_pressure(const LoopStateMachine& m);
TakenObservations loop_take_observations(LoopStateMachine& m);
MessageSnapshot loop_render(const LoopStateMachine& m);

}  // namespace kernel
