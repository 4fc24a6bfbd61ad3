#pragma once
// The C entry points the interpreter calls for a class's methods, static
// methods, attributes and repr. Each runs under the fault guard and in one
// order: match the arguments against the function's description (no tuple or
// dict built; the common positional call touches no keyword machinery),
// borrow self, convert each argument with its Conv<T>, run the body, and make
// the result (frame/results.hpp) while the borrow is still held.
//
// A method's first parameter decides the borrow of self: `const V&` is
// shared, `V&` exclusive. A declared default stands in for an absent
// argument, and std::optional<T> parameters also take None as "not given".
#include <cstddef>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "frame/args.hpp"
#include "frame/borrow.hpp"
#include "frame/conv.hpp"
#include "frame/errors.hpp"
#include "frame/guard.hpp"
#include "frame/params.hpp"
#include "frame/py.hpp"
#include "frame/results.hpp"
#include "frame/traits.hpp"

namespace frame {

namespace detail {

// Out of line, so that the copy does not weigh on the inlining of the
// conversion of a given argument.
template <class P>
[[gnu::noinline]] void take_default(P& out, const std::optional<P>& fallback) {
  if (fallback) out = *fallback;
}

// An absent argument takes its declared default, if any; an optional one
// stays as made, nullopt (its only default is None).
template <class P>
[[gnu::always_inline]] inline bool convert_param(PyObject* slot, P& out, const char* name,
                                                 const std::optional<P>& fallback) {
  if (!slot) {
    if constexpr (std::is_trivially_copyable_v<P>) {
      if (fallback) out = *fallback;
    } else if constexpr (!is_optional<P>::value) {
      take_default(out, fallback);
    }
    return true;
  }
  if (!Conv<P>::from(slot, out)) {
    wrap_argument_error(name);
    return false;
  }
  return true;
}

template <class Tuple, std::size_t... I>
bool convert_all(const ArgSpec& spec, const typename Optionals<Tuple>::Type& defaults, PyObject** slots, Tuple& vals,
                 std::index_sequence<I...>) {
  return (convert_param(slots[I], std::get<I>(vals), spec.names[I], std::get<I>(defaults)) && ...);
}

// Calls Fn(self?, args...) and converts the result.
template <auto Fn, class Self, class Tuple, std::size_t... I>
PyObject* call_body(Self* self, Tuple& vals, std::index_sequence<I...>) {
  using R = typename FnTraits<decltype(Fn)>::Ret;
  if constexpr (std::is_void_v<R>) {
    if constexpr (std::is_void_v<Self>) {
      Fn(std::move(std::get<I>(vals))...);
    } else {
      Fn(*self, std::move(std::get<I>(vals))...);
    }
    Py_RETURN_NONE;
  } else {
    if constexpr (std::is_void_v<Self>) {
      return result_to_py(Fn(std::move(std::get<I>(vals))...));
    } else {
      return result_to_py(Fn(*self, std::move(std::get<I>(vals))...));
    }
  }
}

}  // namespace detail

template <auto Fn>
PyObject* method_fastcall_entry(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guard([&]() -> PyObject* {
    using Split = detail::DropFirst<typename detail::FnTraits<decltype(Fn)>::Args>;
    using Vals = typename Split::Type;
    using Spec = detail::FnSpec<Fn, Vals>;
    constexpr std::size_t k = std::tuple_size_v<Vals>;
    static_assert(k <= kMaxParams);
    const ArgSpec& spec = Spec::spec;
    PyObject* slots[kMaxParams] = {};
    if (kwnames == nullptr && static_cast<std::size_t>(PyVectorcall_NARGS(nargs)) == spec.n) [[likely]] {
      for (std::size_t i = 0; i < spec.n; ++i) slots[i] = args[i];  // positional only: no keyword machinery
    } else if (!parse_fastcall_args(spec, args, nargs, kwnames, slots)) {
      return nullptr;
    }
    SelfBorrow<typename Split::First> b;  // self is borrowed before the arguments are converted
    if (!b.take(self)) return nullptr;
    Vals vals{};
    if (!detail::convert_all(spec, Spec::defaults, slots, vals, std::make_index_sequence<k>{})) return nullptr;
    return detail::call_body<Fn>(&b.value(), vals, std::make_index_sequence<k>{});
  });
}

template <auto Fn>
PyObject* method_noargs_entry(PyObject* self, PyObject*) {
  return guard([&]() -> PyObject* {
    SelfBorrow<std::tuple_element_t<0, typename detail::FnTraits<decltype(Fn)>::Args>> b;
    if (!b.take(self)) return nullptr;
    std::tuple<> vals;
    return detail::call_body<Fn>(&b.value(), vals, std::index_sequence<>{});
  });
}

template <auto Fn>
PyObject* static_fastcall_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guard([&]() -> PyObject* {
    using Vals = detail::StaticVals<Fn>;
    using Spec = detail::FnSpec<Fn, Vals>;
    constexpr std::size_t k = std::tuple_size_v<Vals>;
    const ArgSpec& spec = Spec::spec;
    PyObject* slots[kMaxParams] = {};
    if (!parse_fastcall_args(spec, args, nargs, kwnames, slots)) return nullptr;
    Vals vals{};
    if (!detail::convert_all(spec, Spec::defaults, slots, vals, std::make_index_sequence<k>{})) return nullptr;
    return detail::call_body<Fn, void>(nullptr, vals, std::make_index_sequence<k>{});
  });
}

