#pragma once
// The operations of a stand-alone context engine (one ContextManager and
// nothing else) as its Python class offers them.
#include <cstdint>
#include <string>
#include <vector>

#include "context/context_manager.hpp"
#include "records/role.hpp"
#include "records/values.hpp"

namespace kernel::context_engine {

// A text message of `role` with the count `tokens`: system messages go to the
// system zone, the others to the history.
void add_message(ContextManager& ctx, Role role, std::string content, uint32_t tokens);

// Compresses at the level the pressure calls for; answers the tokens saved,
// 0 when nothing ran or the total rose.
uint32_t compress(ContextManager& ctx);

// The context rendered within its own budget, as a snapshot: each message
// becomes a Python object holding the snapshot block it is in, with no copy.
MessageSnapshot render(const ContextManager& ctx);

// Replaces the skills map with the records' internal forms.
void set_available_skills(ContextManager& ctx, const std::vector<SkillMetadataValue>& skills);

}  // namespace kernel::context_engine
