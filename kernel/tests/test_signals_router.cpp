#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/fault.hpp"
#include "signals/signal_router.hpp"

using namespace kernel;

namespace {

// With the default time of 0 queued signals tie, and their order then rests on random identifiers.
// A test that expects a certain order has to pass times.
RuntimeSignalValue sig(std::string urgency, std::optional<std::string> key = std::nullopt, double time = 0.0,
                       std::string summary = "s") {
  return make_runtime_signal("gateway", std::move(urgency), std::move(summary), "event", "null", std::move(key), time);
}

// Takes the signal by const reference, so one value can be sent repeatedly; the key decides
// whether the second is a duplicate.
std::string route(SignalRouter& r, const RuntimeSignalValue& v, bool running) {
  return std::string(disposition_name(r.ingest(v, running)));
}

// The first queued signal as a value, then popped: the module's order, so
// that a value which fails to build leaves the signal queued.
std::optional<RuntimeSignalValue> next(SignalRouter& r) {
  const SignalRecord* first = r.peek();
  if (first == nullptr) return std::nullopt;
  RuntimeSignalValue v = from_core(*first);
  r.pop();
  return v;
}

std::vector<RuntimeSignalValue> drain(SignalRouter& r) {
  std::vector<RuntimeSignalValue> out;
  while (auto v = next(r)) out.push_back(std::move(*v));
  return out;
}

}  // namespace

TEST(SignalRouter, DefaultRoutingTable) {
  struct Case {
    const char* urgency;
    bool running;
    const char* expected;
  };
  // running matters only for high and critical. "URGENT" and "Critical" are not recognised, so
  // they are read as normal and queued.
  const Case cases[] = {
      {"low", false, "observe"},  {"low", true, "observe"},
      {"normal", false, "queue"}, {"normal", true, "queue"},
      {"high", false, "run"},     {"high", true, "interrupt"},
      {"critical", false, "run"}, {"critical", true, "interrupt_now"},
      {"URGENT", false, "queue"}, {"Critical", true, "queue"},
  };
  for (const auto& c : cases) {
    // A new router for each case keeps the expected depth at 0 or 1.
    SignalRouter r(10);
    EXPECT_EQ(route(r, sig(c.urgency), c.running), c.expected) << c.urgency << " running=" << c.running;
    EXPECT_EQ(r.depth(), std::string(c.expected) == "queue" ? 1u : 0u);
  }
}

TEST(SignalRouter, DispositionNamesInValueOrder) {
  const char* names[] = {"ignore", "observe", "queue", "run", "interrupt", "interrupt_now", "dropped"};
  // The casts tie each name to its number, 0 for ignore up to 6 for dropped, so reordering the
  // enum fails here.
  for (int i = 0; i < 7; ++i) EXPECT_EQ(disposition_name(static_cast<Disposition>(i)), names[i]);
}

TEST(SignalRouter, BoundZeroDropsWhatWouldQueueAndNothingElse) {
  SignalRouter r(0);
  EXPECT_EQ(route(r, sig("normal"), false), "dropped");
  EXPECT_EQ(route(r, sig("normal"), true), "dropped");
  EXPECT_EQ(route(r, sig("low"), false), "observe");
  EXPECT_EQ(route(r, sig("high"), false), "run");
  EXPECT_EQ(route(r, sig("high"), true), "interrupt");
  EXPECT_EQ(route(r, sig("critical"), true), "interrupt_now");
  EXPECT_EQ(r.depth(), 0u);
  EXPECT_EQ(r.peek(), nullptr);
}

TEST(SignalRouter, FullQueueDropsWithoutEvictionAndKeepsTheKey) {
  SignalRouter r(2);
  EXPECT_EQ(route(r, sig("normal", std::nullopt, 50.0, "late"), false), "queue");
  EXPECT_EQ(route(r, sig("normal", std::nullopt, 40.0, "later"), false), "queue");
  // Earlier than both queued signals, yet the newcomer is the one refused.
  EXPECT_EQ(route(r, sig("normal", std::string("k"), 1.0, "early"), false), "dropped");
  EXPECT_EQ(r.depth(), 2u);
  // The refused signal's key was recorded all the same, so sending it again gives "ignore" and not
  // another "dropped". A caller that wants to retry has to clear the keys first.
  EXPECT_EQ(route(r, sig("normal", std::string("k"), 1.0), false), "ignore");
  r.clear_dedup();
  EXPECT_EQ(route(r, sig("normal", std::string("k"), 1.0), false), "dropped");
  auto out = drain(r);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].summary, "later");
  EXPECT_EQ(out[1].summary, "late");
  // Two things are needed before this key can queue: the drain made room, and clearing forgets the
  // key that the second refusal recorded again.
  r.clear_dedup();
  EXPECT_EQ(route(r, sig("normal", std::string("k"), 1.0, "early"), false), "queue");
}

