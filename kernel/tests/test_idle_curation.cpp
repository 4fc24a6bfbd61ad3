#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <random>

#include "idle_fixtures.hpp"
#include "memory/curator/curation.hpp"
#include "memory/curator/memory_curator.hpp"
#include "memory/curator/similar_sets.hpp"
#include "memory/curator/words.hpp"
#include "text/utf8.hpp"

using namespace kernel;
using namespace idle_fixtures;

namespace {

const std::string& text_of(const Insight& i) { return std::get<Synthesized>(i.kind).text; }

Insight synth(std::string text, double confidence = 0.9) {
  return Insight{"synthetic", Synthesized{std::move(text)}, confidence};
}

std::vector<MemoryEntry> memories(std::vector<std::string> texts) {
  std::vector<MemoryEntry> out;
  for (auto& t : texts) out.push_back(MemoryEntry{std::move(t), JsonValue::null(), 0.0});
  return out;
}

std::vector<MemoryEntry> numbered(std::size_t n) {
  std::vector<MemoryEntry> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back(MemoryEntry{"memory number " + std::to_string(i), {}, 0.5});
  return out;
}

CurationResult curate(const std::vector<Insight>& c, const std::vector<MemoryEntry>& m, uint64_t now = 7) {
  return curate_insights(c, m, now, CurationConfig{});
}

}  // namespace

// --- reading the reply ------------------------------------------------------

TEST(IdleReply, FencedJsonIsRead) {
  const char* replies[] = {
      "```json\n{\"insights\":[{\"text\":\"Cache the index\",\"confidence\":0.9}]}\n```",
      "```json```json\n{\"insights\":[{\"text\":\"Cache the index\",\"confidence\":0.9}]}\n``````",
      "```\n{\"insights\":[{\"text\":\"Cache the index\",\"confidence\":0.9}]}```",
      // Unicode White_Space around and inside the fences: ideographic space,
      // no-break space, paragraph separator, next line.
      ("\xE3\x80\x80\xC2\xA0```json\xE2\x80\xA9{\"insights\":[{\"text\":\"Cache the index\",\"confidence\":0.9}]}"
       "\xC2\x85```\xE2\x80\xA9"),
  };
  for (const char* reply : replies) {
    auto out = parse_synthesis_reply(reply);
    ASSERT_EQ(out.size(), 1u) << reply;
    EXPECT_EQ(out[0], synth("Cache the index", 0.9)) << reply;
  }
}

TEST(IdleReply, UnusableRepliesFallBackToTheRawReply) {
  std::string long_reply = " \t" + repeat("\xE2\x82\xAC", 310);  // not JSON, 312 characters
  const std::string replies[] = {
      "```JSON\n{\"insights\":[{\"text\":\"x\",\"confidence\":0.9}]}\n```",  // upper-case JSON stays
      "",
      long_reply,
      "{\"insights\":[]}",
      "[{\"text\":\"x\",\"confidence\":0.9}]",
      "{\"other\":[{\"text\":\"x\",\"confidence\":0.9}]}",
      "{\"insights\":{\"text\":\"x\",\"confidence\":0.9}}",
      "{\"insights\":[1, null, \"text\", {\"text\":\"\",\"confidence\":1}, {\"text\":\"no confidence\"}]}",
      "{\"insights\":[{\"text\":\"x\",\"confidence\":0.9}]} trailing",
      // A zero-width space is not White_Space, so the fence is not at the start.
      "\xE2\x80\x8B```json\n{\"insights\":[{\"text\":\"x\",\"confidence\":0.9}]}\n```",
      repeat("[", 200) + repeat("]", 200),  // deeper than the reader's limit
      "{\"insights\":[" + repeat("[", 500),
  };
  for (const auto& reply : replies) {
    auto out = parse_synthesis_reply(reply);
    ASSERT_EQ(out.size(), 1u) << reply;
    EXPECT_EQ(out[0].session_id, "synthetic");
    EXPECT_DOUBLE_EQ(out[0].confidence, 0.5);
    EXPECT_EQ(text_of(out[0]), std::string(cut_chars(reply, 300))) << reply;
  }
  EXPECT_EQ(text_of(parse_synthesis_reply(long_reply)[0]), " \t" + repeat("\xE2\x82\xAC", 298));
}

