// LoopStateMachine: the SDK's handle on one agent run.
#include "agent_loop/loop_values.hpp"
#include "frame/class_builder.hpp"

namespace {

using kernel::LoopActionValue;
using kernel::LoopStateMachine;

constexpr const char* kSkillsDoc =
    "Convenience: forward to inner ContextManager for skill registration\n"
    "without making the user juggle two objects.";
constexpr const char* kMemoryDoc =
    "Enable the `memory` meta-tool. Call with `True` when a DreamStore and agent_id\n"
    "are configured \xE2\x80\x94 the SDK layer intercepts `memory` tool calls and runs the search.";
constexpr const char* kKnowledgeDoc =
    "Enable the `knowledge` meta-tool. Call with `True` when a KnowledgeSource\n"
    "is configured \xE2\x80\x94 the SDK layer intercepts `knowledge` tool calls and runs retrieval.";
constexpr const char* kRenderDoc = "Read-only access to the rendered context for inspection / LLM call building.";

LoopStateMachine make_machine(kernel::LoopPolicyValue policy) { return LoopStateMachine(policy); }

void set_available_skills(LoopStateMachine& m, std::vector<kernel::SkillMetadataValue> skills) {
  kernel::loop_set_available_skills(m, skills);
}
void set_memory_enabled(LoopStateMachine& m, bool enabled) { m.context.memory_enabled = enabled; }
void set_knowledge_enabled(LoopStateMachine& m, bool enabled) { m.context.knowledge_enabled = enabled; }

kernel::Outcome<void> set_tools(LoopStateMachine& m, std::vector<kernel::ToolSchemaValue> tools) {
  return kernel::loop_set_tools(m, tools);
}

LoopActionValue start(LoopStateMachine& m, kernel::RuntimeTaskValue task) { return kernel::loop_start(m, task); }
kernel::Outcome<LoopActionValue> feed_llm_response(LoopStateMachine& m, kernel::MessageValue message) {
  return kernel::loop_feed_llm_response(m, message);
}
LoopActionValue feed_tool_results(LoopStateMachine& m, std::vector<kernel::ToolResultValue> results) {
  return kernel::loop_feed_tool_results(m, results);
}
LoopActionValue feed_timeout(LoopStateMachine& m) { return kernel::loop_feed_timeout(m); }

bool is_terminal(const LoopStateMachine& m) { return m.is_terminal(); }
uint32_t turn(const LoopStateMachine& m) { return m.turns; }
double pressure(const LoopStateMachine& m) { return m.context.pressure(); }
std::vector<kernel::LoopObservationValue> take_observations(LoopStateMachine& m) {
  return kernel::loop_take_observations(m);
}
kernel::MessageSnapshot render(const LoopStateMachine& m) { return kernel::loop_render(m); }

const frame::Registration reg = frame::ClassBuilder<LoopStateMachine>("LoopStateMachine")
                                    .constructor<&make_machine>("policy")
                                    .method<&set_available_skills>("set_available_skills", {"skills"}, kSkillsDoc)
                                    .method<&set_memory_enabled>("set_memory_enabled", {"enabled"}, kMemoryDoc)
                                    .method<&set_knowledge_enabled>("set_knowledge_enabled", {"enabled"}, kKnowledgeDoc)
                                    .method<&set_tools>("set_tools", {"tools"})
                                    .method<&start>("start", {"task"})
                                    .method<&feed_llm_response>("feed_llm_response", {"message"})
                                    .method<&feed_tool_results>("feed_tool_results", {"results"})
                                    .method_noargs<&feed_timeout>("feed_timeout")
                                    .method_noargs<&is_terminal>("is_terminal")
                                    .method_noargs<&turn>("turn")
                                    .method_noargs<&pressure>("pressure")
                                    .method_noargs<&take_observations>("take_observations")
                                    .method_noargs<&render>("render", kRenderDoc)
                                    .done();

}  // namespace
