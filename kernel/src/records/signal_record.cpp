/*
 * Converts signals between the text fields held for Python and the typed record used inside the
 * kernel. Each enumeration has one name table that serves both directions: parsing turns a
 * position into an enum value and naming turns the value back into a position. Names that match
 * nothing become a fallback, so a trip through the record and back can change a value: source
 * "email" returns as "custom".
 */
#include "records/signal_record.hpp"

#include <array>
#include <utility>

#include "base/numeric.hpp"

namespace kernel {

namespace {

// Position is meaning in these three tables: entry i must name the enumerator whose value is i, so
// reordering either side alone silently mislabels signals.
constexpr std::array<std::string_view, 4> kSourceNames{"cron", "gateway", "heartbeat", "custom"};
constexpr std::array<std::string_view, 3> kTypeNames{"event", "job", "alert"};
constexpr std::array<std::string_view, 4> kUrgencyNames{"low", "normal", "high", "critical"};

// The index of the match is cast straight to the enum: "heartbeat" is found at 2, which is
// SignalSource::Heartbeat.
template <class E, std::size_t N>
E parse_name(const std::array<std::string_view, N>& names, std::string_view text, E fallback) noexcept {
  for (std::size_t i = 0; i < N; ++i) {
    if (names[i] == text) return static_cast<E>(i);
  }
  return fallback;
}

template <class E, std::size_t N>
std::string_view name_of(const std::array<std::string_view, N>& names, E v, E fallback) noexcept {
  // A value beyond the table takes the fallback's name: Urgency 7 fails 7 < 4 and is named
  // "normal".
  auto i = static_cast<std::size_t>(v);
  return i < N ? names[i] : names[static_cast<std::size_t>(fallback)];
}

}  // namespace

SignalSource parse_signal_source(std::string_view text) noexcept {
  return parse_name(kSourceNames, text, SignalSource::Custom);
}
SignalType parse_signal_type(std::string_view text) noexcept { return parse_name(kTypeNames, text, SignalType::Event); }
Urgency parse_urgency(std::string_view text) noexcept { return parse_name(kUrgencyNames, text, Urgency::Normal); }

std::string_view signal_source_name(SignalSource v) noexcept { return name_of(kSourceNames, v, SignalSource::Custom); }
std::string_view signal_type_name(SignalType v) noexcept { return name_of(kTypeNames, v, SignalType::Event); }
std::string_view urgency_name(Urgency v) noexcept { return name_of(kUrgencyNames, v, Urgency::Normal); }

// The strings are told apart only by position, and urgency comes before signal_type here but after
// it in the struct, so swapped arguments still compile.
RuntimeSignalValue make_runtime_signal(std::string source, std::string urgency, std::string summary,
                                       std::string signal_type, std::string payload,
                                       std::optional<std::string> dedupe_key, double timestamp_ms) {
  RuntimeSignalValue v;
  v.id = new_uuid_v4().to_string();
  v.source = std::move(source);
  v.signal_type = std::move(signal_type);
  v.urgency = std::move(urgency);
  v.summary = std::move(summary);
  v.payload = std::move(payload);
  v.dedupe_key = std::move(dedupe_key);
  v.timestamp_ms = timestamp_ms;
  return v;
}

SignalRecord to_core(const RuntimeSignalValue& v) {
  SignalRecord r;
  r.source = parse_signal_source(v.source);
  r.signal_type = parse_signal_type(v.signal_type);
  r.urgency = parse_urgency(v.urgency);
  r.payload = SharedJson::parse_lenient(v.payload);
  // Converting the same value twice gives two records with different ids.
  r.id = new_uuid_v4();
  r.summary = InlineString(v.summary);
  r.timestamp_ms = ms_from_float(v.timestamp_ms);
  // Tests presence, not content: an empty key is still kept as a key.
  if (v.dedupe_key) r.dedupe_key.emplace(*v.dedupe_key);
  return r;
}

RuntimeSignalValue from_core(const SignalRecord& r) {
  RuntimeSignalValue v;
  v.id = r.id.to_string();
  v.source = std::string(signal_source_name(r.source));
  v.signal_type = std::string(signal_type_name(r.signal_type));
  v.urgency = std::string(urgency_name(r.urgency));
  v.summary = r.summary.str();
  v.payload = r.payload.write_compact();
  if (r.dedupe_key) v.dedupe_key = r.dedupe_key->str();
  v.timestamp_ms = static_cast<double>(r.timestamp_ms);
  return v;
}

}  // namespace kernel