template <class V, auto Fn>
PyObject* tp_repr_entry(PyObject* self) {
  return guard([&]() -> PyObject* {
    SharedBorrow<V> b;
    if (!b.take(self)) return nullptr;
    std::string text = Fn(b.value());
    return str_to_py(text);
  });
}

template <auto M>
PyObject* getter_entry(PyObject* self, void*) {
  return guard([&]() -> PyObject* {
    using V = typename detail::MemberTraits<decltype(M)>::Class;
    using T = typename detail::MemberTraits<decltype(M)>::Type;
    SharedBorrow<V> b;
    if (!b.take(self)) return nullptr;
    return Conv<T>::to(static_cast<const T&>(b.value().*M));
  });
}

namespace detail {

// A setter converts its value before it borrows self; deletion is refused.
template <class V, class T, class Store>
int set_attribute(PyObject* self, PyObject* value, void* closure, Store store) {
  return guard_int([&]() -> int {
    if (!value) {
      raise_delete_attribute();
      return -1;
    }
    T converted{};
    if (!Conv<T>::from(value, converted)) {
      wrap_argument_error(static_cast<const char*>(closure));
      return -1;
    }
    ExclusiveBorrow<V> b;
    if (!b.take(self)) return -1;
    store(b.value(), std::move(converted));
    return 0;
  });
}

}  // namespace detail

template <auto M>
int setter_entry(PyObject* self, PyObject* value, void* closure) {
  using V = typename detail::MemberTraits<decltype(M)>::Class;
  using T = typename detail::MemberTraits<decltype(M)>::Type;
  return detail::set_attribute<V, T>(self, value, closure, [](V& v, T&& t) { v.*M = std::move(t); });
}

// A settable attribute read and written through functions: R get(const V&)
// and void set(V&, T).
template <auto Set>
int property_setter_entry(PyObject* self, PyObject* value, void* closure) {
  using Args = typename detail::FnTraits<decltype(Set)>::Args;
  using V = std::remove_cvref_t<std::tuple_element_t<0, Args>>;
  using T = std::decay_t<std::tuple_element_t<1, Args>>;
  return detail::set_attribute<V, T>(self, value, closure, [](V& v, T&& t) { Set(v, std::move(t)); });
}

// A read-only attribute computed from the record: R fn(const V&).
template <auto Fn>
PyObject* computed_getter_entry(PyObject* self, void*) {
  return guard([&]() -> PyObject* {
    using V = std::remove_cvref_t<std::tuple_element_t<0, typename detail::FnTraits<decltype(Fn)>::Args>>;
    SharedBorrow<V> b;
    if (!b.take(self)) return nullptr;
    return detail::result_to_py(Fn(b.value()));
  });
}

}  // namespace frame
