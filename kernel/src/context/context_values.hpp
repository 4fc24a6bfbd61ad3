#pragma once
// The operations of a stand-alone context engine (one ContextManager and
// nothing else) as its Python class offers them.
#include <cstdint>
#include <string>
#include <vector>

#include "context/context_manager.hpp"
#include "records/values.hpp"

namespace kernel {

ContextManager context_new(uint32_t max_tokens);

// A text message with the count `tokens`: system messages go to the system
// zone, the others to the history.
void context_add_system_message(ContextManager& ctx, std::string content, uint32_t tokens);
void context_add_user_message(ContextManager& ctx, std::string content, uint32_t tokens);
void context_add_assistant_message(ContextManager& ctx, std::string content, uint32_t tokens);

double context_pressure(const ContextManager& ctx);
uint32_t context_total_tokens(const ContextManager& ctx);

// Compresses at the level the pressure calls for; answers the tokens saved,
// 0 when nothing ran or the total rose.
uint32_t context_compress(ContextManager& ctx);

// The context rendered within its own budget, as a snapshot: each message
// becomes a Python object holding the snapshot block it is in, with no copy.
// `budget` is not used: every render spends the context's own budget.
MessageSnapshot context_render(const ContextManager& ctx, uint32_t budget);

// Replaces the skills map with the records' internal forms.
void context_set_available_skills(ContextManager& ctx, const std::vector<SkillMetadataValue>& skills);

}  // namespace kernel
