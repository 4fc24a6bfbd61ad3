#include "memory/curator/similar_sets.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/fault.hpp"

namespace kernel {

SimilarityRule::SimilarityRule(double threshold) noexcept
    : threshold_(threshold), all_(threshold <= 0.0), none_(!(threshold <= 1.0)) {}

// Both counts below are found from an estimate and then moved to the exact
// bound with reaches(), which grows with the number of shared words: the
// estimate only saves steps, it decides nothing.

std::size_t SimilarityRule::min_common(std::size_t a, std::size_t b) const noexcept {
  const std::size_t low = std::min(a, b);
  if (all_) return 0;
  if (none_) return low + 1;
  // common / (a + b - common) >= t  <=>  common >= t / (1 + t) * (a + b)
  double estimate = std::ceil(threshold_ / (1.0 + threshold_) * static_cast<double>(a + b));
  std::size_t c = estimate < 1.0                            ? 1
                  : estimate > static_cast<double>(low + 1) ? low + 1
                                                            : static_cast<std::size_t>(estimate);
  while (c > 1 && reaches(c - 1, a, b)) --c;
  while (c <= low && !reaches(c, a, b)) ++c;
  return c;
}

std::size_t SimilarityRule::min_common_any(std::size_t a) const noexcept {
  // The partner that needs the fewest shared words is a subset of size c:
  // similarity c / a. Any other partner of a set of size a leaves a union of
  // at least a, so it needs at least as many.
  if (all_) return 0;
  if (none_) return a + 1;
  double estimate = std::ceil(threshold_ * static_cast<double>(a));
  std::size_t c = estimate < 1.0                          ? 1
                  : estimate > static_cast<double>(a + 1) ? a + 1
                                                          : static_cast<std::size_t>(estimate);
  while (c > 1 && reaches(c - 1, c - 1, a)) --c;
  while (c <= a && !reaches(c, c, a)) ++c;
  return c;
}

void rank_words(std::vector<WordSets*> sets, std::size_t words) {
  std::vector<uint32_t> held(words, 0);
  std::size_t most = 0;
  for (WordSets* s : sets) {
    for (uint32_t id : s->words()) most = std::max<std::size_t>(most, ++held[id]);
  }
  // Counting sort by the number of sets, stable in the id.
  std::vector<uint32_t> start(most + 2, 0);
  for (uint32_t h : held) ++start[h + 1];
  for (std::size_t h = 0; h + 1 < start.size(); ++h) start[h + 1] += start[h];
  std::vector<uint32_t>& rank = held;  // reused: each count is read once, before its rank replaces it
  for (std::size_t id = 0; id < words; ++id) rank[id] = start[rank[id]]++;
  // Each set's words listed under their ranks, then written back rank by
  // rank: every set comes out ascending, in time linear in the words.
  std::vector<std::size_t> start_of(words + 1, 0);
  std::size_t all_sets = 0;
  for (WordSets* s : sets) {
    for (uint32_t id : s->words()) ++start_of[rank[id] + 1];
    all_sets += s->size();
  }
  KERNEL_CHECK(all_sets < std::numeric_limits<uint32_t>::max());
  for (std::size_t r = 0; r < words; ++r) start_of[r + 1] += start_of[r];
  std::vector<uint32_t> holder(start_of[words]);
  std::vector<uint32_t*> cursor;
  cursor.reserve(all_sets);
  {
    std::vector<std::size_t> fill(start_of.begin(), start_of.end() - 1);
    for (WordSets* s : sets) {
      for (std::size_t k = 0; k < s->size(); ++k) {
        auto set = (*s)[k];
        const auto g = static_cast<uint32_t>(cursor.size());
        cursor.push_back(set.data());
        for (uint32_t id : set) holder[fill[rank[id]]++] = g;
      }
    }
  }
  for (std::size_t r = 0; r < words; ++r) {
    for (std::size_t h = start_of[r]; h < start_of[r + 1]; ++h) *cursor[holder[h]]++ = static_cast<uint32_t>(r);
  }
}

namespace {

// The summary bit of a word (its id or its rank): the top six bits of a
// multiplicative hash of its number. A bit missing from a set's summary
// proves the word absent; a bit present proves nothing, so the choice of bit
// decides no result.
inline uint64_t summary_bit(uint32_t word) noexcept {
  return uint64_t{1} << ((uint64_t{word} * 0x9E3779B97F4A7C15ull) >> 58);
}

// One bit per word of the set.
inline uint64_t summary_of(std::span<const uint32_t> set) noexcept {
  uint64_t summary = 0;
  for (uint32_t w : set) summary |= summary_bit(w);
  return summary;
}

}  // namespace

bool shares_at_least(std::span<const uint32_t> x, std::size_t i, std::span<const uint32_t> y, std::size_t j,
                     std::size_t need) noexcept {
  std::size_t common = 0;
  while (common < need) {
    if (i >= x.size() || j >= y.size() || common + std::min(x.size() - i, y.size() - j) < need) return false;
    if (x[i] < y[j]) {
      ++i;
    } else if (y[j] < x[i]) {
      ++j;
    } else {
      ++common, ++i, ++j;
    }
  }
  return true;
}

PrefixIndex::PrefixIndex(const WordSets& sets, const SimilarityRule& rule, std::size_t words)
    : sets_(sets),
      rule_(rule),
      word_groups_(words + 1, 0),
      set_entries_begin_(sets.size() + 1, 0),
      seen_((sets.size() + 63) / 64, 0),
      in_query_(words / 64 + 1, 0) {
  constexpr std::size_t kMax = std::numeric_limits<uint32_t>::max();
  KERNEL_CHECK(!rule.matches_all() && sets.size() < kMax);
  // Prefix words, gathered by word, then ordered by size, position and set
  // within each word: the sets of a group come out ascending. Each posting
  // carries its entry, filled while its set is at hand.
  struct Posting {
    uint32_t size, pos;
    uint32_t order;  // among all postings in set order: where its set lists it
    Entry entry;
    std::size_t rest;
  };
  std::vector<std::size_t> start(words + 1, 0);
  for (std::size_t s = 0; s < sets.size(); ++s) {
    auto set = sets[s];
    KERNEL_CHECK(set.size() < kMax);
    const std::size_t p = rule.prefix(set.size());
    for (std::size_t j = 0; j < p; ++j) ++start[set[j] + 1];
    set_entries_begin_[s + 1] = static_cast<uint32_t>(p);
  }
  for (std::size_t w = 0; w < words; ++w) start[w + 1] += start[w];
  const std::size_t total = start[words];
  KERNEL_CHECK(total < kMax);
  for (std::size_t s = 0; s < sets.size(); ++s) set_entries_begin_[s + 1] += set_entries_begin_[s];
  std::vector<Posting> postings(total);
  {
    std::vector<std::size_t> fill(start.begin(), start.end() - 1);
    uint32_t order = 0;
    for (std::size_t s = 0; s < sets.size(); ++s) {
      auto set = sets[s];
      const uint64_t summary = summary_of(set);
      for (std::size_t j = 0, p = set_entries_begin_[s + 1] - set_entries_begin_[s]; j < p; ++j) {
        Posting& posting = postings[fill[set[j]]++];
        posting.size = static_cast<uint32_t>(set.size());
        posting.pos = static_cast<uint32_t>(j);
        posting.order = order++;
        posting.entry.set = static_cast<uint32_t>(s);
        posting.entry.summary = summary;
        for (std::size_t x = 0; x < kNext; ++x) {
          posting.entry.next[x] = j + 1 + x < set.size() ? set[j + 1 + x] : 0;  // past the end: never read
        }
        posting.rest = sets.offset(s) + j + 1;
      }
    }
  }
  for (std::size_t w = 0; w < words; ++w) {
    auto first = postings.begin() + static_cast<std::ptrdiff_t>(start[w]);
    auto last = postings.begin() + static_cast<std::ptrdiff_t>(start[w + 1]);
    if (last - first > 1) {
      std::sort(first, last, [](const Posting& a, const Posting& b) {
        return a.size != b.size ? a.size < b.size : a.pos != b.pos ? a.pos < b.pos : a.entry.set < b.entry.set;
      });
    }
    KERNEL_CHECK(groups_.size() + static_cast<std::size_t>(last - first) < kMax);
    word_groups_[w] = static_cast<uint32_t>(groups_.size());
    for (auto p = first; p != last; ++p) {
      if (p == first || p->size != p[-1].size || p->pos != p[-1].pos) {
        groups_.push_back(Group{p->size, p->pos, static_cast<uint32_t>(p - postings.begin())});
      }
    }
  }
  word_groups_[words] = static_cast<uint32_t>(groups_.size());
  groups_.push_back(Group{0, 0, static_cast<uint32_t>(total)});
  entries_.resize(total);
  entry_rest_.resize(total);
  skip_.resize(total);
  set_entries_.resize(total);
  for (std::size_t k = 0; k < total; ++k) {
    const Posting& p = postings[k];
    entries_[k] = p.entry;
    entry_rest_[k] = p.rest;
    skip_[k] = static_cast<uint32_t>(k);
    set_entries_[p.order] = static_cast<uint32_t>(k);
  }
}

void PrefixIndex::remove(std::size_t s) noexcept {
  for (uint32_t k = set_entries_begin_[s]; k < set_entries_begin_[s + 1]; ++k) {
    const uint32_t e = set_entries_[k];
    skip_[e] = e + 1;
  }
}

std::size_t PrefixIndex::skip_removed(std::size_t p) noexcept {
  // Every entry from a removed one up to its skip_ is removed; the path
  // walked is pointed at its end.
  const std::size_t end = skip_.size();
  std::size_t r = p;
  while (r < end && skip_[r] != r) r = skip_[r];
  while (p < r) {
    std::size_t next = skip_[p];
    skip_[p] = static_cast<uint32_t>(r);
    p = next;
  }
  return r;
}

std::size_t PrefixIndex::find(std::span<const uint32_t> query, std::size_t limit, bool any) {
  const std::size_t n = query.size();
  std::size_t found = limit;
  if (n == 0 || limit == 0) return found;
  const uint32_t* words = sets_.words().data();
  query_bits_.clear();
  for (uint32_t w : query) {
    in_query_[w / 64] |= uint64_t{1} << (w % 64);
    query_bits_.push_back(summary_bit(w));
  }
  auto in_query = [&](uint32_t w) { return (in_query_[w / 64] >> (w % 64)) & 1; };
  const std::size_t smallest = rule_.min_common_any(n);  // no smaller set is similar
  for (std::size_t i = 0, p = rule_.prefix(n); i < p && !(any && found < limit); ++i) {
    const std::size_t w = query[i];
    if (w + 1 >= word_groups_.size()) continue;
    const auto groups_end = groups_.begin() + word_groups_[w + 1];
    auto g = std::lower_bound(groups_.begin() + word_groups_[w], groups_end, smallest,
                              [](const Group& group, std::size_t size) { return group.size < size; });
    while (g != groups_end && !(any && found < limit)) {
      const std::size_t m = g->size;
      const std::size_t need = rule_.min_common(n, m);
      const bool possible = need <= std::min(n, m);
      // The shared words needed only grow with the other set's size.
      if (need > n - i && (possible || m >= n)) break;
      if (!possible || need > n - i) {
        while (g != groups_end && g->size == m) ++g;
        continue;
      }
      for (; g != groups_end && g->size == m && !(any && found < limit); ++g) {
        if (g->pos > m - need) continue;
        // The other set's words after this one: m - pos - 1, of which
        // need - 1 must be the query's; more than `spare` others rule it out.
        const std::size_t after = m - g->pos - 1;
        const std::size_t spare = after - (need - 1);
        const std::size_t known = std::min(after, kNext);
        const std::size_t query_spare = (n - i - 1) - (need - 1);
        const std::size_t end = g[1].begin;
        for (std::size_t e = live(g->begin); e < end; e = live(e + 1)) {
          const Entry& entry = entries_[e];
          const uint32_t s = entry.set;
          if (s >= found) break;
          if (spare < known) {
            std::size_t others = 0;
            for (std::size_t x = 0; x < known; ++x) others += !in_query(entry.next[x]);
            if (others > spare) continue;
          }
          // The same for the query's words after this one: those whose bit
          // the other set's summary lacks are not in it.
          {
            std::size_t absent = 0;
            for (std::size_t k = i + 1; k < n && absent <= query_spare; ++k) {
              absent += (entry.summary & query_bits_[k]) == 0;
            }
            if (absent > query_spare) continue;
          }
          uint64_t& bits = seen_[s / 64];
          const uint64_t bit = uint64_t{1} << (s % 64);
          if (bits & bit) continue;
          bits |= bit;
          touched_.push_back(s);
          // The first word the two share is this one: count from the next.
          std::span<const uint32_t> rest(words + entry_rest_[e], m - g->pos - 1);
          if (shares_at_least(query, i + 1, rest, 0, need - 1)) {
            found = s;  // later sets of this group are higher
            break;
          }
        }
      }
    }
  }
  for (uint32_t s : touched_) seen_[s / 64] = 0;
  touched_.clear();
  for (uint32_t w : query) in_query_[w / 64] = 0;
  return found;
}

PairScan::PairScan(WordSets& memories, WordSets& entries, const SimilarityRule& rule)
    : memories_(memories), entries_(entries), rule_(rule), marked_(memories.size(), 0) {
  std::size_t largest = 0;
  for (WordSets* sets : {&memories, &entries}) {
    std::vector<uint64_t>& summaries = sets == &memories ? memory_summaries_ : entry_summaries_;
    summaries.reserve(sets->size());
    for (std::size_t s = 0; s < sets->size(); ++s) {
      auto set = (*sets)[s];
      std::sort(set.begin(), set.end());
      largest = std::max(largest, set.size());
      summaries.push_back(summary_of(set));
    }
  }
  need_.assign(largest + 1, 0);
  need_for_.assign(largest + 1, kNone);
}

std::size_t PairScan::conflict(std::size_t k) {
  const auto set = start(k);
  for (std::size_t m = 0; m < memories_.size(); ++m) {
    if (!marked_[m] && similar(k, set, memories_[m], memory_summaries_[m])) {
      marked_[m] = 1;
      return m;
    }
  }
  return memories_.size();
}

bool PairScan::duplicate(std::size_t k, const std::vector<std::size_t>& accepted) {
  const auto set = start(k);
  for (std::size_t a : accepted) {
    if (similar(k, set, entries_[a], entry_summaries_[a])) return true;
  }
  return false;
}

std::span<const uint32_t> PairScan::start(std::size_t k) {
  const auto set = entries_[k];
  bits_.clear();
  for (uint32_t id : set) bits_.push_back(summary_bit(id));
  return set;
}

// x is entry k's set, its bits in bits_.
bool PairScan::similar(std::size_t k, std::span<const uint32_t> x, std::span<const uint32_t> y,
                       uint64_t summary) noexcept {
  const std::size_t a = x.size(), b = y.size();
  if (need_for_[b] != k) {
    need_for_[b] = k;
    need_[b] = rule_.min_common(a, b);
  }
  const std::size_t need = need_[b];
  if (need > std::min(a, b)) return false;
  if (need == 0) return true;
  std::size_t present = 0;
  for (uint64_t bit : bits_) present += (summary & bit) != 0;
  return present >= need && shares_at_least(x, 0, y, 0, need);
}

}  // namespace kernel
