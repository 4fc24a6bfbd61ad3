#pragma once
// One zone of a context: its messages, oldest first, and their running token sum.
#include <cstdint>
#include <vector>

#include "types/message.hpp"
#include "types/message_snapshot.hpp"
#include "types/shared_list.hpp"

namespace kernel {

struct MessageZone {
  std::vector<Message> messages;
  // Running sum, never recomputed from the messages: pushes add (wrapping
  // modulo 2^32), compression lowers it (stopping at 0) or sets it. It stays
  // the zone's measure even where it no longer equals the messages' counts.
  uint32_t tokens = 0;
  // Copies of the first messages, kMessageBlock to a block (blocks[b] holds
  // messages[b * kMessageBlock, (b + 1) * kMessageBlock)), frozen as the zone
  // grows: a render takes a block it selects whole with one count instead of
  // copying its messages. A block may be missing at the end (a failed
  // allocation, or not frozen yet); a render copies what no block covers.
  // Whatever changes `messages` other than push() calls refreeze() after.
  std::vector<SharedList<Message>> blocks;

  // Appends the message and adds its count (0 when it has none), modulo 2^32.
  void push(Message message);
  // Drops the blocks (renders holding them keep theirs) and freezes the
  // messages as they are now.
  void refreeze() noexcept;

 private:
  void freeze() noexcept;
};

}  // namespace kernel