TEST(IdleReply, ElementTest) {
  struct Case {
    const char* element;
    bool kept;
    double confidence;
  };
  const Case cases[] = {
      {R"({"text":"a","confidence":0.25})", true, 0.25},
      {R"({"text":"a","confidence":"high"})", true, 0.5},
      {R"({"text":"a","confidence":null})", true, 0.5},
      {R"({"text":"a","confidence":true})", true, 0.5},
      {R"({"text":"a","confidence":[0.9]})", true, 0.5},
      {R"({"text":"a","confidence":{}})", true, 0.5},
      {R"({"text":"a","confidence":7})", true, 1.0},
      {R"({"text":"a","confidence":1.5e0})", true, 1.0},
      {R"({"text":"a","confidence":-1})", true, 0.0},
      {R"({"text":"a","confidence":0})", true, 0.0},
      {R"({"text":"a","confidence":1,"extra":"ignored"})", true, 1.0},
      {R"({"text":"a"})", false, 0},
      {R"({"text":"","confidence":0.9})", false, 0},
      {R"({"text":5,"confidence":0.9})", false, 0},
      {R"({"confidence":0.9})", false, 0},
      {R"("a")", false, 0},
      {R"([{"text":"a","confidence":0.9}])", false, 0},
  };
  for (const auto& c : cases) {
    std::string reply = std::string("{\"insights\":[") + c.element + R"(,{"text":"marker","confidence":0.75}]})";
    auto out = parse_synthesis_reply(reply);
    ASSERT_EQ(out.size(), c.kept ? 2u : 1u) << c.element;
    EXPECT_EQ(out.back(), synth("marker", 0.75)) << c.element;
    if (c.kept) {
      EXPECT_EQ(out[0], synth("a", c.confidence)) << c.element;
    }
  }
}

TEST(IdleReply, CursorSkipsToTheNextKeptElement) {
  auto doc = JsonValue::parse_strict(R"([1, {"text":"one","confidence":0.4}, {}, {"text":"two","confidence":1}, null])")
                 .value();
  InsightCursor cursor(doc.as_array());
  auto first = parse_synthesized_insight(cursor, "sid");
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, (Insight{"sid", Synthesized{"one"}, 0.4}));
  auto second = parse_synthesized_insight(cursor, "sid");
  ASSERT_TRUE(second);
  EXPECT_EQ(text_of(*second), "two");
  EXPECT_FALSE(parse_synthesized_insight(cursor, "sid"));
  EXPECT_FALSE(parse_synthesized_insight(cursor, "sid"));
}

