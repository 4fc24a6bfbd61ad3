#pragma once
// The router's set of seen dedupe keys: open addressing with linear probing
// over one flat array, so a short key lives in its slot with no allocation of
// its own. Keys are only added, or all removed at once.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "text/inline_string.hpp"

namespace kernel {

class DedupeKeySet {
 public:
  DedupeKeySet() = default;

  bool contains(std::string_view key) const noexcept;
  // Adds the key unless present; true when it was added.
  bool insert(std::string_view key);
  // Removes every key and keeps the slots already grown.
  void clear() noexcept;

  std::size_t size() const noexcept { return size_; }
  std::size_t capacity() const noexcept { return slots_.size(); }

 private:
  struct Slot {
    uint64_t hash = 0;  // 0 marks an empty slot; real hashes are never 0
    InlineString key;
  };
  static uint64_t hash_of(std::string_view key) noexcept;
  // The slot holding the key, or the empty slot where it would go.
  std::size_t probe(std::string_view key, uint64_t hash) const noexcept;
  void grow();

  std::vector<Slot> slots_;  // size 0 or a power of two
  std::size_t size_ = 0;
};

}  // namespace kernel
