/*
 * Ties the zones, the dashboard and the strategies of one context together. The token total feeds
 * the pressure, callers turn that into a level, and the level picks the strategy that is run on
 * the history. Rendering reads the same zones through render_selection.
 */
#include "context/context_manager.hpp"

#include "base/numeric.hpp"
#include "context/render_selection.hpp"

namespace kernel {

namespace {

constexpr uint64_t kSnipMaxBytes = 2000;

}  // namespace

ContextManager::ContextManager(uint32_t max_tokens_) : render_budget(max_tokens_), max_tokens(max_tokens_) {
  strategies.reserve(4);
  strategies.emplace_back(CompressionLevel::SnipCompact, std::make_unique<SnipCompact>(kSnipMaxBytes));
  strategies.emplace_back(CompressionLevel::MicroCompact, std::make_unique<MicroCompact>());
  strategies.emplace_back(CompressionLevel::ContextCollapse, std::make_unique<ContextCollapse>());
  strategies.emplace_back(CompressionLevel::AutoCompact, std::make_unique<AutoCompact>());
}

uint32_t ContextManager::total_tokens() const noexcept {
  // The shift divides by 4 and rounds down: 103 text bytes count as 25 tokens.
  const auto dashboard_tokens = static_cast<uint32_t>(dashboard.text_field_bytes() >> 2);
  uint32_t total = wrapping_add(system_zone.tokens, pinned_zone.tokens);
  total = wrapping_add(total, history_zone.tokens);
  total = wrapping_add(total, dashboard_tokens);
  return wrapping_add(total, kBaseTokens);
}

double ContextManager::pressure() const noexcept {
  if (max_tokens == 0) return 0.0;
  return static_cast<double>(total_tokens()) / static_cast<double>(max_tokens);
}

void ContextManager::set_available_skills(std::vector<SkillMetadata> skills) {
  std::unordered_map<InlineString, SkillMetadata> fresh;
  fresh.reserve(skills.size());
  for (auto& s : skills) {
    // The name is copied out first because the record it belongs to is moved into the map by the
    // next call.
    InlineString name = s.name;
    fresh.insert_or_assign(std::move(name), std::move(s));
  }
  available_skills = std::move(fresh);
}

Message ContextManager::dashboard_message() const { return Message::text_message(Role::System, dashboard.text()); }

MessageSnapshot ContextManager::render_snapshot(uint32_t budget) const {
  MessageSnapshot::Builder out(system_zone.messages().size() + pinned_zone.messages().size() + 1 +
                               history_zone.messages().size());
  render_selection::select(*this, budget, out);
  return std::move(out).finish();
}

void ContextManager::compress_at_level(CompressionLevel level) {
  // Half of the whole total, not of the history's share: at a total of 1000 the target is 500, and
  // ContextCollapse cuts a history of 700 until its sum is 500 or less.
  const uint32_t target = total_tokens() >> 1;
  for (const auto& [entry_level, strategy] : strategies) {
    // A level without an entry, such as None, matches nothing and leaves the history as it is.
    if (entry_level == level) {
      strategy->compress(history_zone, target);
      return;
    }
  }
}

}  // namespace kernel
