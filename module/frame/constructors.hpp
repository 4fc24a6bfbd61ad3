#pragma once
// The construction policies of a class, each an ArgSpec and a build step
// behind the same two constructor slots (the tuple-and-dict one and the
// vectorcall one, so that calling the class builds no argument tuple):
//   FnCtor     the record made by a function, V fn(params...) or Outcome<V> fn(params...)
//   FieldCtor  each parameter converted straight into one field of a new object's record
// and no_constructor_new for a class Python cannot construct.
#include <cstddef>
#include <cstdlib>
#include <tuple>
#include <type_traits>
#include <utility>

#include "frame/args.hpp"
#include "frame/class_object.hpp"
#include "frame/conv.hpp"
#include "frame/entry_points.hpp"
#include "frame/errors.hpp"
#include "frame/guard.hpp"
#include "frame/params.hpp"
#include "frame/py.hpp"
#include "frame/results.hpp"
#include "frame/traits.hpp"

namespace frame {

namespace detail {

// A constructor made by a function: V fn(params...) or Outcome<V> fn(params...).
template <class V, auto Fn>
struct FnCtor {
  using Vals = StaticVals<Fn>;
  static const ArgSpec& spec() { return FnSpec<Fn, Vals>::spec; }
  // Converts the matched arguments, runs the function and moves its record
  // into a new object of `type`.
  static PyObject* build(PyTypeObject* type, PyObject** slots) {
    constexpr std::size_t k = std::tuple_size_v<Vals>;
    Vals vals{};
    if (!convert_all(spec(), FnSpec<Fn, Vals>::defaults, slots, vals, std::make_index_sequence<k>{})) return nullptr;
    auto made = std::apply([](auto&&... a) { return Fn(std::move(a)...); }, std::move(vals));
    if constexpr (is_outcome<decltype(made)>::value) {
      if (!made.ok()) {
        raise_failure(made.failure());
        return nullptr;
      }
      return into_py_object<V>(std::move(made).value(), type);
    } else {
      return into_py_object<V>(std::move(made), type);
    }
  }
};

template <class A>
struct FieldArgTraits;
template <auto M, FieldDefault K>
struct FieldArgTraits<FieldArg<M, K>> {
  using V = typename MemberTraits<decltype(M)>::Class;
  using T = typename MemberTraits<decltype(M)>::Type;
  // One field parameter: an absent argument keeps the field's default, and
  // so does None where the declaration says so.
  static bool convert(PyObject* slot, V& v, const char* name) {
    if (!slot || (K == FieldDefault::kNoneKept && slot == Py_None)) return true;
    if (!Conv<T>::from(slot, v.*M)) {
      wrap_argument_error(name);
      return false;
    }
    return true;
  }
  static void declare(ParamList& list, const FieldArg<M, K>& decl) {
    if constexpr (K == FieldDefault::kRequired) {
      list.add(decl.name);
    } else if constexpr (K == FieldDefault::kNoneKept) {
      list.add(decl.name, decl.shown);
    } else if (decl.shown) {
      list.add(decl.name, decl.shown);
    } else if constexpr (ShowableDefault<T>) {
      list.add(decl.name, default_text(V{}.*M));
    } else {
      std::abort();  // a kept default the signature cannot show: the declaration gives the text
    }
  }
};

template <class V, class... A, std::size_t... I>
bool convert_into(const ArgSpec& spec, PyObject** slots, V& v, std::index_sequence<I...>) {
  return (FieldArgTraits<A>::convert(slots[I], v, spec.names[I]) && ...);
}

// The values a constructor's fields go to: the record itself, or the values
// a record holds behind edit().
template <class Fields, class R>
Fields& fields_of(R& record) {
  if constexpr (std::is_same_v<Fields, R>) {
    return record;
  } else {
    return record.edit();
  }
}

// A constructor whose parameters are fields of the record (or of its values):
// the matched arguments are converted straight into a new object's record.
template <class R, class... A>
struct FieldCtor {
  using V = typename FieldArgTraits<std::tuple_element_t<0, std::tuple<A...>>>::V;
  static inline ArgSpec arg_spec;
  static const ArgSpec& spec() { return arg_spec; }
  static PyObject* build(PyTypeObject* type, PyObject** slots) {
    PyObject* o = into_py_object<R>(R(), type);
    if (!o) return nullptr;
    if (!convert_into<V, A...>(arg_spec, slots, fields_of<V>(as_object<R>(o)->value),
                               std::index_sequence_for<A...>{})) {
      Py_DECREF(o);
      return nullptr;
    }
    return o;
  }
};

}  // namespace detail

// The constructor slot (tuple and dictionary) of a construction policy.
template <class Ctor>
PyObject* tp_new_entry(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return guard([&]() -> PyObject* {
    PyObject* slots[kMaxParams] = {};
    if (!parse_tuple_dict_args(Ctor::spec(), args, kwargs, slots)) return nullptr;
    return Ctor::build(type, slots);
  });
}

// The same constructor reached through vectorcall, so that calling the class
// builds no argument tuple or dictionary.
template <class Ctor>
PyObject* vectorcall_new_entry(PyObject* type, PyObject* const* args, std::size_t nargsf, PyObject* kwnames) {
  return guard([&]() -> PyObject* {
    PyObject* slots[kMaxParams] = {};
    if (!parse_fastcall_args(Ctor::spec(), args, static_cast<Py_ssize_t>(nargsf), kwnames, slots)) return nullptr;
    return Ctor::build(reinterpret_cast<PyTypeObject*>(type), slots);
  });
}

// The constructor slot of a class Python cannot construct: TypeError
// "No constructor defined for {}".
PyObject* no_constructor_new(PyTypeObject* type, PyObject*, PyObject*);

}  // namespace frame
