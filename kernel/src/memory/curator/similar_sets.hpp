#pragma once
// Finding the word sets whose similarity to a given set reaches the
// threshold without comparing it with every set (PrefixIndex), and, for few
// sets, where building the index costs more, comparing with every one
// (PairScan); both find the same sets.
//
// Every set is held as the ranks of its words in one order shared by all sets
// of a curation (rarest word first), ascending. Two sets of sizes a and b are
// similar exactly when they share at least min_common(a, b) words, a number
// worked out with the very comparison the word-set similarity makes, so no
// rounding can separate the two tests. Sharing that many words, they share one
// among the first a - min_common + 1 words of one and b - min_common + 1 of
// the other (the prefixes), and the first word they share, at positions i and
// j, leaves room for it only if a - i and b - j both reach it. The index keeps
// each set's prefix words grouped by (word, set size, position), so a query
// passes over whole groups that cannot hold a similar set and counts shared
// words only for the sets left.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "memory/curator/word_interner.hpp"

namespace kernel {

// The threshold of the word-set similarity, and what it implies for sizes.
class SimilarityRule {
 public:
  explicit SimilarityRule(double threshold) noexcept;

  // Every pair of sets is similar, even two without words (threshold at or
  // below 0).
  bool matches_all() const noexcept { return all_; }
  // Whether sets of sizes a and b sharing `common` words are similar.
  bool reaches(std::size_t common, std::size_t a, std::size_t b) const noexcept {
    return similarity_from_counts(common, a, b) >= threshold_;
  }
  // The fewest shared words that make sets of sizes a and b similar;
  // min(a, b) + 1 when no number does.
  std::size_t min_common(std::size_t a, std::size_t b) const noexcept;
  // The fewest shared words that make a set of size a similar to a set of any
  // size (min_common(a, b) is never smaller); a + 1 when none.
  std::size_t min_common_any(std::size_t a) const noexcept;
  // How many first words of a set of size a hold a word of every similar set.
  std::size_t prefix(std::size_t a) const noexcept { return matches_all() ? a : a + 1 - min_common_any(a); }

 private:
  double threshold_;
  bool all_;
  bool none_;  // above 1 or NaN: no pair is similar
};

// Word sets back to back: set s is the ranks of its distinct words, ascending.
class WordSets {
 public:
  WordSets() { offsets_.push_back(0); }
  std::size_t size() const noexcept { return offsets_.size() - 1; }
  std::span<const uint32_t> operator[](std::size_t s) const noexcept {
    return {words_.data() + offsets_[s], offsets_[s + 1] - offsets_[s]};
  }
  // Where set s starts in words().
  std::size_t offset(std::size_t s) const noexcept { return offsets_[s]; }
  std::span<uint32_t> operator[](std::size_t s) noexcept {
    return {words_.data() + offsets_[s], offsets_[s + 1] - offsets_[s]};
  }
  // The word storage, for filling the next set; close it with end_set().
  std::vector<uint32_t>& words() noexcept { return words_; }
  const std::vector<uint32_t>& words() const noexcept { return words_; }
  void end_set() { offsets_.push_back(words_.size()); }

 private:
  std::vector<uint32_t> words_;
  std::vector<std::size_t> offsets_;
};

// Gives each word id its rank: ascending by the number of sets holding it,
// then by id. `sets` hold word ids below `words`; afterwards they hold ranks,
// each set ascending.
void rank_words(std::vector<WordSets*> sets, std::size_t words);

// Whether x from position i and y from position j share at least `need` words.
bool shares_at_least(std::span<const uint32_t> x, std::size_t i, std::span<const uint32_t> y, std::size_t j,
                     std::size_t need) noexcept;

// An index over the prefixes of a fixed list of sets, from which sets can be
// removed.
class PrefixIndex {
 public:
  // `sets` and `rule` must outlive the index. `words`: one more than the
  // highest rank. Not for a rule that matches all: sets without a shared
  // word are not found.
  PrefixIndex(const WordSets& sets, const SimilarityRule& rule, std::size_t words);

  // The set is no longer found.
  void remove(std::size_t s) noexcept;

  // The lowest set below `limit`, not removed, similar to `query`; with
  // `any`, the first such set met instead of the lowest. `limit` when none.
  std::size_t find(std::span<const uint32_t> query, std::size_t limit, bool any);

 private:
  struct Group {
    uint32_t size;   // of the sets in the group
    uint32_t pos;    // of the word in those sets
    uint32_t begin;  // in the entries; the group ends where the next begins
  };
  // The first entry at or after `p` whose set is not removed.
  std::size_t live(std::size_t p) noexcept { return p < skip_.size() && skip_[p] == p ? p : skip_removed(p); }
  std::size_t skip_removed(std::size_t p) noexcept;

  const WordSets& sets_;
  const SimilarityRule& rule_;
  std::vector<uint32_t> word_groups_;  // per rank: its groups, ordered by (size, pos)
  std::vector<Group> groups_;          // with one closing group
  // Per entry: its set (ascending within a group), with the set's next few
  // words after this one and a 64-bit summary of all its words (one bit per
  // word): together they rule out most sets without reading them. Then where
  // the set's words after this one start in the word storage, and, when the
  // set is removed, a later entry with only removed ones before it (its own
  // number while the set is live).
  static constexpr std::size_t kNext = 3;
  struct Entry {
    uint32_t set;
    uint32_t next[kNext];
    uint64_t summary;
  };
  std::vector<Entry> entries_;
  std::vector<std::size_t> entry_rest_;
  std::vector<uint32_t> skip_;
  std::vector<uint32_t> set_entries_begin_, set_entries_;  // per set: its entries
  std::vector<uint64_t> seen_;                             // per set, one bit: counted in the current query
  std::vector<uint32_t> touched_;
  std::vector<uint64_t> in_query_;    // per rank, one bit: a word of the current query
  std::vector<uint64_t> query_bits_;  // per word of the current query: its summary bit
};

// What stands in for the index when the sets are few: every pair scanned.
// Sets of word numbers, each ascending, with a 64-bit summary of each (one bit
// per word). For a pair, the shared words needed for the two sizes are worked
// out first (once per size of the other set for each entry); the entry's
// words whose bits the other set's summary lacks are not shared, and too many
// of them rule the pair out without reading the other set; counting shared
// words stops as soon as the words left cannot reach the number.
class PairScan {
 public:
  // Sorts each set of both lists in place. The lists and `rule` must outlive
  // the scan.
  PairScan(WordSets& memories, WordSets& entries, const SimilarityRule& rule);
  // The lowest unmarked memory similar to entry k, marked; memories.size()
  // when none.
  std::size_t conflict(std::size_t k);
  // Whether entry k is similar to one of the `accepted` entries.
  bool duplicate(std::size_t k, const std::vector<std::size_t>& accepted);

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::span<const uint32_t> start(std::size_t k);
  bool similar(std::size_t k, std::span<const uint32_t> x, std::span<const uint32_t> y, uint64_t summary) noexcept;

  WordSets& memories_;
  WordSets& entries_;
  const SimilarityRule& rule_;
  std::vector<char> marked_;
  std::vector<uint64_t> memory_summaries_, entry_summaries_;
  std::vector<uint64_t> bits_;  // of the current entry's words
  // Per size of the other set: the shared words needed, and the entry they
  // were worked out for.
  std::vector<std::size_t> need_, need_for_;
};

}  // namespace kernel
