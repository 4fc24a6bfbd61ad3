#pragma once
// A render handed out: its messages in immutable blocks of up to kBlock
// messages, each block shared by the snapshot, by every record made from one
// of its messages and, for a block the zone froze, by the zone. A record made
// from a message of a snapshot holds its block (one count, written by the
// records of a block one after another, while it is in the cache), not a copy
// of the message (a count on each of the message's own blocks, spread over the
// heap); a record kept alive keeps at most one block alive.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <utility>
#include <vector>

#include "records/message.hpp"
#include "records/shared_list.hpp"

namespace kernel {

inline constexpr std::size_t kMessageBlock = 64;

// One message of a snapshot, borrowed from it: its block and its place there.
struct SnapshotMessage {
  const SharedList<Message>* block;
  std::size_t index;
  const Message& message() const noexcept { return (*block)[index]; }
  operator const Message&() const noexcept { return message(); }  // NOLINT: reads as the message
};

class MessageSnapshot {
 public:
  static constexpr std::size_t kBlock = kMessageBlock;
  using view_item = SnapshotMessage;

  MessageSnapshot() = default;
  MessageSnapshot(std::vector<Message> messages);  // NOLINT: a list of messages reads as one
  MessageSnapshot(std::initializer_list<Message> messages) : MessageSnapshot(std::vector<Message>(messages)) {}

  std::size_t size() const noexcept { return places_.size(); }
  bool empty() const noexcept { return places_.empty(); }
  SnapshotMessage operator[](std::size_t i) const noexcept { return {&blocks_[places_[i].block], places_[i].index}; }
  const Message& at(std::size_t i) const {
    if (i >= size()) throw std::out_of_range("message snapshot index");
    return (*this)[i].message();
  }
  // The messages as one list (copies sharing their texts, parts and calls).
  std::vector<Message> messages() const {
    std::vector<Message> out;
    out.reserve(size());
    for (std::size_t i = 0; i < size(); ++i) out.push_back((*this)[i].message());
    return out;
  }
  operator std::vector<Message>() const { return messages(); }  // NOLINT: reads as the list it holds

  friend bool operator==(const MessageSnapshot& a, const std::vector<Message>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < b.size(); ++i) {
      if (!(a[i].message() == b[i])) return false;
    }
    return true;
  }
  friend bool operator==(const MessageSnapshot& a, const MessageSnapshot& b) { return a == b.messages(); }

  // Fills a snapshot in output order: blocks taken whole (one count), and
  // single messages copied into blocks of the snapshot's own.
  class Builder;

 private:
  struct Place {
    uint32_t block, index;
  };
  std::vector<SharedList<Message>> blocks_;
  std::vector<Place> places_;
};

class MessageSnapshot::Builder {
 public:
  explicit Builder(std::size_t expected) { out_.places_.reserve(expected); }
  // Every message of `block`, in order.
  void add_block(const SharedList<Message>& block) {
    const auto b = static_cast<uint32_t>(out_.blocks_.size());
    out_.blocks_.push_back(block);
    for (std::size_t i = 0; i < block.size(); ++i) out_.places_.push_back({b, static_cast<uint32_t>(i)});
  }
  void add(const Message& m) { add(Message(m)); }
  void add(Message&& m) {
    if (open_.size() == kBlock) close();
    if (open_.empty()) {
      open_.reserve(kBlock);
      open_block_ = static_cast<uint32_t>(out_.blocks_.size());
      out_.blocks_.emplace_back();
    }
    out_.places_.push_back({open_block_, static_cast<uint32_t>(open_.size())});
    open_.push_back(std::move(m));
  }
  MessageSnapshot finish() && {
    close();
    return std::move(out_);
  }

 private:
  void close() {
    if (open_.empty()) return;
    out_.blocks_[open_block_] = SharedList<Message>(std::move(open_));
    open_ = {};
  }
  MessageSnapshot out_;
  std::vector<Message> open_;
  uint32_t open_block_ = 0;
};

inline MessageSnapshot::MessageSnapshot(std::vector<Message> messages) {
  Builder b(messages.size());
  for (auto& m : messages) b.add(std::move(m));
  *this = std::move(b).finish();
}

}  // namespace kernel