TEST(IdleReply, AllKeptElementsInOrderTextsCutTo300Characters) {
  std::string reply = "{\"insights\":[";
  for (int i = 0; i < 50; ++i)
    reply += (i ? "," : "") + std::string(R"({"confidence":0.6,"text":"insight )") + std::to_string(i) + "\"}";
  reply += R"(,{"text":")" + repeat("\xC3\xA9", 301) + R"(","confidence":0.6}]})";
  auto out = parse_synthesis_reply(reply);
  ASSERT_EQ(out.size(), 51u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(text_of(out[i]), "insight " + std::to_string(i));
  EXPECT_EQ(text_of(out[50]), repeat("\xC3\xA9", 300));
}

// --- word-set similarity -----------------------------------------------------

TEST(IdleSimilarity, WordSets) {
  struct Case {
    const char* a;
    const char* b;
    double expected;
  };
  const Case cases[] = {
      {"alpha beta gamma", "gamma alpha beta", 1.0},
      {"a a a b", "a b", 1.0},
      {"Alpha beta", "alpha beta.", 0.0},
      {"a b", "a c", 1.0 / 3.0},
      {"", "", 0.0},
      {" \t\n", "\xE3\x80\x80", 0.0},
      {"", "word", 0.0},
      {"a\xC2\xA0"
       "b",
       "a b", 1.0},  // no-break space separates
      {"a\xE2\x80\x8B"
       "b",
       "a b", 0.0},  // zero-width space does not
      {"a\xE2\x80\xA8"
       "b\xC2\x85"
       "c",
       "c b a", 1.0},  // line separator, next line
      {"  lead  and   trail  ", "lead and trail", 1.0},
      {"x y z w", "x y", 0.5},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(jaccard_similarity(c.a, c.b), c.expected) << c.a << " | " << c.b;
    EXPECT_DOUBLE_EQ(jaccard_similarity(c.b, c.a), c.expected) << c.b << " | " << c.a;
  }
}

// --- curation ----------------------------------------------------------------

TEST(IdleCuration, ConfidenceFilterCountsOnlyAsProcessed) {
  auto r = curate({synth("kept at the bound", 0.3), synth("skipped below", 0.29), synth("also kept", 1.0)}, {});
  ASSERT_EQ(r.to_add.size(), 2u);
  EXPECT_EQ(r.to_add[0].text, "kept at the bound");
  EXPECT_EQ(r.to_add[1].text, "also kept");
  EXPECT_EQ(r.stats, (CurationStats{3, 0, 0, 2}));
}

TEST(IdleCuration, EntryTextsScoresAndMetadata) {
  std::vector<Insight> c = {
      {"trace-1", RepeatedToolError{"grep", "no such file", 3}, 0.6},
      {"trace-1", SuccessfulSequence{{"read", "edit", "test"}, "fix the bug"}, 0.5},
      {"trace-2", LongReasoning{"thinking hard"}, 0.4},
      synth("use the cache", 0.9),
  };
  auto r = curate(c, {}, 1234);
  ASSERT_EQ(r.to_add.size(), 4u);
  EXPECT_EQ(r.to_add[0].text, "Tool 'grep' failed 3 times; pattern: no such file");
  EXPECT_EQ(r.to_add[1].text, "Successful sequence [read \xE2\x86\x92 edit \xE2\x86\x92 test] for: fix the bug");
  EXPECT_EQ(r.to_add[2].text, "thinking hard");
  EXPECT_EQ(r.to_add[3].text, "use the cache");
  EXPECT_DOUBLE_EQ(r.to_add[0].score, 0.6);
  EXPECT_DOUBLE_EQ(r.to_add[3].score, 0.9);
  EXPECT_EQ(r.to_add[0].metadata.write_compact(),
            R"({"confidence":0.6,"extracted_at_ms":1234,"kind":"repeated_tool_error","session_id":"trace-1"})");
  EXPECT_EQ(r.to_add[1].metadata.write_compact(),
            R"({"confidence":0.5,"extracted_at_ms":1234,"kind":"successful_sequence","session_id":"trace-1"})");
  EXPECT_EQ(r.to_add[2].metadata.write_compact(),
            R"({"confidence":0.4,"extracted_at_ms":1234,"kind":"long_reasoning","session_id":"trace-2"})");
  EXPECT_EQ(r.to_add[3].metadata.write_compact(),
            R"({"confidence":0.9,"extracted_at_ms":1234,"kind":"synthesized","session_id":"synthetic"})");
  auto top = curate({synth("x", 1.0)}, {}, UINT64_MAX);
  EXPECT_EQ(
      top.to_add[0].metadata.write_compact(),
      R"({"confidence":1.0,"extracted_at_ms":18446744073709551615,"kind":"synthesized","session_id":"synthetic"})");
}

TEST(IdleCuration, ConflictsAndDuplicates) {
  auto existing = memories({"zero", "one", "two", "retry the flaky network call", "four"});
  // The first marks memory 3 and is accepted; the second skips index 3,
  // finds no other conflict and is a duplicate of the first.
  auto r = curate({synth("retry the flaky network call"), synth("retry the flaky network call")}, existing);
  EXPECT_EQ(r.to_remove_indices, (std::vector<uint64_t>{3}));
  ASSERT_EQ(r.to_add.size(), 1u);
  EXPECT_EQ(r.stats, (CurationStats{2, 1, 1, 1}));

  // A duplicate keeps the index it marked; only the first similar memory is
  // marked per candidate; the removal list comes out ascending.
  existing = memories({"a b c d e f", "other", "a b c d e f g", "p q r s", "a b c d e"});
  r = curate({synth("p q r s"), synth("a b c d e f"), synth("a b c d e f")}, existing);
  EXPECT_EQ(r.to_remove_indices, (std::vector<uint64_t>{0, 2, 3}));
  ASSERT_EQ(r.to_add.size(), 2u);
  EXPECT_EQ(r.to_add[0].text, "p q r s");
  EXPECT_EQ(r.stats, (CurationStats{3, 1, 3, 2}));

  // The threshold counts at 0.65: 13 of 20 shared words is exactly 0.65.
  std::string base;
  for (int i = 0; i < 13; ++i) base += "w" + std::to_string(i) + " ";
  std::string left = base, right = base;
  for (int i = 0; i < 3; ++i) left += "l" + std::to_string(i) + " ";
  for (int i = 0; i < 4; ++i) right += "r" + std::to_string(i) + " ";
  ASSERT_DOUBLE_EQ(jaccard_similarity(left, right + "r4"), 13.0 / 21.0);
  EXPECT_EQ(curate({synth(left)}, memories({right})).to_remove_indices, (std::vector<uint64_t>{0}));
  EXPECT_TRUE(curate({synth(left)}, memories({right + "r4"})).to_remove_indices.empty());
  EXPECT_EQ(curate({synth(left), synth(right)}, {}).stats.duplicates_removed, 1u);
}

TEST(IdleCuration, RoomCap) {
  std::vector<Insight> three = {synth("first new"), synth("second new thing"), synth("third entirely different")};
  auto full = curate(three, numbered(500));
  EXPECT_TRUE(full.to_add.empty());
  EXPECT_EQ(full.stats, (CurationStats{3, 0, 0, 0}));

  auto one_left = curate(three, numbered(499));
  ASSERT_EQ(one_left.to_add.size(), 1u);
  EXPECT_EQ(one_left.to_add[0].text, "first new");

  // Removals make room; the indices marked by dropped entries stay.
  auto existing = numbered(500);
  existing[10].text = "second new thing";
  existing[20].text = "third entirely different";
  auto made_room = curate(three, existing);
  EXPECT_EQ(made_room.to_remove_indices, (std::vector<uint64_t>{10, 20}));
  ASSERT_EQ(made_room.to_add.size(), 2u);
  EXPECT_EQ(made_room.to_add[1].text, "second new thing");
  EXPECT_EQ(made_room.stats, (CurationStats{3, 0, 2, 2}));

  EXPECT_EQ(curate(three, numbered(800)).stats.entries_added, 0u);
}

TEST(IdleCuration, EmptyFallbackIsAcceptedAndMatchesNothing) {
  auto candidates = parse_synthesis_reply("");
  auto r = curate(candidates, memories({"", "  ", "words here"}));
  EXPECT_TRUE(r.to_remove_indices.empty());
  ASSERT_EQ(r.to_add.size(), 1u);
  EXPECT_EQ(r.to_add[0].text, "");
  EXPECT_DOUBLE_EQ(r.to_add[0].score, 0.5);
}

// --- the curation against the pairwise rule -----------------------------------

namespace {

struct Expected {
  std::vector<std::string> added;
  std::vector<uint64_t> removed;
  CurationStats stats;
};

// The curation exactly as the pairwise rule states it: every candidate
// compared with every unmarked existing memory from index 0 up, then with
// every entry accepted so far. `afresh`: each similarity through
// jaccard_similarity; otherwise from word sets built once per text (the same
// numbers, affordable for large inputs).
Expected pairwise(const std::vector<Insight>& candidates, const std::vector<MemoryEntry>& existing,
                  const CurationConfig& config, bool afresh) {
  using Set = std::vector<std::string>;
  auto set_of = [](const std::string& t) {
    Set w;
    words::for_each_word(t, [&](std::string_view x) { w.emplace_back(x); });
    std::sort(w.begin(), w.end());
    w.erase(std::unique(w.begin(), w.end()), w.end());
    return w;
  };
  auto similarity = [](const Set& a, const Set& b) {
    Set both;
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(both));
    std::size_t all = a.size() + b.size() - both.size();
    return all == 0 ? 0.0 : static_cast<double>(both.size()) / static_cast<double>(all);
  };
  std::vector<Set> memory_sets;
  if (!afresh) {
    for (const auto& m : existing) memory_sets.push_back(set_of(m.text));
  }
  Expected out;
  std::vector<Set> added_sets;
  for (const auto& c : candidates) {
    if (c.confidence < config.min_confidence) continue;
    const std::string t = entry_text(c);
    const Set set = afresh ? Set{} : set_of(t);
    for (uint64_t i = 0; i < existing.size(); ++i) {
      if (std::find(out.removed.begin(), out.removed.end(), i) != out.removed.end()) continue;
      double sim = afresh ? jaccard_similarity(t, existing[i].text) : similarity(set, memory_sets[i]);
      if (sim >= config.similarity_threshold) {
        out.removed.push_back(i);
        break;
      }
    }
    bool dup = false;
    for (std::size_t a = 0; a < out.added.size() && !dup; ++a) {
      double sim = afresh ? jaccard_similarity(t, out.added[a]) : similarity(set, added_sets[a]);
      dup = sim >= config.similarity_threshold;
    }
    if (dup) {
      ++out.stats.duplicates_removed;
      continue;
    }
    out.added.push_back(t);
    if (!afresh) added_sets.push_back(set);
  }
  out.stats.insights_processed = candidates.size();
  out.stats.conflicts_resolved = out.removed.size();
  std::sort(out.removed.begin(), out.removed.end());
  uint64_t remaining = existing.size() > out.removed.size() ? existing.size() - out.removed.size() : 0;
  uint64_t room = config.max_memories > remaining ? config.max_memories - remaining : 0;
  if (out.added.size() > room) out.added.resize(room);
  out.stats.entries_added = out.added.size();
  return out;
}

::testing::AssertionResult agrees(const std::vector<Insight>& candidates, const std::vector<MemoryEntry>& existing,
                                  const CurationConfig& config, bool afresh = true) {
  Expected want = pairwise(candidates, existing, config, afresh);
  // Each way of finding similar texts, whatever the size of the input.
  for (SimilarSearch search : {SimilarSearch::by_size, SimilarSearch::pairs, SimilarSearch::index}) {
    const char* name = search == SimilarSearch::pairs ? "pairs: " : search == SimilarSearch::index ? "index: " : "";
    CurationResult got = curate_insights(candidates, existing, 1, config, search);
    std::vector<std::string> texts;
    for (const auto& e : got.to_add) texts.push_back(e.text);
    if (texts != want.added) return ::testing::AssertionFailure() << name << "entries differ";
    if (got.to_remove_indices != want.removed) return ::testing::AssertionFailure() << name << "removals differ";
    if (!(got.stats == want.stats)) {
      return ::testing::AssertionFailure()
             << name << "stats differ: dups " << got.stats.duplicates_removed << " vs " << want.stats.duplicates_removed
             << ", conflicts " << got.stats.conflicts_resolved << " vs " << want.stats.conflicts_resolved;
    }
  }
  return ::testing::AssertionSuccess();
}

// Texts over a few words, built to meet the threshold often: a shared core
// taken as a prefix of varying length plus a few words of their own, so the
// similarities of pairs fall on both sides of 0.65 and on it.
class TextMaker {
 public:
  explicit TextMaker(uint32_t seed) : rng_(seed) {}
  std::mt19937& rng() { return rng_; }
  std::size_t below(std::size_t n) { return rng_() % n; }

  std::string core_text(std::size_t max_core = 30, std::size_t max_own = 10) {
    std::vector<std::string> w;
    // Chars, not one-letter literals, before the std::string: GCC 12 reports a false overlap (-Wrestrict).
    for (std::size_t i = 0, n = 1 + below(max_core); i < n; ++i) w.push_back('c' + std::to_string(i));
    for (std::size_t i = 0, n = below(max_own + 1); i < n; ++i) w.push_back('o' + std::to_string(next_own_++ % 40));
    return join(w);
  }
  // Any words out of a small pool of common ones: many pairs share many.
  std::string pool_text(std::size_t pool = 12, std::size_t max_words = 14) {
    std::vector<std::string> w;
    // A char, not a one-letter literal, before the std::string: GCC 12 reports a false overlap (-Wrestrict).
    for (std::size_t i = 0, n = below(max_words + 1); i < n; ++i) w.push_back('p' + std::to_string(below(pool)));
    return join(w);
  }

 private:
  std::string join(std::vector<std::string>& w) {
    std::shuffle(w.begin(), w.end(), rng_);
    const char* seps[] = {" ", "  ", "\t", "\xC2\xA0", "\n"};
    std::string t = below(4) == 0 ? " " : "";
    for (std::size_t i = 0; i < w.size(); ++i) t += (i ? seps[below(5)] : "") + w[i];
    return t;
  }
  std::mt19937 rng_;
  std::size_t next_own_ = 0;
};

// Candidates and memories from `make`, with repeats: some candidates copy an
// earlier candidate or an existing memory, word for word or reordered.
template <class Make>
void random_case(TextMaker& tm, Make make, std::size_t max_existing, std::size_t max_candidates,
                 std::vector<MemoryEntry>& existing, std::vector<Insight>& candidates) {
  existing.clear();
  candidates.clear();
  for (std::size_t i = 0, n = tm.below(max_existing + 1); i < n; ++i) {
    std::string t = tm.below(8) == 0 && !existing.empty() ? existing[tm.below(existing.size())].text : make();
    existing.push_back(MemoryEntry{std::move(t), {}, 0});
  }
  for (std::size_t i = 0, n = tm.below(max_candidates + 1); i < n; ++i) {
    std::string t;
    std::size_t pick = tm.below(10);
    if (pick == 0 && !candidates.empty()) {
      t = text_of(candidates[tm.below(candidates.size())]);
    } else if (pick == 1 && !existing.empty()) {
      t = existing[tm.below(existing.size())].text;
    } else {
      t = make();
    }
    candidates.push_back(synth(std::move(t), static_cast<double>(tm.below(10)) / 10.0 + 0.05));
  }
}

}  // namespace

