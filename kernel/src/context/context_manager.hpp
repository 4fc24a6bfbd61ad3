#pragma once
// The context of one agent run or one ContextEngine: three zones of messages,
// the dashboard, the compression strategies, the skills and the meta-tool
// switches. It measures no message text: counts come with the messages.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "context/compression/compression_level.hpp"
#include "context/compression/compression_strategy.hpp"
#include "context/dashboard.hpp"
#include "context/message_zone.hpp"
#include "records/message.hpp"
#include "records/records.hpp"
#include "text/inline_string.hpp"

namespace kernel {

struct ContextManager {
  // Fixed part of the token total on top of the zone sums.
  static constexpr uint32_t kBaseTokens = 20;

  MessageZone system_zone;  // system messages; rendered while they fit
  MessageZone pinned_zone;  // task messages; always rendered whole
  Dashboard dashboard;
  MessageZone history_zone;  // the conversation; the only zone compression changes
  std::vector<std::pair<CompressionLevel, std::unique_ptr<CompressionStrategy>>> strategies;
  std::unordered_map<InlineString, SkillMetadata> available_skills;  // keyed by name, order meaningless
  uint32_t render_budget;                                            // equals max_tokens; fixed
  uint32_t max_tokens;                                               // the pressure's denominator; fixed
  bool memory_enabled = false;
  bool knowledge_enabled = false;

  // Empty zones, fixed dashboard, the four strategies; max_tokens may be 0.
  explicit ContextManager(uint32_t max_tokens);

  // Zone sums + 20 + a quarter of the dashboard's text bytes, wrapping modulo 2^32.
  uint32_t total_tokens() const noexcept;
  // total / max_tokens; 0.0 when max_tokens is 0.
  double pressure() const noexcept;
  // Replaces the skills map; a later record wins over an earlier one of the same name.
  void set_available_skills(std::vector<SkillMetadata> skills);
  // The message that carries the dashboard: role system, its text, no count.
  Message dashboard_message() const;
  // The messages that fit `budget` (system, pinned, dashboard, history; the
  // selection is render_selection.hpp's) as a snapshot that stays as it is
  // when the context changes: blocks the zones froze, taken whole where every
  // message of one is selected, and copies of the other messages, which share
  // the zone messages' texts, parts and calls.
  MessageSnapshot render_snapshot(uint32_t budget) const;
  // Runs the strategy of `level` (not None) on the history zone with half the total as target.
  void compress_at_level(CompressionLevel level);
};

}  // namespace kernel
