#include "context/context_manager.hpp"

#include "types/numeric.hpp"

namespace kernel {

namespace {

constexpr uint64_t kSnipMaxBytes = 2000;

// Takes a message of a skip-and-continue zone when its count is not 0 and fits.
void take_fitting(const MessageZone& zone, uint32_t& remaining, std::vector<const Message*>& out) {
  for (const auto& m : zone.messages) {
    const uint32_t t = m.tokens();
    if (t != 0 && t <= remaining) {
      out.push_back(&m);
      remaining -= t;
    }
  }
}

}  // namespace

ContextManager::ContextManager(uint32_t max_tokens_) : render_budget(max_tokens_), max_tokens(max_tokens_) {
  strategies.reserve(4);
  strategies.emplace_back(CompressionLevel::SnipCompact, std::make_unique<SnipCompact>(kSnipMaxBytes));
  strategies.emplace_back(CompressionLevel::MicroCompact, std::make_unique<MicroCompact>());
  strategies.emplace_back(CompressionLevel::ContextCollapse, std::make_unique<ContextCollapse>());
  strategies.emplace_back(CompressionLevel::AutoCompact, std::make_unique<AutoCompact>());
}

uint32_t ContextManager::total_tokens() const noexcept {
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
    InlineString name = s.name;
    fresh.insert_or_assign(std::move(name), std::move(s));
  }
  available_skills = std::move(fresh);
}

std::vector<const Message*> ContextManager::render_refs(uint32_t budget) const {
  std::vector<const Message*> out;
  out.reserve(system_zone.messages.size() + pinned_zone.messages.size() + 1 + history_zone.messages.size());
  uint32_t remaining = budget;
  take_fitting(system_zone, remaining, out);
  for (const auto& m : pinned_zone.messages) {
    out.push_back(&m);
    remaining = saturating_sub(remaining, m.tokens());
  }
  const uint64_t estimate = dashboard.text().size() / 4;
  if (estimate <= remaining) {
    out.push_back(nullptr);
    remaining -= static_cast<uint32_t>(estimate);
  }
  take_fitting(history_zone, remaining, out);
  return out;
}

Message ContextManager::dashboard_message() const { return Message::text_message(Role::System, dashboard.text()); }

std::vector<Message> ContextManager::render(uint32_t budget) const {
  const auto refs = render_refs(budget);
  std::vector<Message> out;
  out.reserve(refs.size());
  // A copy writes the counts of its shared blocks, a miss for blocks not
  // touched lately: they are asked for a few messages ahead.
  constexpr std::size_t kAhead = 8;
  for (std::size_t i = 0; i < refs.size(); ++i) {
    if (i + kAhead < refs.size() && refs[i + kAhead]) refs[i + kAhead]->prefetch();
    if (refs[i]) {
      out.push_back(*refs[i]);
    } else {
      out.push_back(dashboard_message());
    }
  }
  return out;
}

void ContextManager::compress_at_level(CompressionLevel level) {
  const uint32_t target = total_tokens() >> 1;
  for (const auto& [entry_level, strategy] : strategies) {
    if (entry_level == level) {
      strategy->compress(history_zone, target);
      return;
    }
  }
}

}  // namespace kernel