// The key is checked before the urgency, so even a critical signal is ignored when a low one has
// used its key.
TEST(SignalRouter, DuplicateKeysAreIgnoredWhateverTheirUrgency) {
  const char* urgencies[] = {"low", "normal", "high", "critical", "bogus"};
  for (const char* first : urgencies) {
    for (const char* second : urgencies) {
      for (bool running : {false, true}) {
        SignalRouter r(10);
        std::string d1 = route(r, sig(first, std::string("dup")), running);
        EXPECT_NE(d1, "ignore");
        // The first signal leaves a depth of 1 or 0 depending on its urgency, so the depth is
        // compared with what it was before the duplicate.
        uint64_t depth = r.depth();
        EXPECT_EQ(route(r, sig(second, std::string("dup")), running), "ignore") << first << " then " << second;
        EXPECT_EQ(r.depth(), depth);
        EXPECT_NE(route(r, sig(second, std::string("other")), running), "ignore");
      }
    }
  }
}

TEST(SignalRouter, KeysAreExactAndClearedTogether) {
  SignalRouter r(100);
  EXPECT_EQ(route(r, sig("low", std::string("")), false), "observe");
  EXPECT_EQ(route(r, sig("low", std::string("")), false), "ignore");  // empty text is a key
  EXPECT_EQ(route(r, sig("high", std::string("K")), true), "interrupt");
  EXPECT_EQ(route(r, sig("high", std::string("k")), true), "interrupt");  // case-sensitive
  EXPECT_EQ(route(r, sig("high", std::string("k ")), false), "run");
  EXPECT_EQ(route(r, sig("critical", std::string("K")), false), "ignore");
  std::string long_key(300, 'x');
  EXPECT_EQ(route(r, sig("normal", long_key), false), "queue");
  EXPECT_EQ(route(r, sig("normal", long_key), false), "ignore");
  for (int i = 0; i < 5; ++i) EXPECT_EQ(route(r, sig("low"), false), "observe");  // no key: never filtered
  // The five are the empty key, "K", "k", "k " and the 300-character one; repeats and signals
  // without a key add none.
  EXPECT_EQ(r.dedupe_keys().size(), 5u);
  for (int i = 0; i < 1000; ++i) route(r, sig("low", "key-" + std::to_string(i)), false);
  std::size_t capacity = r.dedupe_keys().capacity();
  // The 5 earlier keys and the 1000 new ones make 1005.
  EXPECT_GE(capacity, 1005u);
  r.clear_dedup();
  EXPECT_EQ(r.dedupe_keys().size(), 0u);
  // Clearing drops the keys but keeps the table's storage for later ones.
  EXPECT_EQ(r.dedupe_keys().capacity(), capacity);
  EXPECT_EQ(r.depth(), 1u);  // the queue is untouched
  EXPECT_EQ(route(r, sig("low", std::string("")), false), "observe");
  EXPECT_EQ(route(r, sig("low", std::string("key-7")), false), "observe");
  EXPECT_EQ(route(r, sig("low", std::string("key-7")), false), "ignore");
}

TEST(SignalRouter, QueueOrderByIntegerTimeThenGreaterId) {
  SignalRouter r(10);
  for (double t : {30.0, 10.0, 20.0}) r.ingest(sig("normal", std::nullopt, t), false);
  auto out = drain(r);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].timestamp_ms, 10.0);
  EXPECT_EQ(out[1].timestamp_ms, 20.0);
  EXPECT_EQ(out[2].timestamp_ms, 30.0);

  // 1.2 and 1.7 are the same millisecond: order falls to the new identifiers.
  for (int round = 0; round < 50; ++round) {
    r.ingest(sig("normal", std::nullopt, 1.2, "a"), false);
    r.ingest(sig("normal", std::nullopt, 1.7, "b"), false);
    r.ingest(sig("normal", std::nullopt, 0.0, "zero"), false);
    auto three = drain(r);
    ASSERT_EQ(three.size(), 3u);
    EXPECT_EQ(three[0].summary, "zero");
    EXPECT_EQ(three[1].timestamp_ms, 1.0);
    EXPECT_EQ(three[2].timestamp_ms, 1.0);
    // Identifiers are compared as text here, which sorts like their bytes.
    EXPECT_GT(three[1].id, three[2].id);
  }
}

TEST(SignalRouter, EqualTimesComeOutByIdNotByArrival) {
  SignalRouter r(1000);
  std::vector<std::string> summaries;
  for (int i = 0; i < 200; ++i) r.ingest(sig("normal", std::nullopt, 0.0, std::to_string(i)), false);
  auto out = drain(r);
  ASSERT_EQ(out.size(), 200u);
  // A strict comparison also shows that no two identifiers are equal.
  for (std::size_t i = 1; i < out.size(); ++i) EXPECT_GT(out[i - 1].id, out[i].id);
  // Arrival order would need 200 random identifiers to come in descending order, one chance in 200
  // factorial.
  bool arrival_order = true;
  for (std::size_t i = 0; i < out.size(); ++i) arrival_order &= out[i].summary == std::to_string(i);
  EXPECT_FALSE(arrival_order);
}

