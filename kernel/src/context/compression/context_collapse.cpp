#include <cstddef>
#include <vector>

#include "base/numeric.hpp"
#include "context/compression/compression_strategy.hpp"

namespace kernel {

void ContextCollapse::compress(MessageZone& zone, uint32_t target_tokens) const {
  uint32_t removed = 0;
  std::size_t n = 0;
  // The test comes before each message: a zone already at the target loses nothing.
  while (n < zone.messages().size() && saturating_sub(zone.tokens, removed) > target_tokens) {
    removed = wrapping_add(removed, zone.messages()[n].tokens());
    ++n;
  }
  zone.rewrite([n](std::vector<Message>& messages) {
    messages.erase(messages.begin(), messages.begin() + static_cast<std::ptrdiff_t>(n));
  });
  zone.tokens = saturating_sub(zone.tokens, removed);
}

}  // namespace kernel
