/*
 * Drives one ContextManager through free functions: messages go in with the counts the caller
 * gives, compression runs only when the pressure calls for a level, and a render reads the zones
 * without changing them.
 */
#include "context/context_engine.hpp"

#include <utility>

#include "base/numeric.hpp"

namespace kernel::context_engine {

void add_message(ContextManager& ctx, Role role, std::string content, uint32_t tokens) {
  MessageZone& zone = role == Role::System ? ctx.system_zone : ctx.history_zone;
  zone.push(Message::text_message(role, std::move(content), tokens));
}

uint32_t compress(ContextManager& ctx) {
  if (ctx.max_tokens == 0) return 0;
  const CompressionLevel level = CompressionLevel::for_pressure(ctx.pressure());
  if (level == CompressionLevel::None) return 0;
  const uint32_t before = ctx.total_tokens();
  ctx.compress_at_level(level);
  // Strategies report nothing back, so the saving is the total before less the total after: 1000
  // and then 400 gives 600.
  return saturating_sub(before, ctx.total_tokens());
}

MessageSnapshot render(const ContextManager& ctx) { return ctx.render_snapshot(ctx.render_budget); }

void set_available_skills(ContextManager& ctx, const std::vector<SkillMetadataValue>& skills) {
  std::vector<SkillMetadata> records;
  records.reserve(skills.size());
  for (const auto& s : skills) records.push_back(to_core(s));
  ctx.set_available_skills(std::move(records));
}

}  // namespace kernel::context_engine
