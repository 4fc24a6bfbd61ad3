#pragma once
// An immutable JSON document kept as its compact text, shared by every copy:
// records that are rendered again and again (tool-call arguments, tool
// parameters) and documents only passed through (signal payloads, memory
// metadata) keep the text, which is all any later step reads; a copy is one
// reference count increment. The value is read back from the text only when
// asked for.
#include <string>
#include <string_view>
#include <utility>

#include "json/json.hpp"
#include "text/shared_text.hpp"

namespace kernel {

class SharedJson {
 public:
  SharedJson() noexcept = default;    // null
  SharedJson(const JsonValue& value)  // NOLINT: implicit by design
      : text_(value.is_null() ? SharedText() : SharedText(value.write_compact())) {}

  // Reads a text as JsonValue::parse_strict does and keeps its compact text,
  // without making the value.
  static Outcome<SharedJson, JsonError> parse_strict(std::string_view text) {
    auto compact = JsonValue::compact_strict(text);
    if (!compact) return compact.take_failure();
    return from_compact(compact.value());
  }
  // parse_strict with every refusal read as null.
  static SharedJson parse_lenient(std::string_view text) { return from_compact(JsonValue::compact_lenient(text)); }

  bool is_null() const noexcept { return text_.empty(); }
  // The value, read from the text (a new value at each call: callers that
  // read a document often keep the value they get).
  JsonValue value() const { return is_null() ? JsonValue() : JsonValue::parse_lenient(text_.view()); }
  // The value's compact text, keys in ascending byte order.
  SharedText text() const { return is_null() ? SharedText("null") : text_; }
  void prefetch() const noexcept { text_.prefetch(); }
  std::string write_compact() const { return is_null() ? std::string("null") : text_.str(); }

  // The compact text is the value's one written form: equal texts, equal
  // values (but for the sign of a zero float, which the texts tell apart).
  friend bool operator==(const SharedJson& a, const SharedJson& b) noexcept { return a.text_ == b.text_; }
  friend bool operator==(const SharedJson& a, const JsonValue& b) { return a.write_compact() == b.write_compact(); }

 private:
  static SharedJson from_compact(std::string_view compact) {
    SharedJson j;
    if (compact != "null") j.text_ = SharedText(compact);
    return j;
  }
  SharedText text_;  // empty for null
};

}  // namespace kernel
