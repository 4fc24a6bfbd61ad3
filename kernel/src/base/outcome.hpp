#pragma once
// Failures inside engines are values. An Outcome<T, E> holds either the
// result T or the failure E (by default a Failure, which the Python layer
// raises as ValueError); Outcome<void, E> holds nothing or the failure. It
// must be looked at: the compiler warns when one is dropped unread. Read it
// by name: ok(), value(), failure().
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace kernel {

struct Failure {
  std::string message;
  static Failure value_error(std::string m) { return Failure{std::move(m)}; }
};

template <class T, class E = Failure>
class [[nodiscard]] Outcome {
  static_assert(!std::is_same_v<T, E>, "a result and its failure are told apart by type");

 public:
  using value_type = T;
  using failure_type = E;

  // Implicit by design: `return value;` and `return failure;` both give an Outcome.
  Outcome(T&& value) : v_(std::in_place_type<T>, std::move(value)) {}  // NOLINT
  Outcome(const T& value) : v_(std::in_place_type<T>, value) {}        // NOLINT
  Outcome(E&& f) : v_(std::in_place_type<E>, std::move(f)) {}          // NOLINT
  Outcome(const E& f) : v_(std::in_place_type<E>, f) {}                // NOLINT
  bool ok() const noexcept { return std::holds_alternative<T>(v_); }
  explicit operator bool() const noexcept { return ok(); }
  T& value() & { return std::get<T>(v_); }
  T&& value() && { return std::get<T>(std::move(v_)); }
  const T& value() const& { return std::get<T>(v_); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const E& failure() const { return std::get<E>(v_); }
  E&& take_failure() { return std::get<E>(std::move(v_)); }

 private:
  std::variant<T, E> v_;
};

template <class E>
class [[nodiscard]] Outcome<void, E> {
 public:
  using value_type = void;
  using failure_type = E;

  Outcome() noexcept = default;                                // done
  Outcome(E&& f) : v_(std::in_place_type<E>, std::move(f)) {}  // NOLINT: implicit by design
  Outcome(const E& f) : v_(std::in_place_type<E>, f) {}        // NOLINT: implicit by design
  bool ok() const noexcept { return std::holds_alternative<std::monostate>(v_); }
  explicit operator bool() const noexcept { return ok(); }
  const E& failure() const { return std::get<E>(v_); }
  E&& take_failure() { return std::get<E>(std::move(v_)); }

 private:
  std::variant<std::monostate, E> v_;
};

}  // namespace kernel
