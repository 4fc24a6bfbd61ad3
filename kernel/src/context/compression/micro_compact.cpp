/*
 * Swaps each message in a zone that carries a tool result for a one-line note naming the call,
 * then takes the tokens saved off the zone's running sum.
 */
#include <string>
#include <variant>
#include <vector>

#include "base/numeric.hpp"
#include "context/compression/compression_strategy.hpp"

namespace kernel {

void MicroCompact::compress(MessageZone& zone, uint32_t /*target_tokens*/) const {
  static constexpr uint32_t kCachedTokens = 5;
  uint32_t saved = 0;
  zone.rewrite([&saved](std::vector<Message>& messages) {
    for (auto& m : messages) {
      if (m.is_text()) continue;
      const ToolResultPart* first = nullptr;
      for (const auto& p : m.parts()) {
        if ((first = std::get_if<ToolResultPart>(&p))) break;
      }
      if (!first) continue;
      std::string note = "[tool result cached: ";
      note += first->call_id.view();
      note += ']';
      // A count of 120 saves 115. A count of 3 saves 0 although the message counts 5 afterwards,
      // so the sum never rises here.
      saved = wrapping_add(saved, saturating_sub(m.tokens(), kCachedTokens));
      m.content = std::move(note);  // drops the parts, `first` with them
      m.token_count = kCachedTokens;
    }
  });
  zone.tokens = saturating_sub(zone.tokens, saved);
}

}  // namespace kernel
