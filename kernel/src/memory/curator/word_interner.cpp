/*
 * Turns texts into lists of small integers by looking each word up in an open-addressing table and
 * adding the unknown ones. append_distinct_words() drives the path: intern() finds or creates the
 * id, keep() copies a new word's bytes, and a mark per id drops repeats within one text. Ids count
 * up from 0 and are never withdrawn, so they double as indexes into the marks.
 */
#include "memory/curator/word_interner.hpp"

#include <algorithm>
#include <cstring>

#include "base/fault.hpp"
#include "memory/curator/words.hpp"
#include "text/keyed_hash.hpp"

namespace kernel {

namespace {

uint64_t hash_word(std::string_view w) noexcept { return keyed_hash(w); }

}  // namespace

WordInterner::WordInterner() : slots_(1024) {}

void WordInterner::reserve(std::size_t words) {
  std::size_t capacity = slots_.size();
  while (capacity < 2 * words) capacity *= 2;
  if (capacity == slots_.size()) return;
  // The slots sit at positions of the old mask until grow() places them anew. The capacity has at
  // least doubled, so half of it cuts none off: for 3000 words, 1024 slots become 4096 here and
  // 8192 in grow().
  slots_.resize(capacity / 2);  // grow() doubles and rehashes
  grow();
}

void WordInterner::grow() {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(old.size() * 2, Slot{});
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& s : old) {
    if (!s.data) continue;
    std::size_t i = s.hash & mask;
    while (slots_[i].data) i = (i + 1) & mask;
    slots_[i] = s;
  }
}

const char* WordInterner::keep(std::string_view word) {
  constexpr std::size_t kBlock = 64 * 1024;
  if (word.size() > kBlock / 4) {  // a long word gets a block of its own
    auto& own = long_words_.emplace_back(std::make_unique<char[]>(word.size()));
    std::memcpy(own.get(), word.data(), word.size());
    return own.get();
  }
  // The tail given up here is shorter than 16 KiB, since longer words have returned above.
  if (block_size_ - block_used_ < word.size()) {
    blocks_.push_back(std::make_unique<char[]>(kBlock));
    block_used_ = 0;
    block_size_ = kBlock;
  }
  char* at = blocks_.back().get() + block_used_;
  std::memcpy(at, word.data(), word.size());
  block_used_ += word.size();
  return at;
}

uint32_t WordInterner::intern(std::string_view word) {
  const std::size_t mask = slots_.size() - 1;
  const uint64_t hash = hash_word(word);
  std::size_t i = hash & mask;
  for (;; i = (i + 1) & mask) {
    Slot& s = slots_[i];
    if (!s.data) break;
    if (s.hash == hash && s.size == word.size() && std::memcmp(s.data, word.data(), word.size()) == 0) return s.id;
  }
  KERNEL_CHECK(count_ < UINT32_MAX && word.size() <= UINT32_MAX);
  uint32_t id = static_cast<uint32_t>(count_++);
  slots_[i] = Slot{keep(word), hash, static_cast<uint32_t>(word.size()), id};
  // Text numbers start at 1, so a mark of 0 matches no text.
  seen_.push_back(0);
  // Keeps at least half the slots empty, which is what ends the probe loops: the 513th word in
  // 1024 slots doubles them.
  if (count_ * 2 > slots_.size()) grow();
  return id;
}

WordIds WordInterner::distinct_words(std::string_view text) {
  WordIds ids;
  append_distinct_words(text, ids);
  return ids;
}

std::size_t WordInterner::append_distinct_words(std::string_view text, std::vector<uint32_t>& out) {
  ++text_no_;
  if (text_no_ == 0) {  // wrapped: forget every mark
    std::fill(seen_.begin(), seen_.end(), 0);
    text_no_ = 1;
  }
  const std::size_t before = out.size();
  words::for_each_word(text, [&](std::string_view w) {
    uint32_t id = intern(w);
    if (seen_[id] != text_no_) {
      seen_[id] = text_no_;
      out.push_back(id);
    }
  });
  return out.size() - before;
}

}  // namespace kernel
