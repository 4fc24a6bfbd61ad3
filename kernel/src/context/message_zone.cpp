#include "context/message_zone.hpp"

#include <utility>

#include "types/numeric.hpp"

namespace kernel {

void MessageZone::push(Message message) {
  tokens = wrapping_add(tokens, message.tokens());
  messages.push_back(std::move(message));
}

}  // namespace kernel
