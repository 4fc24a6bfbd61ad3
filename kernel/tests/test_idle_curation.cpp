#include <gtest/gtest.h>

#include <random>

#include "idle_fixtures.hpp"
#include "memory/curator/curation.hpp"
#include "memory/curator/memory_curator.hpp"
#include "types/utf8.hpp"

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
  struct Case { const char* element; bool kept; double confidence; };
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
  auto doc = std::get<JsonValue>(JsonValue::parse_strict(
      R"([1, {"text":"one","confidence":0.4}, {}, {"text":"two","confidence":1}, null])"));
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
  for (int i = 0; i < 50; ++i) reply += (i ? "," : "") + std::string(R"({"confidence":0.6,"text":"insight )") + std::to_string(i) + "\"}";
  reply += R"(,{"text":")" + repeat("\xC3\xA9", 301) + R"(","confidence":0.6}]})";
  auto out = parse_synthesis_reply(reply);
  ASSERT_EQ(out.size(), 51u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(text_of(out[i]), "insight " + std::to_string(i));
  EXPECT_EQ(text_of(out[50]), repeat("\xC3\xA9", 300));
}

// --- word-set similarity -----------------------------------------------------

TEST(IdleSimilarity, WordSets) {
  struct Case { const char* a; const char* b; double expected; };
  const Case cases[] = {
      {"alpha beta gamma", "gamma alpha beta", 1.0},
      {"a a a b", "a b", 1.0},
      {"Alpha beta", "alpha beta.", 0.0},
      {"a b", "a c", 1.0 / 3.0},
      {"", "", 0.0},
      {" \t\n", "\xE3\x80\x80", 0.0},
      {"", "word", 0.0},
      {"a\xC2\xA0" "b", "a b", 1.0},             // no-break space separates
      {"a\xE2\x80\x8B" "b", "a b", 0.0},         // zero-width space does not
      {"a\xE2\x80\xA8" "b\xC2\x85" "c", "c b a", 1.0},  // line separator, next line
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
  EXPECT_EQ(top.to_add[0].metadata.write_compact(),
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

// The curation builds each word set once; its choices must be those of
// comparing with jaccard_similarity afresh every time.
TEST(IdleCuration, AgreesWithComparingAfreshEachTime) {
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
  for (int round = 0; round < 200; ++round) {
    std::vector<MemoryEntry> existing;
    for (int i = 0, n = static_cast<int>(rng() % 25); i < n; ++i) existing.push_back(MemoryEntry{text(), {}, 0});
    std::vector<Insight> candidates;
    for (int i = 0, n = static_cast<int>(rng() % 12); i < n; ++i) {
      candidates.push_back(synth(text(), static_cast<double>(rng() % 10) / 10.0));
    }

    std::vector<std::string> added;
    std::vector<uint64_t> removed;
    uint64_t dups = 0;
    for (const auto& c : candidates) {
      if (c.confidence < config.min_confidence) continue;
      const std::string& t = text_of(c);
      for (uint64_t i = 0; i < existing.size(); ++i) {
        if (std::find(removed.begin(), removed.end(), i) != removed.end()) continue;
        if (jaccard_similarity(t, existing[i].text) >= config.similarity_threshold) {
          removed.push_back(i);
          break;
        }
      }
      bool dup = std::any_of(added.begin(), added.end(),
                             [&](const std::string& a) { return jaccard_similarity(t, a) >= config.similarity_threshold; });
      if (dup) ++dups; else added.push_back(t);
    }
    uint64_t conflicts = removed.size();
    std::sort(removed.begin(), removed.end());
    uint64_t remaining = existing.size() > removed.size() ? existing.size() - removed.size() : 0;
    uint64_t room = config.max_memories > remaining ? config.max_memories - remaining : 0;
    if (added.size() > room) added.resize(room);

    auto r = curate_insights(candidates, existing, 1, config);
    std::vector<std::string> got;
    for (const auto& e : r.to_add) got.push_back(e.text);
    ASSERT_EQ(got, added) << round;
    ASSERT_EQ(r.to_remove_indices, removed) << round;
    ASSERT_EQ(r.stats, (CurationStats{candidates.size(), dups, conflicts, added.size()})) << round;
  }
}

TEST(IdleCommit, RuleInsightsComeFirstAndRunResultCountsAllCandidates) {
  MemoryCurator curator{CuratorConfig{}};
  std::vector<Insight> rules = {{"s1", LongReasoning{"rule text"}, 0.4}, {"s1", LongReasoning{"too unsure"}, 0.1}};
  auto out = curator.commit(rules, memories({"unrelated"}), 99, 3,
                            R"({"insights":[{"text":"model text","confidence":0.8}]})");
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
