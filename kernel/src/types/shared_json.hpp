#pragma once
// An immutable JSON value kept together with its compact text, both shared by
// every copy: records that are rendered again and again (tool-call arguments,
// tool parameters) write their text once, when they are taken in, and a copy
// is one reference count increment.
#include <memory>
#include <string>
#include <utility>

#include "types/json.hpp"
#include "types/shared_text.hpp"

namespace kernel {

class SharedJson {
 public:
  SharedJson() noexcept = default;  // null
  SharedJson(JsonValue value)       // NOLINT: implicit by design
      : text_(value.is_null() ? SharedText() : SharedText(value.write_compact())),
        value_(value.is_null() ? nullptr : std::make_shared<const JsonValue>(std::move(value))) {}

  const JsonValue& value() const noexcept { return value_ ? *value_ : null_value(); }
  operator const JsonValue&() const noexcept { return value(); }  // NOLINT
  const JsonValue* operator->() const noexcept { return &value(); }
  // The value's compact text, keys in ascending byte order. Held beside the
  // value, not in its block: reading it touches only the text.
  SharedText text() const { return value_ ? text_ : SharedText("null"); }
  void prefetch() const noexcept { text_.prefetch(); }
  std::string write_compact() const { return value_ ? text_.str() : std::string("null"); }

  friend bool operator==(const SharedJson& a, const SharedJson& b) {
    return a.value_ == b.value_ || a.value() == b.value();
  }
  friend bool operator==(const SharedJson& a, const JsonValue& b) { return a.value() == b; }

 private:
  static const JsonValue& null_value() noexcept {
    static const JsonValue v;
    return v;
  }
  SharedText text_;  // empty for null
  std::shared_ptr<const JsonValue> value_;
};

}  // namespace kernel
