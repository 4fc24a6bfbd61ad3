#include <cstddef>

#include "context/compression/compression_strategy.hpp"
#include "types/numeric.hpp"

namespace kernel {

void ContextCollapse::compress(MessageZone& zone, uint32_t target_tokens) const {
  uint32_t removed = 0;
  std::size_t n = 0;
  // The test comes before each message: a zone already at the target loses nothing.
  while (n < zone.messages.size() && saturating_sub(zone.tokens, removed) > target_tokens) {
    removed = wrapping_add(removed, zone.messages[n].tokens());
    ++n;
  }
  zone.blocks.clear();  // first: the messages change below
  zone.messages.erase(zone.messages.begin(), zone.messages.begin() + static_cast<std::ptrdiff_t>(n));
  zone.tokens = saturating_sub(zone.tokens, removed);
  zone.refreeze();
}

}  // namespace kernel
