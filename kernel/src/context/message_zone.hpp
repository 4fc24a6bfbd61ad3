#pragma once
// One zone of a context: its messages, oldest first, and their running token sum.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "records/message.hpp"
#include "records/message_snapshot.hpp"
#include "records/shared_list.hpp"

namespace kernel {

class MessageZone {
 public:
  // Running sum, never recomputed from the messages: pushes add (wrapping
  // modulo 2^32), compression lowers it (stopping at 0) or sets it. It stays
  // the zone's measure even where it no longer equals the messages' counts.
  uint32_t tokens = 0;

  const std::vector<Message>& messages() const noexcept { return messages_; }
  // Copies of the first messages, kMessageBlock to a block (blocks()[b] holds
  // messages()[b * kMessageBlock, (b + 1) * kMessageBlock)), frozen as the
  // zone grows: a render takes a block it selects whole with one count instead
  // of copying its messages. A block may be missing at the end (a failed
  // allocation, or not frozen yet); a render copies what no block covers.
  const std::vector<SharedList<Message>>& blocks() const noexcept { return blocks_; }

  // Appends the message and adds its count (0 when it has none), modulo 2^32.
  void push(Message message);
  // Room for n more messages (growing geometrically), so that the next n
  // pushes allocate nothing for the list itself.
  void reserve_more(std::size_t n);

  // The one way to change the messages in place: change(std::vector<Message>&)
  // edits them as it likes. The blocks are dropped first (renders holding them
  // keep theirs) and the messages frozen again after, also when change throws,
  // so no block ever holds a message the zone no longer has.
  template <class Change>
  void rewrite(Change&& change) {
    blocks_.clear();
    struct Refreeze {
      MessageZone& zone;
      ~Refreeze() { zone.freeze(); }
    } refreeze{*this};
    change(messages_);
  }

 private:
  // Freezes every full run of kMessageBlock messages that no block covers yet.
  void freeze() noexcept;

  std::vector<Message> messages_;
  std::vector<SharedList<Message>> blocks_;
};

}  // namespace kernel