TEST(IdleCuration, AgreesWithThePairwiseRuleOnSmallVocabularies) {
  std::mt19937 rng(12345);
  const char* vocab[] = {"a", "b", "c", "d", "e", "f", "A", "a.", "\xC3\xA9", "g"};
  const char* seps[] = {" ", "  ", "\t", "\xC2\xA0", "\xE3\x80\x80"};
  auto text = [&] {
    std::string t;
    int n = static_cast<int>(rng() % 6);
    for (int i = 0; i < n; ++i) t += std::string(vocab[rng() % 10]) + seps[rng() % 5];
    return t;
  };
  CurationConfig config;
  config.max_memories = 30;
  for (int round = 0; round < 300; ++round) {
    std::vector<MemoryEntry> existing;
    for (int i = 0, n = static_cast<int>(rng() % 25); i < n; ++i) existing.push_back(MemoryEntry{text(), {}, 0});
    std::vector<Insight> candidates;
    for (int i = 0, n = static_cast<int>(rng() % 12); i < n; ++i) {
      candidates.push_back(synth(text(), static_cast<double>(rng() % 10) / 10.0));
    }
    ASSERT_TRUE(agrees(candidates, existing, config)) << round;
  }
}

// Random cases of up to `size` memories and candidates at each threshold,
// every one checked against the pairwise rule; text(round) makes the texts.
template <class Text>
void agrees_at_thresholds(std::initializer_list<double> thresholds, TextMaker& tm, uint64_t max_memories, int rounds,
                          std::size_t size, Text text) {
  std::vector<MemoryEntry> existing;
  std::vector<Insight> candidates;
  for (double threshold : thresholds) {
    CurationConfig config;
    config.similarity_threshold = threshold;
    config.max_memories = max_memories;
    for (int round = 0; round < rounds; ++round) {
      random_case(
          tm, [&] { return text(round); }, size, size, existing, candidates);
      ASSERT_TRUE(agrees(candidates, existing, config)) << threshold << " round " << round;
    }
  }
}

