#pragma once
// One zone of a context: its messages, oldest first, and their running token sum.
#include <cstdint>
#include <vector>

#include "types/message.hpp"

namespace kernel {

struct MessageZone {
  std::vector<Message> messages;
  // Running sum, never recomputed from the messages: pushes add (wrapping
  // modulo 2^32), compression lowers it (stopping at 0) or sets it. It stays
  // the zone's measure even where it no longer equals the messages' counts.
  uint32_t tokens = 0;

  // Appends the message and adds its count (0 when it has none), modulo 2^32.
  void push(Message message);
};

}  // namespace kernel
