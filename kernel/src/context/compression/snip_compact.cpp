#include <string>
#include <vector>

#include "base/numeric.hpp"
#include "context/compression/compression_strategy.hpp"
#include "text/utf8.hpp"

namespace kernel {

namespace {

// old * ratio, clamped to the 32-bit range and truncated toward zero.
uint32_t rescaled(uint32_t old, double ratio) noexcept {
  double scaled = static_cast<double>(old) * ratio;
  if (!(scaled > 0.0)) return 0;
  if (scaled >= 4294967295.0) return UINT32_MAX;
  return static_cast<uint32_t>(scaled);
}

}  // namespace

void SnipCompact::compress(MessageZone& zone, uint32_t /*target_tokens*/) const {
  static constexpr std::string_view kMarker = "... [truncated]";
  uint32_t saved = 0;
  zone.rewrite([this, &saved](std::vector<Message>& messages) {
    for (auto& m : messages) {
      if (!m.is_text()) continue;
      const std::string_view text = m.text().view();  // read before the content is replaced
      if (text.size() <= max_bytes_) continue;
      const uint32_t old = m.tokens();
      std::string_view kept = cut_bytes_at_boundary(text, static_cast<std::size_t>(max_bytes_));
      std::string cut;
      cut.reserve(kept.size() + kMarker.size());
      cut.append(kept).append(kMarker);
      // The ratio is formed first, then applied: old * (new / old_len).
      const double ratio = static_cast<double>(cut.size()) / static_cast<double>(text.size());
      const uint32_t now = rescaled(old, ratio);
      m.content = std::move(cut);
      m.token_count = now;
      saved = wrapping_add(saved, saturating_sub(old, now));
    }
  });
  zone.tokens = saturating_sub(zone.tokens, saved);
}

}  // namespace kernel
