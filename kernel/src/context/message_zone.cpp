#include "context/message_zone.hpp"

#include <algorithm>
#include <new>
#include <utility>

#include "base/numeric.hpp"

namespace kernel {

void MessageZone::push(Message message) {
  const uint32_t t = message.tokens();
  messages_.push_back(std::move(message));  // first: a failed allocation leaves the sum as it was
  tokens = wrapping_add(tokens, t);
  freeze();
}

void MessageZone::reserve_more(std::size_t n) {
  const std::size_t need = messages_.size() + n;
  if (need > messages_.capacity()) messages_.reserve(std::max(need, 2 * messages_.capacity()));
}

void MessageZone::freeze() noexcept {
  while ((blocks_.size() + 1) * kMessageBlock <= messages_.size()) {
    const auto first = messages_.begin() + static_cast<std::ptrdiff_t>(blocks_.size() * kMessageBlock);
    try {
      blocks_.emplace_back(std::vector<Message>(first, first + static_cast<std::ptrdiff_t>(kMessageBlock)));
    } catch (const std::bad_alloc&) {
      return;  // the render copies these messages until a later push freezes them
    }
  }
}

}  // namespace kernel
