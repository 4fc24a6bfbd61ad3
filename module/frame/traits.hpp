#pragma once
// Type traits the frame reads a class file's declarations with: the parts of
// a function's type (result, parameters, self), of a member pointer (record,
// member type), and which results and parameters are optional or outcomes.
#include <cstddef>
#include <optional>
#include <tuple>
#include <type_traits>

#include "base/outcome.hpp"

namespace frame::detail {

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};
template <class T>
struct is_outcome : std::false_type {};
template <class T, class E>
struct is_outcome<kernel::Outcome<T, E>> : std::true_type {};

template <class F>
struct FnTraits;
template <class R, class... A>
struct FnTraits<R (*)(A...)> {
  using Ret = R;
  using Args = std::tuple<A...>;
};

template <class T>
struct MemberTraits;
template <class C, class T>
struct MemberTraits<T C::*> {
  using Class = C;
  using Type = T;
};

template <class Tuple>
struct DropFirst;
template <class A, class... Rest>
struct DropFirst<std::tuple<A, Rest...>> {
  using First = A;
  using Type = std::tuple<std::decay_t<Rest>...>;
};
template <class Tuple>
struct DecayTuple;
template <class... A>
struct DecayTuple<std::tuple<A...>> {
  using Type = std::tuple<std::decay_t<A>...>;
};

// One std::optional per value of a tuple: the declared defaults of a
// function's parameters, empty where a parameter has none.
template <class Tuple>
struct Optionals;
template <class... P>
struct Optionals<std::tuple<P...>> {
  using Type = std::tuple<std::optional<P>...>;
};

// The values a method's parameters are converted into (self left out), and
// those of a static function or constructor function.
template <auto Fn>
using MethodVals = typename DropFirst<typename FnTraits<decltype(Fn)>::Args>::Type;
template <auto Fn>
using StaticVals = typename DecayTuple<typename FnTraits<decltype(Fn)>::Args>::Type;

}  // namespace frame::detail
