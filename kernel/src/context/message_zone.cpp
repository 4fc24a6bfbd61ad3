#include "context/message_zone.hpp"

#include <new>
#include <utility>

#include "types/numeric.hpp"

namespace kernel {

void MessageZone::push(Message message) {
  const uint32_t t = message.tokens();
  messages.push_back(std::move(message));  // first: a failed allocation leaves the sum as it was
  tokens = wrapping_add(tokens, t);
  freeze();
}

void MessageZone::refreeze() noexcept {
  blocks.clear();
  freeze();
}

void MessageZone::freeze() noexcept {
  while ((blocks.size() + 1) * kMessageBlock <= messages.size()) {
    const auto first = messages.begin() + static_cast<std::ptrdiff_t>(blocks.size() * kMessageBlock);
    try {
      blocks.emplace_back(std::vector<Message>(first, first + static_cast<std::ptrdiff_t>(kMessageBlock)));
    } catch (const std::bad_alloc&) {
      return;  // the render copies these messages until a later push freezes them
    }
  }
}

}  // namespace kernel
