#include "memory/curator/curation.hpp"

#include <algorithm>
#include <deque>
#include <unordered_map>
#include <variant>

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
    std::size_t start = end - 1;
    while (start > begin && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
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

// Sorted, distinct word ids.
using WordSet = std::vector<uint32_t>;

// Gives every distinct word of one curation a number, so that each text's
// word set is built once and compared by merging integers. The keys point
// into texts that outlive the interner.
class WordInterner {
 public:
  WordSet set_of(std::string_view text) {
    WordSet set;
    words::for_each_word(text, [&](std::string_view w) {
      set.push_back(ids_.try_emplace(w, static_cast<uint32_t>(ids_.size())).first->second);
    });
    std::sort(set.begin(), set.end());
    set.erase(std::unique(set.begin(), set.end()), set.end());
    return set;
  }

 private:
  std::unordered_map<std::string_view, uint32_t> ids_;
};

double set_similarity(const WordSet& a, const WordSet& b) noexcept {
  std::size_t common = 0;
  auto i = a.begin(), j = b.begin();
  while (i != a.end() && j != b.end()) {
    if (*i < *j) {
      ++i;
    } else if (*j < *i) {
      ++j;
    } else {
      ++common;
      ++i;
      ++j;
    }
  }
  std::size_t all = a.size() + b.size() - common;
  return all == 0 ? 0.0 : static_cast<double>(common) / static_cast<double>(all);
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
  WordInterner interner;
  WordSet sa = interner.set_of(a);
  WordSet sb = interner.set_of(b);
  return set_similarity(sa, sb);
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
  // Each text's word set is built once per curation; the similarities are
  // the same as building them afresh for every comparison.
  WordInterner interner;
  std::vector<WordSet> existing_sets;
  existing_sets.reserve(existing.size());
  for (const auto& m : existing) existing_sets.push_back(interner.set_of(m.text));

  std::deque<std::string> texts;  // stable homes for the interned candidate words
  std::vector<WordSet> accepted_sets;
  std::vector<char> marked(existing.size(), 0);
  CurationResult result;
  CurationStats& stats = result.stats;
  stats.insights_processed = candidates.size();

  for (const auto& candidate : candidates) {
    if (candidate.confidence < config.min_confidence) continue;
    const std::string& text = texts.emplace_back(entry_text(candidate));
    WordSet set = interner.set_of(text);

    // Conflict: the first unmarked existing memory similar enough.
    for (std::size_t i = 0; i < existing.size(); ++i) {
      if (marked[i]) continue;
      if (set_similarity(set, existing_sets[i]) >= config.similarity_threshold) {
        marked[i] = 1;
        result.to_remove_indices.push_back(i);
        ++stats.conflicts_resolved;
        break;
      }
    }

    // Duplicate of an entry already accepted in this curation.
    bool duplicate = std::any_of(accepted_sets.begin(), accepted_sets.end(), [&](const WordSet& other) {
      return set_similarity(set, other) >= config.similarity_threshold;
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
