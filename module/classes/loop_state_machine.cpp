// LoopStateMachine: the SDK's handle on one agent run.
#include "agent_loop/loop_values.hpp"
#include "frame/class_builder.hpp"

namespace {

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

const frame::Registration reg =
    frame::ClassBuilder<LoopStateMachine>("LoopStateMachine")
        .constructor<&kernel::loop_new>("policy")
        .method<&kernel::loop_set_available_skills>("set_available_skills", {"skills"}, kSkillsDoc)
        .method<&kernel::loop_set_memory_enabled>("set_memory_enabled", {"enabled"}, kMemoryDoc)
        .method<&kernel::loop_set_knowledge_enabled>("set_knowledge_enabled", {"enabled"}, kKnowledgeDoc)
        .method<&kernel::loop_set_tools>("set_tools", {"tools"})
        .method<&kernel::loop_start>("start", {"task"})
        .method<&kernel::loop_feed_llm_response>("feed_llm_response", {"message"})
        .method<&kernel::loop_feed_tool_results>("feed_tool_results", {"results"})
        .method_noargs<&kernel::loop_feed_timeout>("feed_timeout")
        .method_noargs<&kernel::loop_is_terminal>("is_terminal")
        .method_noargs<&kernel::loop_turn>("turn")
        .method_noargs<&kernel::loop_pressure>("pressure")
        .method_noargs<&kernel::loop_take_observations>("take_observations")
        .method_noargs<&kernel::loop_render>("render", kRenderDoc)
        .done();

}  // namespace
