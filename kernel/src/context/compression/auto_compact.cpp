#include <string>
#include <vector>

#include "context/compression/compression_strategy.hpp"

namespace kernel {

void AutoCompact::compress(MessageZone& zone, uint32_t /*target_tokens*/) const {
  static constexpr uint32_t kNoteTokens = 10;
  if (zone.messages().empty()) return;
  // Appended, not "[" + std::to_string(...): GCC 12 sees a false overlap in that insert (-Wrestrict).
  std::string note = "[";
  note += std::to_string(zone.messages().size());
  note += " messages compressed]";
  zone.rewrite([&](std::vector<Message>& messages) {
    messages.clear();
    messages.push_back(Message::text_message(Role::User, std::move(note), kNoteTokens));
  });
  // Set, not lowered: a sum below 10 rises to 10.
  zone.tokens = kNoteTokens;
}

}  // namespace kernel
