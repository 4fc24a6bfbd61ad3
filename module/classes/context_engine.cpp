// ContextEngine: a context manager of its own, outside any agent run.
#include "context/context_values.hpp"
#include "frame/class_builder.hpp"

namespace {

using kernel::ContextManager;

constexpr const char kCompressDoc[] =
    "Run compression at the level the current pressure recommends.\nReturns tokens saved.";
constexpr const char kSetSkillsDoc[] =
    "Replace the available-skills set. The kernel auto-injects the `skill`\nmeta-tool into every `CallLLM` action "
    "when skills are registered.";

// render's argument is converted, so its type and range are checked, though
// the render spends the context's own budget.
const frame::Registration reg =
    frame::ClassBuilder<ContextManager>("ContextEngine")
        .constructor<&kernel::context_new>("max_tokens")
        .method<&kernel::context_add_system_message>("add_system_message", {"content", "tokens"})
        .method<&kernel::context_add_user_message>("add_user_message", {"content", "tokens"})
        .method<&kernel::context_add_assistant_message>("add_assistant_message", {"content", "tokens"})
        .method_noargs<&kernel::context_pressure>("pressure")
        .method_noargs<&kernel::context_total_tokens>("total_tokens")
        .method_noargs<&kernel::context_compress>("compress", kCompressDoc)
        .method<&kernel::context_render>("render", {"_budget"})
        .method<&kernel::context_set_available_skills>("set_available_skills", {"skills"}, kSetSkillsDoc)
        .done();

}  // namespace