// Sets that share most of their words, near the threshold from both sides,
// with repeated texts, under thresholds whose comparisons round differently.
TEST(IdleCuration, AgreesWithThePairwiseRuleNearTheThreshold) {
  TextMaker tm(777);
  agrees_at_thresholds({0.65, std::nextafter(0.65, 0.0), std::nextafter(0.65, 1.0), 0.5, 2.0 / 3.0, 0.7, 0.9, 1.0}, tm,
                       40, 150, 40, [&](int round) { return round % 2 ? tm.core_text() : tm.pool_text(); });
}

// Thresholds at which every pair or no pair is similar, or any pair sharing
// a word.
TEST(IdleCuration, AgreesWithThePairwiseRuleAtExtremeThresholds) {
  TextMaker tm(99);
  agrees_at_thresholds(
      {0.0, -1.0, 1e-300, 1.5, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}, tm,
      25, 40, 20, [&](int) { return tm.below(5) ? tm.pool_text(6, 4) : std::string(); });
}

// More than 500 accepted entries: every later candidate is still compared
// with all of them, and the room cap keeps the first ones. Rule insights of
// every kind take part through their entry texts.
TEST(IdleCuration, AgreesWithThePairwiseRulePastTheRoomCap) {
  TextMaker tm(2024);
  for (int round = 0; round < 3; ++round) {
    std::vector<MemoryEntry> existing;
    for (int i = 0; i < 300; ++i)
      existing.push_back(MemoryEntry{tm.core_text(12, 6) + " m" + std::to_string(i % 90), {}, 0});
    std::vector<Insight> candidates;
    for (int i = 0; i < 1500; ++i) {
      // A char, not a one-letter literal, before the std::string: GCC 12 reports a false overlap (-Wrestrict).
      std::string tag = 't' + std::to_string(tm.below(700));
      switch (tm.below(5)) {
        case 0:
          candidates.push_back(
              {"s", RepeatedToolError{"tool" + std::to_string(tm.below(300)), "error " + tag, 2}, 0.4});
          break;
        case 1:
          candidates.push_back({"s", SuccessfulSequence{{"read", tag, "edit"}, tm.core_text(6, 2)}, 0.5});
          break;
        case 2:
          candidates.push_back({"s", LongReasoning{tm.core_text(12, 4) + " " + tag}, 0.6});
          break;
        default:
          candidates.push_back(synth(tm.core_text(12, 6) + " " + tag, 0.9));
      }
    }
    CurationConfig config;
    config.max_memories = round == 2 ? 2000 : 500;  // the last round keeps everything accepted
    Expected want = pairwise(candidates, existing, config, false);
    ASSERT_GT(want.added.size() + (round == 2 ? 0 : 500), 500u);
    ASSERT_TRUE(agrees(candidates, existing, config, false)) << round;
  }
}

