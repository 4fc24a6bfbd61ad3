#pragma once
// Reading the consolidation model's reply and curating the candidates against
// the existing memories into the delta the SDK's memory store applies.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.hpp"
#include "memory/curator/config.hpp"
#include "memory/curator/insight.hpp"
#include "records/records.hpp"

namespace kernel {

struct CurationStats {
  uint64_t insights_processed = 0;
  uint64_t duplicates_removed = 0;
  uint64_t conflicts_resolved = 0;
  uint64_t entries_added = 0;
  friend bool operator==(const CurationStats&, const CurationStats&) = default;
};

struct CurationResult {
  std::vector<MemoryEntry> to_add;          // in acceptance order
  std::vector<uint64_t> to_remove_indices;  // ascending, no repeats
  CurationStats stats;
};

struct IdleRunResult {
  uint64_t sessions_processed = 0;
  uint64_t insights_extracted = 0;
  friend bool operator==(const IdleRunResult&, const IdleRunResult&) = default;
};

// Walks the elements of the reply's "insights" array.
struct InsightCursor {
  const JsonValue* next = nullptr;
  const JsonValue* end = nullptr;
  explicit InsightCursor(const JsonArray& array) noexcept : next(array.data()), end(array.data() + array.size()) {}
};

// The next element that passes the element test, as a Synthesized insight;
// skipped elements are passed over. Nothing at the end of the array.
std::optional<Insight> parse_synthesized_insight(InsightCursor& cursor, std::string_view session_id);

// Never fails and never returns an empty list: a reply without a usable
// insight becomes one fallback insight made of its first 300 characters.
std::vector<Insight> parse_synthesis_reply(std::string_view reply);

// |intersection| / |union| of the two texts' White_Space-separated word sets;
// 0.0 when neither has a word.
double jaccard_similarity(std::string_view a, std::string_view b);

// The memory text a candidate becomes.
std::string entry_text(const Insight& insight);

// How the curation finds similar texts; every way gives the same result.
enum class SimilarSearch {
  by_size,  // pairs below kDirectCurationPairs, the prefix index past it
  pairs,    // every candidate compared with every memory and accepted entry
  index,    // the prefix index over the memories and the candidates
};
// Candidates times (memories + candidates) below which comparing every pair
// costs less than building the word order and the indexes.
inline constexpr std::size_t kDirectCurationPairs = std::size_t{1} << 14;

CurationResult curate_insights(const std::vector<Insight>& candidates, const std::vector<MemoryEntry>& existing,
                               uint64_t now_ms, const CurationConfig& config,
                               SimilarSearch search = SimilarSearch::by_size);

}  // namespace kernel
