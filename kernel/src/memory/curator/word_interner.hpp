#pragma once
// Word numbering for one curation: every distinct word gets a small integer,
// so that each text's word set is built once and compared as integers.
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace kernel {

// Distinct word ids of one text, in first-seen order.
using WordIds = std::vector<uint32_t>;

class WordInterner {
 public:
  WordInterner();
  // Room for about `words` distinct words without rehashing.
  void reserve(std::size_t words);
  // The distinct words of `text` split at White_Space.
  WordIds distinct_words(std::string_view text);
  // The same ids, appended to `out`; returns how many were appended.
  std::size_t append_distinct_words(std::string_view text, std::vector<uint32_t>& out);
  std::size_t size() const noexcept { return count_; }

 private:
  struct Slot {
    const char* data = nullptr;  // nullptr: empty
    uint64_t hash = 0;           // of the word: growing the table hashes nothing again
    uint32_t size = 0;
    uint32_t id = 0;
  };
  uint32_t intern(std::string_view word);
  void grow();
  const char* keep(std::string_view word);

  // Each distinct word is copied once into blocks of its own: comparing a
  // word with the table's then reads nearby memory, not the text that held
  // it first, wherever that lies.
  std::vector<std::unique_ptr<char[]>> blocks_, long_words_;
  std::size_t block_used_ = 0, block_size_ = 0;

  std::vector<Slot> slots_;  // open addressing, power-of-two capacity
  std::size_t count_ = 0;
  std::vector<uint32_t> seen_;  // per id: the text number that last held it
  uint32_t text_no_ = 0;
};

// |common| / |union| from the set sizes, as the word-set similarity defines it.
inline double similarity_from_counts(std::size_t common, std::size_t a, std::size_t b) noexcept {
  std::size_t all = a + b - common;
  return all == 0 ? 0.0 : static_cast<double>(common) / static_cast<double>(all);
}

}  // namespace kernel
