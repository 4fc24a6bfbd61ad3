/*
 * Offers a ContextManager's work as plain functions on a context the caller holds: build it, add
 * messages by role, measure it, compress it, render it. Token counts are taken as given.
 * Compression acts on the pressure of the moment, so it depends on what has been added before.
 */
#include "context/context_values.hpp"

#include <utility>

#include "base/numeric.hpp"
#include "records/role.hpp"

namespace kernel {

namespace {

void add_message(ContextManager& ctx, Role role, std::string content, uint32_t tokens) {
  // Only the system role is set apart; user and assistant messages share the history and keep the
  // order in which they were added.
  MessageZone& zone = role == Role::System ? ctx.system_zone : ctx.history_zone;
  zone.push(Message::text_message(role, std::move(content), tokens));
}

}  // namespace

ContextManager context_new(uint32_t max_tokens) { return ContextManager(max_tokens); }

void context_add_system_message(ContextManager& ctx, std::string content, uint32_t tokens) {
  add_message(ctx, Role::System, std::move(content), tokens);
}
void context_add_user_message(ContextManager& ctx, std::string content, uint32_t tokens) {
  add_message(ctx, Role::User, std::move(content), tokens);
}
void context_add_assistant_message(ContextManager& ctx, std::string content, uint32_t tokens) {
  add_message(ctx, Role::Assistant, std::move(content), tokens);
}

double context_pressure(const ContextManager& ctx) { return ctx.pressure(); }

uint32_t context_total_tokens(const ContextManager& ctx) { return ctx.total_tokens(); }

uint32_t context_compress(ContextManager& ctx) {
  if (ctx.max_tokens == 0) return 0;
  const CompressionLevel level = CompressionLevel::for_pressure(ctx.pressure());
  if (level == CompressionLevel::None) return 0;
  const uint32_t before = ctx.total_tokens();
  ctx.compress_at_level(level);
  // The subtraction saturates because a run can raise the total: AutoCompact takes a history sum
  // of 4 up to 10, and the answer is then 0 instead of a number near 2^32.
  return saturating_sub(before, ctx.total_tokens());
}

MessageSnapshot context_render(const ContextManager& ctx, uint32_t /*budget*/) {
  return ctx.render_snapshot(ctx.render_budget);
}

void context_set_available_skills(ContextManager& ctx, const std::vector<SkillMetadataValue>& skills) {
  std::vector<SkillMetadata> records;
  records.reserve(skills.size());
  for (const auto& s : skills) records.push_back(to_core(s));
  ctx.set_available_skills(std::move(records));
}

}  // namespace kernel
