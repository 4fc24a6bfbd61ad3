#include "memory/curator/curation.hpp"

#include <algorithm>
#include <variant>

#include "base/numeric.hpp"
#include "memory/curator/similar_sets.hpp"
#include "memory/curator/word_interner.hpp"
#include "memory/curator/words.hpp"
#include "text/utf8.hpp"

namespace kernel {

namespace words {

std::string_view trim(std::string_view text) noexcept {
  std::size_t begin = 0, next = 0;
  while (begin < text.size() && is_space_at(text, begin, next)) begin = next;
  std::size_t end = text.size();
  while (end > begin) {
    std::size_t start = std::max(begin, char_start_at(text, end - 1));
    if (!is_space_at(text, start, next) || next != end) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

}  // namespace words

namespace {

constexpr std::size_t kInsightChars = 300;
constexpr double kFallbackConfidence = 0.5;

std::string_view strip_fences(std::string_view text) noexcept {
  constexpr std::string_view json_fence = "```json";
  constexpr std::string_view fence = "```";
  text = words::trim(text);
  while (text.starts_with(json_fence)) text.remove_prefix(json_fence.size());
  while (text.starts_with(fence)) text.remove_prefix(fence.size());
  while (text.ends_with(fence)) text.remove_suffix(fence.size());
  return words::trim(text);
}

Insight fallback(std::string_view reply) {
  return Insight{std::string(kSyntheticSessionId), Synthesized{std::string(cut_chars(reply, kInsightChars))},
                 kFallbackConfidence};
}

// The distinct words of a text, sorted by their bytes.
std::vector<std::string_view> word_set(std::string_view text) {
  std::vector<std::string_view> set;
  words::for_each_word(text, [&](std::string_view w) { set.push_back(w); });
  std::sort(set.begin(), set.end());
  set.erase(std::unique(set.begin(), set.end()), set.end());
  return set;
}

JsonValue entry_metadata(const Insight& insight, uint64_t now_ms) {
  std::vector<JsonMember> members;
  members.reserve(4);
  members.emplace_back("kind", JsonValue::string(std::string(insight_kind_name(insight.kind))));
  members.emplace_back("confidence", JsonValue::number(insight.confidence));
  members.emplace_back("session_id", JsonValue::string(insight.session_id));
  members.emplace_back("extracted_at_ms", JsonValue::uint(now_ms));
  return JsonValue::object(JsonObject::from_unsorted(std::move(members)));
}

}  // namespace

std::optional<Insight> parse_synthesized_insight(InsightCursor& cursor, std::string_view session_id) {
  while (cursor.next != cursor.end) {
    const JsonValue& element = *cursor.next++;
    if (!element.is_object()) continue;
    const JsonValue* text = element.get("text");
    if (!text || !text->is_string() || text->as_string().empty()) continue;
    const JsonValue* confidence = element.get("confidence");
    if (!confidence) continue;
    double c = confidence->is_number() ? confidence->as_double() : kFallbackConfidence;
    c = c < 0.0 ? 0.0 : c > 1.0 ? 1.0 : c;
    return Insight{std::string(session_id), Synthesized{std::string(cut_chars(text->as_string(), kInsightChars))}, c};
  }
  return std::nullopt;
}

std::vector<Insight> parse_synthesis_reply(std::string_view reply) {
  std::vector<Insight> out;
  auto parsed = JsonValue::parse_strict(strip_fences(reply));
  if (parsed) {
    const JsonValue* insights = parsed->get("insights");
    if (insights && insights->is_array()) {
      InsightCursor cursor(insights->as_array());
      while (auto insight = parse_synthesized_insight(cursor, kSyntheticSessionId)) out.push_back(std::move(*insight));
    }
  }
  if (out.empty()) out.push_back(fallback(reply));
  return out;
}

double jaccard_similarity(std::string_view a, std::string_view b) {
  auto sa = word_set(a);
  auto sb = word_set(b);
  std::size_t common = 0;
  for (auto i = sa.begin(), j = sb.begin(); i != sa.end() && j != sb.end();) {
    if (*i < *j) {
      ++i;
    } else if (*j < *i) {
      ++j;
    } else {
      ++common, ++i, ++j;
    }
  }
  return similarity_from_counts(common, sa.size(), sb.size());
}

std::string entry_text(const Insight& insight) {
  return std::visit(
      [](const auto& k) -> std::string {
        using T = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<T, RepeatedToolError>) {
          return "Tool '" + k.tool + "' failed " + std::to_string(k.count) + " times; pattern: " + k.pattern;
        } else if constexpr (std::is_same_v<T, SuccessfulSequence>) {
          std::string text = "Successful sequence [";
          for (std::size_t i = 0; i < k.tools.size(); ++i) {
            if (i) text += " \u2192 ";
            text += k.tools[i];
          }
          text += "] for: ";
          text += k.task;
          return text;
        } else if constexpr (std::is_same_v<T, LongReasoning>) {
          return k.excerpt;
        } else {
          return k.text;
        }
      },
      insight.kind);
}

CurationResult curate_insights(const std::vector<Insight>& candidates, const std::vector<MemoryEntry>& existing,
                               uint64_t now_ms, const CurationConfig& config, SimilarSearch search) {
  // The word sets of all texts are built once. Few texts are compared pair
  // by pair; for more, the sets are put in one word order, and each scan asks
  // an index for the similar sets instead of comparing with every one. The
  // index finds exactly the sets the pairwise comparison accepts
  // (similar_sets.hpp), so the result is the same either way.
  CurationResult result;
  CurationStats& stats = result.stats;
  stats.insights_processed = candidates.size();

  std::vector<std::size_t> kept;   // candidates past the confidence filter
  std::vector<std::string> texts;  // their entry texts; the interner keeps views of them
  for (std::size_t c = 0; c < candidates.size(); ++c) {
    if (candidates[c].confidence < config.min_confidence) continue;
    kept.push_back(c);
    texts.push_back(entry_text(candidates[c]));
  }

  WordInterner interner;  // grows with the distinct words: most words of a large input repeat
  WordSets memory_sets, entry_sets;
  for (const auto& m : existing) {
    interner.append_distinct_words(m.text, memory_sets.words());
    memory_sets.end_set();
  }
  for (const auto& t : texts) {
    interner.append_distinct_words(t, entry_sets.words());
    entry_sets.end_set();
  }
  const SimilarityRule rule(config.similarity_threshold);
  if (search == SimilarSearch::by_size) {
    const std::size_t pairs = kept.size() * (existing.size() + kept.size());
    search = pairs < kDirectCurationPairs ? SimilarSearch::pairs : SimilarSearch::index;
  }
  std::optional<PairScan> pair_scan;
  // A threshold at or below 0 makes every pair similar: each conflict is the
  // lowest unmarked memory, each entry after the first a duplicate.
  std::optional<PrefixIndex> memory_index, entry_index;
  if (search == SimilarSearch::pairs) {
    pair_scan.emplace(memory_sets, entry_sets, rule);
  } else {
    rank_words({&memory_sets, &entry_sets}, interner.size());
    if (!rule.matches_all()) {
      memory_index.emplace(memory_sets, rule, interner.size());
      entry_index.emplace(entry_sets, rule, interner.size());
    }
  }
  std::size_t next_unmarked = 0;  // for a rule that matches all

  std::vector<std::size_t> accepted;  // positions in `kept`
  for (std::size_t k = 0; k < kept.size(); ++k) {
    const auto set = entry_sets[k];
    // Conflict: the lowest unmarked existing memory similar enough.
    std::size_t conflict = existing.size();
    if (pair_scan) {
      conflict = pair_scan->conflict(k);
    } else if (memory_index) {
      conflict = memory_index->find(set, existing.size(), false);
      if (conflict < existing.size()) memory_index->remove(conflict);
    } else if (next_unmarked < existing.size()) {
      conflict = next_unmarked++;
    }
    if (conflict < existing.size()) {
      result.to_remove_indices.push_back(conflict);
      ++stats.conflicts_resolved;
    }

    // Duplicate of an entry already accepted in this curation: the entries
    // before this one that were not dropped.
    bool duplicate = pair_scan     ? pair_scan->duplicate(k, accepted)
                     : entry_index ? entry_index->find(set, k, true) < k
                                   : !accepted.empty();
    if (duplicate) {
      if (entry_index) entry_index->remove(k);
      ++stats.duplicates_removed;
      continue;
    }
    accepted.push_back(k);
  }

  std::sort(result.to_remove_indices.begin(), result.to_remove_indices.end());
  result.to_remove_indices.erase(std::unique(result.to_remove_indices.begin(), result.to_remove_indices.end()),
                                 result.to_remove_indices.end());

  uint64_t remaining = saturating_sub<uint64_t>(existing.size(), result.to_remove_indices.size());
  uint64_t room = saturating_sub<uint64_t>(config.max_memories, remaining);
  if (accepted.size() > room) accepted.resize(static_cast<std::size_t>(room));
  // Entries past the room cap are never built. The interner's views are not
  // read from here on, so the texts can move.
  result.to_add.reserve(accepted.size());
  for (std::size_t k : accepted) {
    const Insight& candidate = candidates[kept[k]];
    result.to_add.push_back(MemoryEntry{std::move(texts[k]), entry_metadata(candidate, now_ms), candidate.confidence});
  }
  stats.entries_added = result.to_add.size();
  return result;
}

}  // namespace kernel
