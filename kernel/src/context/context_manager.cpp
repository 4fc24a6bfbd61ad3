#include "context/context_manager.hpp"

#include "base/numeric.hpp"

namespace kernel {

namespace {

constexpr uint64_t kSnipMaxBytes = 2000;

// Takes a message of a skip-and-continue zone when its count is not 0 and
// fits. The shared blocks of messages a few places ahead are asked for:
// copying a message writes their counts, a miss for blocks not touched lately.
template <class Take>
void take_fitting(const MessageZone& zone, uint32_t& remaining, Take&& take) {
  constexpr std::size_t kAhead = 8;
  const std::size_t n = zone.messages().size();
  for (std::size_t i = 0; i < n; ++i) {
    if (i + kAhead < n) zone.messages()[i + kAhead].prefetch();
    const Message& m = zone.messages()[i];
    const uint32_t t = m.tokens();
    if (t != 0 && t <= remaining) {
      take(&m);
      remaining -= t;
    }
  }
}

// The render's selection in output order: take(m) for each zone message,
// take(nullptr) for the dashboard.
template <class Take>
void select(const ContextManager& c, uint32_t budget, Take&& take) {
  uint32_t remaining = budget;
  take_fitting(c.system_zone, remaining, take);
  for (const auto& m : c.pinned_zone.messages()) {
    take(&m);
    remaining = saturating_sub(remaining, m.tokens());
  }
  const uint64_t estimate = c.dashboard.text().size() / 4;
  if (estimate <= remaining) {
    take(nullptr);
    remaining -= static_cast<uint32_t>(estimate);
  }
  take_fitting(c.history_zone, remaining, take);
}

// take_fitting into a snapshot: a frozen block whose messages all fit is
// taken whole, any other message is copied.
void take_fitting(const MessageZone& zone, uint32_t& remaining, MessageSnapshot::Builder& out) {
  constexpr std::size_t kAhead = 8;
  const std::size_t n = zone.messages().size();
  const Message* ms = zone.messages().data();
  std::size_t i = 0;
  for (std::size_t b = 0; b < zone.blocks().size() && i + kMessageBlock <= n; ++b, i += kMessageBlock) {
    uint32_t left = remaining;
    std::size_t j = i;
    for (; j < i + kMessageBlock; ++j) {
      const uint32_t t = ms[j].tokens();
      if (t == 0 || t > left) break;
      left -= t;
    }
    if (j == i + kMessageBlock && zone.blocks()[b].size() == kMessageBlock) {
      out.add_block(zone.blocks()[b]);
      remaining = left;
      continue;
    }
    for (j = i; j < i + kMessageBlock; ++j) {
      const uint32_t t = ms[j].tokens();
      if (t != 0 && t <= remaining) {
        out.add(ms[j]);
        remaining -= t;
      }
    }
  }
  for (; i < n; ++i) {
    if (i + kAhead < n) ms[i + kAhead].prefetch();
    const uint32_t t = ms[i].tokens();
    if (t != 0 && t <= remaining) {
      out.add(ms[i]);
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

Message ContextManager::dashboard_message() const { return Message::text_message(Role::System, dashboard.text()); }

std::vector<Message> ContextManager::render(uint32_t budget) const {
  std::vector<Message> out;
  out.reserve(system_zone.messages().size() + pinned_zone.messages().size() + 1 + history_zone.messages().size());
  select(*this, budget, [&](const Message* m) {
    if (m) {
      out.push_back(*m);
    } else {
      out.push_back(dashboard_message());
    }
  });
  return out;
}

MessageSnapshot ContextManager::render_snapshot(uint32_t budget) const {
  MessageSnapshot::Builder out(system_zone.messages().size() + pinned_zone.messages().size() + 1 +
                               history_zone.messages().size());
  uint32_t remaining = budget;
  take_fitting(system_zone, remaining, out);
  for (const auto& m : pinned_zone.messages()) {
    out.add(m);
    remaining = saturating_sub(remaining, m.tokens());
  }
  const uint64_t estimate = dashboard.text().size() / 4;
  if (estimate <= remaining) {
    out.add(dashboard_message());
    remaining -= static_cast<uint32_t>(estimate);
  }
  take_fitting(history_zone, remaining, out);
  return std::move(out).finish();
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
