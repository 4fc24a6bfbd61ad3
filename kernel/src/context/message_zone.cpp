#include "context/message_zone.hpp"

#include <utility>

#include "types/numeric.hpp"

namespace kernel {

void MessageZone::push(Message message) {
  const uint32_t t = message.tokens();
  messages.push_back(std::move(message));  // first: a failed allocation leaves the sum as it was
  tokens = wrapping_add(tokens, t);
}

}  // namespace kernel