TEST(SignalRouter, HeapAgreesWithASortedModelUnderInterleavedPushAndPop) {
  std::mt19937_64 rng(7);
  SignalRouter r(1u << 20);
  // Model of the queue, ordered as the router must hand signals out.
  auto first_out = [](const std::pair<uint64_t, Uuid>& a, const std::pair<uint64_t, Uuid>& b) {
    return a.first != b.first ? a.first < b.first : a.second > b.second;
  };
  std::set<std::pair<uint64_t, Uuid>, decltype(first_out)> model(first_out);
  for (int step = 0; step < 6000; ++step) {
    if (!model.empty() && rng() % 3 == 0) {
      auto v = next(r);
      ASSERT_TRUE(v.has_value());
      EXPECT_EQ(v->timestamp_ms, static_cast<double>(model.begin()->first));
      EXPECT_EQ(v->id, model.begin()->second.to_string());
      model.erase(model.begin());
    } else {
      // Few distinct times, so ties on time are common.
      SignalRecord rec = to_core(sig("normal", std::nullopt, static_cast<double>(rng() % 40) + 0.5));
      model.emplace(rec.timestamp_ms, rec.id);
      ASSERT_EQ(r.ingest(std::move(rec), false), Disposition::Queue);
    }
    ASSERT_EQ(r.depth(), model.size());
  }
  while (!model.empty()) {
    auto v = next(r);
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->id, model.begin()->second.to_string());
    model.erase(model.begin());
  }
  EXPECT_EQ(r.peek(), nullptr);
}

// By default only normal signals are queued, so the rank of urgencies does not show through ingest
// and is checked on the comparison itself.
TEST(SignalRouter, QueuedBeforeRanksUrgencyThenTimeThenId) {
  auto q = [](Urgency u, uint64_t t, uint8_t first_id_byte) {
    QueuedSignal s{u, t, SignalRecord{}};
    s.record.id.bytes[0] = first_id_byte;
    return s;
  };
  EXPECT_TRUE(queued_before(q(Urgency::Critical, 99, 0), q(Urgency::High, 1, 9)));
  EXPECT_TRUE(queued_before(q(Urgency::Normal, 99, 0), q(Urgency::Low, 1, 9)));
  EXPECT_FALSE(queued_before(q(Urgency::Low, 1, 9), q(Urgency::Normal, 99, 0)));
  EXPECT_TRUE(queued_before(q(Urgency::High, 1, 0), q(Urgency::High, 2, 9)));
  // As unsigned bytes 240 is greater than 127 and goes first; read as signed, 0xF0 would be -16
  // and the order would flip.
  EXPECT_TRUE(queued_before(q(Urgency::High, 5, 0xF0), q(Urgency::High, 5, 0x7F)));  // unsigned bytes
  // Equal signals must not precede each other, as the strict ordering a heap relies on requires.
  EXPECT_FALSE(queued_before(q(Urgency::High, 5, 3), q(Urgency::High, 5, 3)));
}

TEST(SignalRouter, NextHandsOutTheCanonicalRecordUnderItsNewId) {
  SignalRouter r(4);
  EXPECT_EQ(r.peek(), nullptr);
  EXPECT_EQ(r.depth(), 0u);
  RuntimeSignalValue in =
      make_runtime_signal("Cron", "NORMAL", "sum", "JOB", "{\"z\": null, \"a\": 1.5}", std::string("key"), 77.9);
  r.ingest(in, false);
  auto out = next(r);
  ASSERT_TRUE(out.has_value());
  EXPECT_NE(out->id, in.id);
  EXPECT_EQ(out->id.size(), 36u);
  EXPECT_EQ(out->source, "custom");
  EXPECT_EQ(out->signal_type, "event");
  EXPECT_EQ(out->urgency, "normal");
  EXPECT_EQ(out->payload, "{\"a\":1.5,\"z\":null}");
  EXPECT_EQ(out->dedupe_key, std::optional<std::string>("key"));
  EXPECT_EQ(out->timestamp_ms, 77.0);
  EXPECT_EQ(r.depth(), 0u);
  EXPECT_EQ(r.peek(), nullptr);
}

TEST(SignalRouter, RandomSourceFailureRoutesNothing) {
#ifdef KERNEL_TEST_HOOKS
  SignalRouter r(4);
  // Built before the failure is set, because building a signal draws an identifier too.
  RuntimeSignalValue v = sig("normal", std::string("key"), 5.0);
  test_hooks::set_random_source_failure(EAGAIN);
  EXPECT_THROW(r.ingest(v, false), Fault);
  test_hooks::set_random_source_failure(0);
  // The throw has to come before the queue or the keys change, so that the same signal can be sent
  // again afterwards.
  EXPECT_EQ(r.depth(), 0u);
  EXPECT_EQ(r.dedupe_keys().size(), 0u);
  EXPECT_EQ(r.ingest(v, false), Disposition::Queue);  // the key was not recorded
#else
  GTEST_SKIP() << "needs KERNEL_TEST_HOOKS";
#endif
}