// Inputs just below and just past the number of pairs at which the curation
// turns from comparing pairs to its index, sharing many words.
TEST(IdleCuration, AgreesWithThePairwiseRuleEitherSideOfTheSwitch) {
  TextMaker tm(4242);
  const std::size_t candidates_n = 64;
  for (std::size_t pairs : {kDirectCurationPairs - 1, kDirectCurationPairs}) {
    const std::size_t memories_n = pairs / candidates_n - candidates_n;
    ASSERT_EQ(candidates_n * (memories_n + candidates_n) >= kDirectCurationPairs, pairs == kDirectCurationPairs);
    std::vector<MemoryEntry> existing;
    for (std::size_t i = 0; i < memories_n; ++i) existing.push_back(MemoryEntry{tm.core_text(14, 5), {}, 0});
    std::vector<Insight> candidates;
    for (std::size_t i = 0; i < candidates_n; ++i) {
      candidates.push_back(synth(tm.below(3) ? tm.core_text(14, 5) : tm.pool_text(), 0.9));
    }
    CurationConfig config;
    config.max_memories = 2000;
    Expected want = pairwise(candidates, existing, config, false);
    ASSERT_GT(want.stats.conflicts_resolved, 0u);
    ASSERT_GT(want.stats.duplicates_removed, 0u);
    ASSERT_TRUE(agrees(candidates, existing, config, false)) << pairs;
  }
}

