#pragma once
// The render's one selection: the messages that fit a budget, in output
// order, handed to an output that either copies each one or, when it has
// add_block (the snapshot's builder), also takes a frozen block whole when
// every message of it is selected.
//
// The rule: system messages while they fit, skipping any that do not and
// going on; the pinned messages always, each lowering what is left (stopping
// at 0); the dashboard when a quarter of its text bytes fits; then the
// history like the system zone. A message without a count (or a count of 0)
// is never selected from a zone that skips.
#include <cstddef>
#include <cstdint>
#include <utility>

#include "base/numeric.hpp"
#include "context/context_manager.hpp"
#include "context/message_zone.hpp"
#include "records/message.hpp"

namespace kernel::render_selection {

// The rule for one message of a zone that skips: selected when it has a
// count and the count fits; what is left then goes down by it.
inline bool fits(const Message& m, uint32_t& remaining) noexcept {
  const uint32_t t = m.tokens();
  if (t == 0 || t > remaining) return false;
  remaining -= t;
  return true;
}

template <class Out>
void take_fitting(const MessageZone& zone, uint32_t& remaining, Out& out) {
  constexpr std::size_t kAhead = 8;
  const std::size_t n = zone.messages().size();
  const Message* ms = zone.messages().data();
  std::size_t i = 0;
  if constexpr (requires { out.add_block(zone.blocks().front()); }) {
    for (std::size_t b = 0; b < zone.blocks().size() && i + kMessageBlock <= n; ++b, i += kMessageBlock) {
      uint32_t left = remaining;
      std::size_t j = i;
      while (j < i + kMessageBlock && fits(ms[j], left)) ++j;
      if (j == i + kMessageBlock && zone.blocks()[b].size() == kMessageBlock) {
        out.add_block(zone.blocks()[b]);
        remaining = left;
        continue;
      }
      for (j = i; j < i + kMessageBlock; ++j) {
        if (fits(ms[j], remaining)) out.add(ms[j]);
      }
    }
  }
  // The shared blocks of messages a few places ahead are asked for: copying
  // a message writes their counts, a miss for blocks not touched lately.
  for (; i < n; ++i) {
    if (i + kAhead < n) ms[i + kAhead].prefetch();
    if (fits(ms[i], remaining)) out.add(ms[i]);
  }
}

// Hands `out` the selection for `budget`: out.add(message) for each message
// selected (the dashboard as a new message), out.add_block(block) for each
// block taken whole.
template <class Out>
void select(const ContextManager& c, uint32_t budget, Out& out) {
  uint32_t remaining = budget;
  take_fitting(c.system_zone, remaining, out);
  for (const auto& m : c.pinned_zone.messages()) {
    out.add(m);
    remaining = saturating_sub(remaining, m.tokens());
  }
  const uint64_t estimate = c.dashboard.text().size() / 4;
  if (estimate <= remaining) {
    out.add(c.dashboard_message());
    remaining -= static_cast<uint32_t>(estimate);
  }
  take_fitting(c.history_zone, remaining, out);
}

}  // namespace kernel::render_selection
