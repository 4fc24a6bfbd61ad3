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
      : node_(value.is_null() ? nullptr : std::make_shared<const Node>(std::move(value))) {}

  const JsonValue& value() const noexcept { return node_ ? node_->value : null_value(); }
  operator const JsonValue&() const noexcept { return value(); }  // NOLINT
  const JsonValue* operator->() const noexcept { return &value(); }
  // The value's compact text, keys in ascending byte order.
  const SharedText& text() const noexcept { return node_ ? node_->text : null_text(); }
  std::string write_compact() const { return text().str(); }

  friend bool operator==(const SharedJson& a, const SharedJson& b) {
    return a.node_ == b.node_ || a.value() == b.value();
  }
  friend bool operator==(const SharedJson& a, const JsonValue& b) { return a.value() == b; }

 private:
  struct Node {
    explicit Node(JsonValue v) : value(std::move(v)), text(value.write_compact()) {}
    JsonValue value;
    SharedText text;
  };
  static const JsonValue& null_value() noexcept {
    static const JsonValue v;
    return v;
  }
  static const SharedText& null_text() noexcept {
    static const SharedText t("null");
    return t;
  }
  std::shared_ptr<const Node> node_;
};

}  // namespace kernel