TEST(IdleCuration, ConflictsTakeTheLowestUnmarkedMemory) {
  // Five identical memories and seven identical candidates: one memory each
  // for the first five, in index order; all but the first candidate are
  // duplicates.
  std::vector<MemoryEntry> existing = memories({"x y z", "a b c", "a b c", "c b a", "q", "a  b c", "a b c"});
  std::vector<Insight> candidates(7, synth("a b c"));
  auto r = curate(candidates, existing);
  EXPECT_EQ(r.to_remove_indices, (std::vector<uint64_t>{1, 2, 3, 5, 6}));
  EXPECT_EQ(r.stats, (CurationStats{7, 6, 5, 1}));
  // A memory similar to the candidate but later in the list loses to an
  // earlier one that is only just similar enough: 13 of 20 words.
  std::string core;
  for (int i = 0; i < 13; ++i) core += "w" + std::to_string(i) + " ";
  existing = memories({core + "x1 x2 x3 x4", core + "y1 y2 y3 y4 y5", core});
  r = curate({synth(core + "z1 z2 z3")}, existing);
  EXPECT_EQ(r.to_remove_indices, (std::vector<uint64_t>{0}));
}

// A set inside a larger one with the fewest shared words that reach the
// threshold: the first word they share is as late in the larger set as it
// can be, since its own words are rarer and come first in the index's order.
// Found as a conflict and as a duplicate whichever comes first; one shared
// word fewer is found as neither.
TEST(IdleCuration, SubsetsAtTheThreshold) {
  auto words = [](const char* stem, std::size_t n) {
    std::string t;
    for (std::size_t i = 0; i < n; ++i) t += std::string(stem) + std::to_string(i) + " ";
    return t;
  };
  for (std::size_t m = 1; m <= 60; ++m) {
    std::size_t k = 1;
    while (k < m && jaccard_similarity(words("c", k), words("c", k) + words("own", m - k)) < 0.65) ++k;
    for (std::size_t shared : {k, k - 1}) {
      if (shared == 0) continue;
      const std::string small = words("c", shared), large = words("c", shared) + words("own", m - shared);
      const bool similar = shared == k && jaccard_similarity(small, large) >= 0.65;
      EXPECT_EQ(curate({synth(small)}, memories({"unrelated", large})).stats.conflicts_resolved, similar) << m;
      EXPECT_EQ(curate({synth(large)}, memories({"unrelated", small})).stats.conflicts_resolved, similar) << m;
      EXPECT_EQ(curate({synth(large), synth(small)}, {}).stats.duplicates_removed, similar) << m;
      EXPECT_EQ(curate({synth(small), synth(large)}, {}).stats.duplicates_removed, similar) << m;
    }
  }
}

