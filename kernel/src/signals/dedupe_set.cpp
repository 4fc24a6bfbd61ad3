/*
 * Keeps text keys in a flat hash table where a lookup walks from the hash's home slot to the key
 * or to the first empty slot. Insertion makes room before it probes, so a walk has an empty slot
 * to end at.
 */
#include "signals/dedupe_set.hpp"

#include <utility>

#include "text/keyed_hash.hpp"

namespace kernel {

uint64_t DedupeKeySet::hash_of(std::string_view key) noexcept {
  uint64_t h = keyed_hash(key);
  return h == 0 ? 1 : h;
}

// Needs a non-empty table with a free slot, or the loop would not end. The mask stands in for a
// modulo because the size is a power of two: in 16 slots, hash 35 starts at 3, and a walk past 15
// goes on at 0.
std::size_t DedupeKeySet::probe(std::string_view key, uint64_t hash) const noexcept {
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = static_cast<std::size_t>(hash) & mask;
  while (slots_[i].hash != 0) {
    if (slots_[i].hash == hash && slots_[i].key.view() == key) return i;
    i = (i + 1) & mask;
  }
  return i;
}

bool DedupeKeySet::contains(std::string_view key) const noexcept {
  // Also covers a table that has no slots yet, which probe cannot handle.
  if (size_ == 0) return false;
  std::size_t i = probe(key, hash_of(key));
  return slots_[i].hash != 0;
}

bool DedupeKeySet::insert(std::string_view key) {
  // Keep the load at most 3/4 so probe runs stay short.
  if ((size_ + 1) * 4 > slots_.size() * 3) grow();
  uint64_t hash = hash_of(key);
  std::size_t i = probe(key, hash);
  if (slots_[i].hash != 0) return false;
  // The key goes in before the hash: if copying it throws, the slot still counts as empty.
  slots_[i].key = InlineString(key);
  slots_[i].hash = hash;
  ++size_;
  return true;
}

void DedupeKeySet::clear() noexcept {
  if (size_ == 0) return;
  for (auto& s : slots_) {
    if (s.hash != 0) {
      s.hash = 0;
      s.key = InlineString();
    }
  }
  size_ = 0;
}

void DedupeKeySet::grow() {
  std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(slots_.empty() ? 16 : slots_.size() * 2));
  const std::size_t mask = slots_.size() - 1;
  for (auto& s : old) {
    if (s.hash == 0) continue;
    // The old keys are distinct, so finding a free slot is enough and no texts are compared.
    std::size_t i = static_cast<std::size_t>(s.hash) & mask;
    while (slots_[i].hash != 0) i = (i + 1) & mask;
    slots_[i].hash = s.hash;
    slots_[i].key = std::move(s.key);
  }
}

}  // namespace kernel
