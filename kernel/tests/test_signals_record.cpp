/*
 * Tests the identifiers given to runtime signals and the conversion of signals between their value
 * form and the internal record. The first tests check the layout, ordering and uniqueness of new
 * UUIDs, also across a fork and when the random source fails. The others follow a signal through
 * to_core, which reads names, payload and time leniently and draws a new identity, and from_core,
 * which writes the record back in canonical form. Since both making a signal and to_core draw an
 * identifier, either can raise a Fault.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <set>
#include <string>

#include "base/fault.hpp"
#include "records/signal_record.hpp"
#include "records/uuid.hpp"

using namespace kernel;

namespace {

// Makes a signal with a null payload, no dedupe key and time 0, so a test sets just the field it
// is about.
RuntimeSignalValue signal(std::string urgency, std::string summary = "s") {
  return make_runtime_signal("cron", std::move(urgency), std::move(summary), "event", "null", std::nullopt, 0.0);
}

bool is_lower_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

}  // namespace

TEST(Uuid, TextFormIsVersion4Rfc9562) {
  std::set<std::string> seen;
  for (int n = 0; n < 2000; ++n) {
    Uuid id = new_uuid_v4();
    // The version is the high half of byte 6 and the variant the top two bits of byte 8, binary
    // 10. With the dashes counted in, they show up at text positions 14 and 19, where binary 10
    // allows 8, 9, a or b.
    EXPECT_EQ(id.bytes[6] >> 4, 4);
    EXPECT_EQ(id.bytes[8] >> 6, 2);
    std::string text = id.to_string();
    ASSERT_EQ(text.size(), 36u);
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (i == 8 || i == 13 || i == 18 || i == 23) {
        EXPECT_EQ(text[i], '-') << text;
      } else {
        EXPECT_TRUE(is_lower_hex(text[i])) << text;
      }
    }
    EXPECT_EQ(text[14], '4');
    EXPECT_NE(std::string("89ab").find(text[19]), std::string::npos) << text;
    EXPECT_TRUE(seen.insert(text).second) << "repeated id " << text;
  }
}

TEST(Uuid, TextFollowsTheBytesInOrderAndSortsLikeThem) {
  Uuid id;
  // Multiples of 17 repeat one hex digit, 0x00, 0x11 up to 0xff, so a swapped byte is easy to see
  // in the text.
  for (int i = 0; i < 16; ++i) id.bytes[i] = static_cast<uint8_t>(i * 17);
  EXPECT_EQ(id.to_string(), "00112233-4455-6677-8899-aabbccddeeff");
  // A value below 16 needs its leading zero, and its letter has to be lower case.
  id.bytes[15] = 0x0A;
  EXPECT_EQ(id.to_string().substr(24), "aabbccddee0a");
  for (int n = 0; n < 500; ++n) {
    Uuid a = new_uuid_v4(), b = new_uuid_v4();
    // Text and byte order agree because the dashes sit at fixed places and the digits come before
    // the lower-case letters in ASCII.
    EXPECT_EQ(a < b, a.to_string() < b.to_string());
  }
}

TEST(Uuid, ForkedChildDrawsNoneOfItsParentsIdentifiers) {
  (void)new_uuid_v4();  // the parent now holds random bytes drawn ahead
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  constexpr int kCount = 8;
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  // The child reports raw bytes through the pipe and leaves with _exit, so it neither returns into
  // the test runner nor flushes output buffers copied from the parent. Status 2 stands for a write
  // that failed or came up short.
  if (pid == 0) {
    for (int i = 0; i < kCount; ++i) {
      Uuid id = new_uuid_v4();
      if (::write(fds[1], id.bytes.data(), id.bytes.size()) != 16) ::_exit(2);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  // The parent has closed its own write end by now; while that was open, the read loop would never
  // see the end of the pipe and would hang.
  std::set<std::string> child;
  Uuid id;
  while (::read(fds[0], id.bytes.data(), id.bytes.size()) == 16) child.insert(id.to_string());
  ::close(fds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_EQ(child.size(), static_cast<std::size_t>(kCount));
  // If the fork had copied identifiers drawn ahead, the parent's next eight would be the ones the
  // child has just sent.
  for (int i = 0; i < kCount; ++i) EXPECT_EQ(child.count(new_uuid_v4().to_string()), 0u);
}

TEST(Uuid, RandomSourceFailureRaisesFaultWithTheSystemText) {
#ifdef KERNEL_TEST_HOOKS
  test_hooks::set_random_source_failure(EIO);
  std::string expected = std::string("could not retrieve random bytes for uuid: ") + std::strerror(EIO);
  try {
    (void)new_uuid_v4();
    ADD_FAILURE() << "no fault";
  } catch (const Fault& f) {
    EXPECT_EQ(std::string(f.what()), expected);
  }
  EXPECT_THROW(signal("high"), Fault);
  // Declared out here so that it can be filled while the source works and converted once it fails:
  // v already has an id, yet to_core still needs random bytes.
  RuntimeSignalValue v;
  test_hooks::set_random_source_failure(0);
  v = signal("high");
  test_hooks::set_random_source_failure(ENOSYS);
  EXPECT_THROW(to_core(v), Fault);
  // The failure setting outlasts a single call, so it has to be cleared; the check after it shows
  // that conversion works again.
  test_hooks::set_random_source_failure(0);
  EXPECT_EQ(to_core(v).urgency, Urgency::High);
#else
  GTEST_SKIP() << "needs KERNEL_TEST_HOOKS";
#endif
}

// Names match whole and in exact case; anything else falls back to Custom, Event or Normal instead
// of failing.
TEST(SignalNames, WholeTextCaseSensitiveWithFallbacks) {
  EXPECT_EQ(parse_signal_source("cron"), SignalSource::Cron);
  EXPECT_EQ(parse_signal_source("gateway"), SignalSource::Gateway);
  EXPECT_EQ(parse_signal_source("heartbeat"), SignalSource::Heartbeat);
  EXPECT_EQ(parse_signal_source("custom"), SignalSource::Custom);
  EXPECT_EQ(parse_signal_type("event"), SignalType::Event);
  EXPECT_EQ(parse_signal_type("job"), SignalType::Job);
  EXPECT_EQ(parse_signal_type("alert"), SignalType::Alert);
  EXPECT_EQ(parse_urgency("low"), Urgency::Low);
  EXPECT_EQ(parse_urgency("normal"), Urgency::Normal);
  EXPECT_EQ(parse_urgency("high"), Urgency::High);
  EXPECT_EQ(parse_urgency("critical"), Urgency::Critical);
  for (const char* text : {"Cron", " cron", "cron ", "", "cronjob", "cro"}) {
    EXPECT_EQ(parse_signal_source(text), SignalSource::Custom) << '"' << text << '"';
  }
  // The explicit length takes in the trailing NUL, which makes this a different name from "cron".
  EXPECT_EQ(parse_signal_source(std::string_view("cron\0", 5)), SignalSource::Custom);
  for (const char* text : {"Alert", "jobs", "", " event"})
    EXPECT_EQ(parse_signal_type(text), SignalType::Event) << text;
  for (const char* text : {"CRITICAL", "URGENT", "High", "", "lo"})
    EXPECT_EQ(parse_urgency(text), Urgency::Normal) << text;
  EXPECT_EQ(signal_source_name(SignalSource::Heartbeat), "heartbeat");
  EXPECT_EQ(signal_type_name(SignalType::Job), "job");
  EXPECT_EQ(urgency_name(Urgency::Critical), "critical");
}

TEST(SignalConversion, RoundTripCanonicalisesAndRenewsTheIdentity) {
  // Each argument tests one rule: "Cron" and "URGENT" match no name, the payload has spare blanks
  // and unsorted keys, and 1234.99 loses its fraction.
  RuntimeSignalValue v = make_runtime_signal("Cron", "URGENT", "disk \"full\"", "alert", "{ \"b\": 1, \"a\": [1, 2] }",
                                             std::string("key"), 1234.99);
  EXPECT_EQ(v.id.size(), 36u);
  EXPECT_EQ(v.source, "Cron");  // stored as given
  // A malformed id does not stop the conversion, since the record gets a new one in its place.
  v.id = "not an id";
  SignalRecord r = to_core(v);
  EXPECT_EQ(r.source, SignalSource::Custom);
  EXPECT_EQ(r.signal_type, SignalType::Alert);
  EXPECT_EQ(r.urgency, Urgency::Normal);
  EXPECT_EQ(r.timestamp_ms, 1234u);
  ASSERT_TRUE(r.dedupe_key.has_value());
  EXPECT_EQ(r.dedupe_key->view(), "key");
  RuntimeSignalValue back = from_core(r);
  EXPECT_EQ(back.id, r.id.to_string());
  EXPECT_NE(back.id, v.id);
  EXPECT_EQ(back.source, "custom");
  EXPECT_EQ(back.signal_type, "alert");
  EXPECT_EQ(back.urgency, "normal");
  EXPECT_EQ(back.summary, "disk \"full\"");
  EXPECT_EQ(back.payload, "{\"a\":[1,2],\"b\":1}");
  EXPECT_EQ(back.dedupe_key, std::optional<std::string>("key"));
  EXPECT_EQ(back.timestamp_ms, 1234.0);
  EXPECT_NE(to_core(v).id, r.id);  // every conversion makes a new identity
}

TEST(SignalConversion, PayloadIsReadLeniently) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Whatever does not parse as one complete JSON value becomes null: a cut-off object, empty text,
  // two values in a row, a trailing comma. Valid text comes back without its outer blanks.
  const Case cases[] = {
      {"null", "null"},      {"{abc", "null"},      {"", "null"},       {"1 2", "null"},
      {"  true \n", "true"}, {"[1, {}]", "[1,{}]"}, {"\"x\"", "\"x\""}, {"{\"a\":1,}", "null"},
  };
  for (const auto& c : cases) {
    RuntimeSignalValue v = signal("low");
    v.payload = c.in;
    EXPECT_EQ(from_core(to_core(v)).payload, c.out) << c.in;
  }
  RuntimeSignalValue deep = signal("low");
  // The 200 nested arrays are balanced, so it is the depth that turns this payload into null.
  deep.payload = std::string(200, '[') + std::string(200, ']');
  EXPECT_TRUE(to_core(deep).payload.is_null());
}

TEST(SignalConversion, TimeRuleEdges) {
  struct Case {
    double in;
    uint64_t core;
    double back;
  };
  const double two64 = 18446744073709551616.0;
  // Negative times and NaN become 0, fractions are cut off, and values from 2^64 up stop at
  // UINT64_MAX. A double cannot hold UINT64_MAX, so that one comes back as 2^64.
  // 18446744073709549568 is 2^64 - 2048, the largest double below the limit, and passes exactly.
  // C++ leaves casting an out-of-range double to an integer undefined, so the limits must apply
  // before any cast.
  const Case cases[] = {
      {1234.99, 1234, 1234.0},
      {-0.5, 0, 0.0},
      {-7.0, 0, 0.0},
      {-INFINITY, 0, 0.0},
      {std::nan(""), 0, 0.0},
      {0.999, 0, 0.0},
      {1e300, UINT64_MAX, two64},
      {INFINITY, UINT64_MAX, two64},
      {two64, UINT64_MAX, two64},
      {18446744073709549568.0, 18446744073709549568ull, 18446744073709549568.0},
      {9223372036854775808.0, 9223372036854775808ull, 9223372036854775808.0},
  };
  for (const auto& c : cases) {
    RuntimeSignalValue v = signal("normal");
    v.timestamp_ms = c.in;
    SignalRecord r = to_core(v);
    EXPECT_EQ(r.timestamp_ms, c.core) << c.in;
    EXPECT_EQ(from_core(r).timestamp_ms, c.back) << c.in;
  }
}

TEST(SignalConversion, EmptyDedupeKeyIsAKeyAndNoneIsNot) {
  RuntimeSignalValue v = signal("normal");
  EXPECT_FALSE(to_core(v).dedupe_key.has_value());
  EXPECT_EQ(from_core(to_core(v)).dedupe_key, std::nullopt);
  // An empty key is still a key: it must not be folded into "no key" in either direction.
  v.dedupe_key = "";
  SignalRecord r = to_core(v);
  ASSERT_TRUE(r.dedupe_key.has_value());
  EXPECT_TRUE(r.dedupe_key->empty());
  EXPECT_EQ(from_core(r).dedupe_key, std::optional<std::string>(""));
}
