#pragma once
// The form of the classes' reprs: Name(key=value, ...), each value in its
// debug form.
//
//   return frame::Repr("ToolCall").str("id", v.id).str("name", v.name);   // ToolCall(id="a", name="b")
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "text/debug_form.hpp"

namespace frame {

class Repr {
 public:
  explicit Repr(std::string_view cls) : out_(cls) { out_ += '('; }
  // Double-quoted, escaped text.
  Repr& str(std::string_view key, std::string_view text) {
    kernel::append_debug_str(next(key), text);
    return *this;
  }
  // Some(v) or None.
  template <class T>
  Repr& opt(std::string_view key, const std::optional<T>& v) {
    next(key) += kernel::debug_opt(v);
    return *this;
  }
  Repr& num(std::string_view key, uint64_t v) {
    next(key) += std::to_string(v);
    return *this;
  }
  // Shortest round-trip decimal, integral values without a fraction part.
  Repr& real(std::string_view key, double v) {
    next(key) += kernel::float_display(v);
    return *this;
  }
  operator std::string() const { return out_ + ")"; }

 private:
  std::string& next(std::string_view key) {
    if (!first_) out_ += ", ";
    first_ = false;
    out_ += key;
    out_ += '=';
    return out_;
  }
  std::string out_;
  bool first_ = true;
};

}  // namespace frame