// The shared-word bounds behind the index, against counting up.
TEST(IdleSimilarityRule, BoundsAreThoseOfTheComparison) {
  const double thresholds[] = {
      0.65, std::nextafter(0.65, 0.0), std::nextafter(0.65, 1.0), 0.5, 1.0 / 3.0, 2.0 / 3.0, 0.99, 1.0, 1e-9};
  for (double t : thresholds) {
    SimilarityRule rule(t);
    for (std::size_t a = 0; a <= 70; ++a) {
      std::size_t any = a + 1;
      for (std::size_t c = a; c >= 1; --c) {
        if (similarity_from_counts(c, c, a) >= t) any = c;
      }
      ASSERT_EQ(rule.min_common_any(a), any) << t << " " << a;
      ASSERT_EQ(rule.prefix(a), a + 1 - any);
      for (std::size_t b = 0; b <= 70; ++b) {
        std::size_t low = std::min(a, b), need = low + 1;
        for (std::size_t c = low; c >= 1; --c) {
          if (similarity_from_counts(c, a, b) >= t) need = c;
        }
        ASSERT_EQ(rule.min_common(a, b), need) << t << " " << a << " " << b;
        if (need <= low) {
          ASSERT_GE(need, any);  // no partner needs fewer than min_common_any says
        }
      }
    }
  }
  // 13 of 20 is exactly the threshold as the comparison rounds it.
  EXPECT_EQ(SimilarityRule(0.65).min_common(16, 17), 13u);
  EXPECT_EQ(SimilarityRule(std::nextafter(0.65, 1.0)).min_common(16, 17), 14u);
  EXPECT_TRUE(SimilarityRule(0.0).matches_all());
  EXPECT_FALSE(SimilarityRule(1e-300).matches_all());
  EXPECT_EQ(SimilarityRule(std::numeric_limits<double>::quiet_NaN()).min_common(5, 5), 6u);
}

TEST(IdleCommit, RuleInsightsComeFirstAndRunResultCountsAllCandidates) {
  MemoryCurator curator{CuratorConfig{}};
  std::vector<Insight> rules = {{"s1", LongReasoning{"rule text"}, 0.4}, {"s1", LongReasoning{"too unsure"}, 0.1}};
  auto out =
      curator.commit(rules, memories({"unrelated"}), 99, 3, R"({"insights":[{"text":"model text","confidence":0.8}]})");
  ASSERT_EQ(out.curation_result.to_add.size(), 2u);
  EXPECT_EQ(out.curation_result.to_add[0].text, "rule text");
  EXPECT_EQ(out.curation_result.to_add[1].text, "model text");
  EXPECT_EQ(out.run_result, (IdleRunResult{3, 3}));
  EXPECT_EQ(out.curation_result.stats.insights_processed, 3u);

  auto fallback = curator.commit({}, {}, 0, 1, "not json");
  EXPECT_EQ(fallback.run_result, (IdleRunResult{1, 1}));
  ASSERT_EQ(fallback.curation_result.to_add.size(), 1u);
  EXPECT_EQ(fallback.curation_result.to_add[0].text, "not json");
}
