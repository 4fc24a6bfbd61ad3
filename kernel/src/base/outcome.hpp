#pragma once
// Failures inside engines are values. An Outcome<T, E> holds either the
// result T or the failure E (by default a Failure, which the Python layer
// raises as the named exception kind); Outcome<void, E> holds nothing or the
// failure. It is a std::variant with the value first, so it can be visited;
// read it by name: ok(), value(), failure().
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace kernel {

enum class FailureKind : unsigned char { Value };

struct Failure {
  FailureKind kind = FailureKind::Value;
  std::string message;
  static Failure value_error(std::string m) { return Failure{FailureKind::Value, std::move(m)}; }
};

template <class T, class E = Failure>
class Outcome : public std::variant<T, E> {
  static_assert(!std::is_same_v<T, E>, "a result and its failure are told apart by type");
  using Base = std::variant<T, E>;

 public:
  using value_type = T;
  using failure_type = E;

  // Implicit by design: `return value;` and `return failure;` both give an Outcome.
  Outcome(T&& value) : Base(std::in_place_type<T>, std::move(value)) {}  // NOLINT
  Outcome(const T& value) : Base(std::in_place_type<T>, value) {}        // NOLINT
  Outcome(E&& f) : Base(std::in_place_type<E>, std::move(f)) {}          // NOLINT
  Outcome(const E& f) : Base(std::in_place_type<E>, f) {}                // NOLINT
  bool ok() const noexcept { return std::holds_alternative<T>(*this); }
  explicit operator bool() const noexcept { return ok(); }
  T& value() & { return std::get<T>(*this); }
  T&& value() && { return std::get<T>(std::move(*this)); }
  const T& value() const& { return std::get<T>(*this); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const E& failure() const { return std::get<E>(*this); }
  E&& take_failure() { return std::get<E>(std::move(*this)); }
};

template <class E>
class Outcome<void, E> : public std::variant<std::monostate, E> {
  using Base = std::variant<std::monostate, E>;

 public:
  using value_type = void;
  using failure_type = E;

  Outcome() noexcept = default;                                  // done
  Outcome(E&& f) : Base(std::in_place_type<E>, std::move(f)) {}  // NOLINT: implicit by design
  Outcome(const E& f) : Base(std::in_place_type<E>, f) {}        // NOLINT: implicit by design
  bool ok() const noexcept { return std::holds_alternative<std::monostate>(*this); }
  explicit operator bool() const noexcept { return ok(); }
  const E& failure() const { return std::get<E>(*this); }
  E&& take_failure() { return std::get<E>(std::move(*this)); }
};

}  // namespace kernel
