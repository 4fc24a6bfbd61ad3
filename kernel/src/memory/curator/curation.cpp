#include "memory/curator/curation.hpp"

#include <algorithm>
#include <deque>
#include <variant>

#include "memory/curator/word_index.hpp"
#include "memory/curator/words.hpp"
#include "types/numeric.hpp"
#include "types/utf8.hpp"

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

// For each word id, the existing memories that hold it (ascending, each once).
class Postings {
 public:
  Postings(const std::vector<WordIds>& sets, std::size_t words) : offsets_(words + 1, 0) {
    for (const auto& set : sets) {
      for (uint32_t id : set) ++offsets_[id + 1];
    }
    for (std::size_t w = 0; w < words; ++w) offsets_[w + 1] += offsets_[w];
    entries_.resize(offsets_[words]);
    std::vector<std::size_t> fill(offsets_.begin(), offsets_.end() - 1);
    for (std::size_t m = 0; m < sets.size(); ++m) {
      for (uint32_t id : sets[m]) entries_[fill[id]++] = m;
    }
  }
  // Words interned after the index was built belong to no existing memory.
  template <class F>
  void for_each(uint32_t id, F&& f) const {
    if (id + 1 >= offsets_.size()) return;
    for (std::size_t k = offsets_[id]; k < offsets_[id + 1]; ++k) f(entries_[k]);
  }

 private:
  std::vector<std::size_t> offsets_;
  std::vector<std::size_t> entries_;
};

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
  if (const auto* doc = std::get_if<JsonValue>(&parsed)) {
    const JsonValue* insights = doc->get("insights");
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
                               uint64_t now_ms, const CurationConfig& config) {
  // Each text's word set is built once per curation, and the words a
  // candidate shares with every existing memory are counted through an
  // inverted index; the similarities are exactly those of comparing the
  // word sets pairwise.
  WordInterner interner;
  std::size_t text_bytes = 0;
  for (const auto& m : existing) text_bytes += m.text.size();
  interner.reserve(text_bytes / 8);  // distinct words: a rough guess, the table grows anyway
  std::vector<WordIds> existing_sets;
  existing_sets.reserve(existing.size());
  for (const auto& m : existing) existing_sets.push_back(interner.distinct_words(m.text));
  const Postings postings(existing_sets, interner.size());

  std::deque<std::string> texts;  // stable homes for the interned candidate words
  std::vector<WordIds> accepted_sets;
  std::vector<uint32_t> shared(existing.size(), 0);  // words shared with the current candidate
  std::vector<std::size_t> touched;
  std::vector<std::size_t> mark;  // per word id: 1 + the number of the candidate being scanned
  std::vector<char> marked(existing.size(), 0);
  CurationResult result;
  CurationStats& stats = result.stats;
  stats.insights_processed = candidates.size();
  const double threshold = config.similarity_threshold;

  for (std::size_t c = 0; c < candidates.size(); ++c) {
    const Insight& candidate = candidates[c];
    if (candidate.confidence < config.min_confidence) continue;
    const std::string& text = texts.emplace_back(entry_text(candidate));
    WordIds set = interner.distinct_words(text);

    // Conflict: the first unmarked existing memory similar enough.
    for (uint32_t id : set) {
      postings.for_each(id, [&](std::size_t m) {
        if (shared[m]++ == 0) touched.push_back(m);
      });
    }
    for (std::size_t i = 0; i < existing.size(); ++i) {
      if (marked[i]) continue;
      if (similarity_from_counts(shared[i], set.size(), existing_sets[i].size()) >= threshold) {
        marked[i] = 1;
        result.to_remove_indices.push_back(i);
        ++stats.conflicts_resolved;
        break;
      }
    }
    for (std::size_t m : touched) shared[m] = 0;
    touched.clear();

    // Duplicate of an entry already accepted in this curation.
    mark.resize(interner.size(), 0);
    const std::size_t tag = c + 1;
    for (uint32_t id : set) mark[id] = tag;
    bool duplicate = std::any_of(accepted_sets.begin(), accepted_sets.end(), [&](const WordIds& other) {
      std::size_t common = 0;
      for (uint32_t id : other) common += mark[id] == tag;
      return similarity_from_counts(common, set.size(), other.size()) >= threshold;
    });
    if (duplicate) {
      ++stats.duplicates_removed;
      continue;
    }
    accepted_sets.push_back(std::move(set));
    result.to_add.push_back(MemoryEntry{text, entry_metadata(candidate, now_ms), candidate.confidence});
  }

  std::sort(result.to_remove_indices.begin(), result.to_remove_indices.end());
  result.to_remove_indices.erase(std::unique(result.to_remove_indices.begin(), result.to_remove_indices.end()),
                                 result.to_remove_indices.end());

  uint64_t remaining = saturating_sub<uint64_t>(existing.size(), result.to_remove_indices.size());
  uint64_t room = saturating_sub<uint64_t>(config.max_memories, remaining);
  if (result.to_add.size() > room) result.to_add.resize(static_cast<std::size_t>(room));
  stats.entries_added = result.to_add.size();
  return result;
}

}  // namespace kernel
