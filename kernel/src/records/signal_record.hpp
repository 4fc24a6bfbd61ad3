#pragma once
// The internal signal record, its three enumerations, and the value held by
// the Python class RuntimeSignal with the conversions between the two.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/json.hpp"
#include "json/shared_json.hpp"
#include "records/uuid.hpp"
#include "text/inline_string.hpp"

namespace kernel {

enum class SignalSource : uint8_t { Cron = 0, Gateway = 1, Heartbeat = 2, Custom = 3 };
enum class SignalType : uint8_t { Event = 0, Job = 1, Alert = 2 };
// Ordered: a higher value is more urgent.
enum class Urgency : uint8_t { Low = 0, Normal = 1, High = 2, Critical = 3 };

// Whole-text, case-sensitive match against the name table; anything else
// takes the fallback (custom, event, normal).
SignalSource parse_signal_source(std::string_view text) noexcept;
SignalType parse_signal_type(std::string_view text) noexcept;
Urgency parse_urgency(std::string_view text) noexcept;
std::string_view signal_source_name(SignalSource v) noexcept;
std::string_view signal_type_name(SignalType v) noexcept;
std::string_view urgency_name(Urgency v) noexcept;

struct SignalRecord {
  Uuid id;
  SignalSource source = SignalSource::Custom;
  SignalType signal_type = SignalType::Event;
  Urgency urgency = Urgency::Normal;
  InlineString summary;
  SharedJson payload;  // its compact text; null when the text was not JSON
  std::optional<InlineString> dedupe_key;
  uint64_t timestamp_ms = 0;
};

// The fields of a Python RuntimeSignal, stored exactly as given.
struct RuntimeSignalValue {
  std::string id;
  std::string source;
  std::string signal_type = "event";
  std::string urgency;
  std::string summary;
  std::string payload = "null";
  std::optional<std::string> dedupe_key;
  double timestamp_ms = 0.0;
};

// A new signal value with a fresh identifier text (throws Fault when the
// random source fails, before anything is made).
RuntimeSignalValue make_runtime_signal(std::string source, std::string urgency, std::string summary,
                                       std::string signal_type, std::string payload,
                                       std::optional<std::string> dedupe_key, double timestamp_ms);

// Parses names with their fallbacks, reads the payload leniently, truncates
// the time, and gives the record a new identity: the value's id text is
// never read. Throws Fault only when the random source fails.
SignalRecord to_core(const RuntimeSignalValue& v);

// Canonical names, compact JSON payload, the time as the nearest double.
RuntimeSignalValue from_core(const SignalRecord& r);

}  // namespace kernel
