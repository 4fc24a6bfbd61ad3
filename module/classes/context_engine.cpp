// ContextEngine: a context manager of its own, outside any agent run.
#include "context/context_engine.hpp"

#include "frame/class_builder.hpp"

namespace {

using kernel::ContextManager;
namespace engine = kernel::context_engine;

constexpr const char kCompressDoc[] =
    "Run compression at the level the current pressure recommends.\nReturns tokens saved.";
constexpr const char kSetSkillsDoc[] =
    "Replace the available-skills set. The kernel auto-injects the `skill`\nmeta-tool into every `CallLLM` action "
    "when skills are registered.";

ContextManager make_engine(uint32_t max_tokens) { return ContextManager(max_tokens); }

void add_system_message(ContextManager& ctx, std::string content, uint32_t tokens) {
  engine::add_message(ctx, kernel::Role::System, std::move(content), tokens);
}
void add_user_message(ContextManager& ctx, std::string content, uint32_t tokens) {
  engine::add_message(ctx, kernel::Role::User, std::move(content), tokens);
}
void add_assistant_message(ContextManager& ctx, std::string content, uint32_t tokens) {
  engine::add_message(ctx, kernel::Role::Assistant, std::move(content), tokens);
}
double pressure(const ContextManager& ctx) { return ctx.pressure(); }
uint32_t total_tokens(const ContextManager& ctx) { return ctx.total_tokens(); }
uint32_t compress(ContextManager& ctx) { return engine::compress(ctx); }
// The argument is converted (so its type and range are checked) and not used:
// every render spends the context's own budget.
kernel::MessageSnapshot render(const ContextManager& ctx, uint32_t /*budget*/) { return engine::render(ctx); }
void set_available_skills(ContextManager& ctx, std::vector<kernel::SkillMetadataValue> skills) {
  engine::set_available_skills(ctx, skills);
}

const frame::Registration reg = frame::ClassBuilder<ContextManager>("ContextEngine")
                                    .constructor<&make_engine>("max_tokens")
                                    .method<&add_system_message>("add_system_message", {"content", "tokens"})
                                    .method<&add_user_message>("add_user_message", {"content", "tokens"})
                                    .method<&add_assistant_message>("add_assistant_message", {"content", "tokens"})
                                    .method_noargs<&pressure>("pressure")
                                    .method_noargs<&total_tokens>("total_tokens")
                                    .method_noargs<&compress>("compress", kCompressDoc)
                                    .method<&render>("render", {"_budget"})
                                    .method<&set_available_skills>("set_available_skills", {"skills"}, kSetSkillsDoc)
                                    .done();

}  // namespace
