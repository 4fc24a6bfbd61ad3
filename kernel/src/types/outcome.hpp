#pragma once
// Failures inside engines are values. An Outcome holds either the result or a
// Failure that the Python layer raises as the named exception kind.
#include <string>
#include <utility>
#include <variant>

namespace kernel {

enum class FailureKind : unsigned char { Value };

struct Failure {
  FailureKind kind = FailureKind::Value;
  std::string message;
  static Failure value_error(std::string m) { return Failure{FailureKind::Value, std::move(m)}; }
};

template <class T>
class Outcome {
 public:
  Outcome(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Outcome(Failure f) : v_(std::in_place_index<1>, std::move(f)) {}
  bool ok() const noexcept { return v_.index() == 0; }
  explicit operator bool() const noexcept { return ok(); }
  T& value() & { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  const T& value() const& { return std::get<0>(v_); }
  T* operator->() { return &std::get<0>(v_); }
  T& operator*() & { return std::get<0>(v_); }
  const Failure& failure() const { return std::get<1>(v_); }
  Failure&& take_failure() { return std::get<1>(std::move(v_)); }

 private:
  std::variant<T, Failure> v_;
};

}  // namespace kernel
