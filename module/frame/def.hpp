#pragma once
// The declarative class tables. A class file describes its value record's
// fields, constructor, methods and repr; entry points, argument matching,
// conversions, borrows and result building all come from here.
//
//   const frame::Registration reg = frame::ClassBuilder<ToolCallValue>("ToolCall")
//       .constructor_fields(frame::arg<&ToolCallValue::id>("id"), frame::arg<&ToolCallValue::name>("name"),
//                           frame::arg<&ToolCallValue::arguments>("arguments"))
//       .field<&ToolCallValue::id>("id")
//       .repr<&tool_call_repr>()
//       .done();
//
// Engines whose record is built by a function use .constructor<&make>(...)
// instead, with one declaration per parameter of the function (frame/params.hpp).
//
// A method's first parameter decides the borrow of self: `const Engine&` is
// shared, `Engine&` exclusive. Its other parameters are converted by Conv<T>;
// a declared default stands in for an absent argument, and std::optional<T>
// parameters also take None as "not given". The result (a value, NoneValue,
// void, Outcome<T> / Outcome<void> for a ValueError, or a Commit) is
// converted while the borrow is held.
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "base/outcome.hpp"
#include "frame/args.hpp"
#include "frame/class_object.hpp"
#include "frame/conv.hpp"
#include "frame/guard.hpp"
#include "frame/params.hpp"

namespace frame {

namespace detail {

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};
template <class T>
struct is_outcome : std::false_type {};
template <class T, class E>
struct is_outcome<kernel::Outcome<T, E>> : std::true_type {};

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

template <class Tuple>
struct Optionals;
template <class... P>
struct Optionals<std::tuple<P...>> {
  using Type = std::tuple<std::optional<P>...>;
};

template <class Tuple, std::size_t... I>
bool convert_all(const ArgSpec& spec, const typename Optionals<Tuple>::Type& defaults, PyObject** slots, Tuple& vals,
                 std::index_sequence<I...>) {
  return (convert_param(slots[I], std::get<I>(vals), spec.names[I], std::get<I>(defaults)) && ...);
}

inline void raise_failure(const kernel::Failure& f) { raise_value_error(f.message); }

template <class R>
PyObject* result_to_py(R&& r) {
  using D = std::decay_t<R>;
  if constexpr (is_outcome<D>::value) {
    if (!r.ok()) {
      raise_failure(r.failure());
      return nullptr;
    }
    if constexpr (std::is_void_v<typename D::value_type>) {
      Py_RETURN_NONE;
    } else {
      return result_to_py(std::move(r).value());
    }
  } else {
    return Conv<D>::to(std::forward<R>(r));
  }
}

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

// The argument description and declared defaults of a function's parameters
// (Vals: their types, self left out).
template <auto Fn, class Vals>
struct FnSpec {
  static inline ArgSpec spec;
  static inline typename Optionals<Vals>::Type defaults;
};

template <auto Fn>
using MethodVals = typename DropFirst<typename FnTraits<decltype(Fn)>::Args>::Type;
template <auto Fn>
using StaticVals = typename DecayTuple<typename FnTraits<decltype(Fn)>::Args>::Type;

// One declaration: a bare name (required) or opt(name, default).
template <class P>
void declare_param(ParamList& list, std::optional<P>&, const char* name) {
  list.add(name);
}
template <class P, class D>
void declare_param(ParamList& list, std::optional<P>& fallback, const Opt<D>& decl) {
  list.add(decl.name, default_text(decl.value));
  if constexpr (std::is_same_v<D, NoneDefault>) {
    static_assert(is_optional<P>::value, "a None default needs an optional parameter");
  } else {
    static_assert(!is_optional<P>::value, "an optional parameter's default is None");
    fallback = P(decl.value);
  }
}

// Fills the description and defaults of Fn from its declarations, one per parameter.
template <auto Fn, class Vals, class... D, std::size_t... I>
ParamList declare_params(std::index_sequence<I...>, const D&... decls) {
  static_assert(sizeof...(D) == std::tuple_size_v<Vals>, "one declaration per parameter");
  static_assert(sizeof...(D) <= kMaxParams);
  ParamList list;
  auto& defaults = FnSpec<Fn, Vals>::defaults;
  (declare_param(list, std::get<I>(defaults), decls), ...);
  return list;
}

}  // namespace detail

// --- entry points -------------------------------------------------------------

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

namespace detail {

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

PyObject* no_constructor_new(PyTypeObject* type, PyObject*, PyObject*);

// --- registration ---------------------------------------------------------------

void register_class(ClassSpec* spec);
// The class registered under `name`, or nullptr. The module decides the order
// in which classes are added; the frame knows none by name.
ClassSpec* find_class(std::string_view name) noexcept;
// Every registered class, in no particular order.
const std::vector<ClassSpec*>& registered_classes();

struct Registration {
  ClassSpec* spec;
};

template <class V>
class ClassBuilder {
 public:
  explicit ClassBuilder(const char* name) : spec_(new ClassSpec) {
    spec_->name = name;
    spec_->tp_dealloc = &dealloc_object<V>;
    spec_->tp_getattro = &getattro_object<V>;
    spec_->basicsize = static_cast<Py_ssize_t>(sizeof(ClassObject<V>));
    spec_->cell = &ClassInfo<V>::type;
    ClassInfo<V>::spec = spec_;
  }

  ClassBuilder& doc(const char* docstring) {
    spec_->docstring = docstring;
    return *this;
  }

  // Fn: V fn(params...) or Outcome<V> fn(params...); one declaration per
  // parameter: a name, or opt(name, default).
  template <auto Fn, class... D>
  ClassBuilder& constructor(D... decls) {
    using Vals = detail::StaticVals<Fn>;
    ParamList list = detail::declare_params<Fn, Vals>(std::index_sequence_for<D...>{}, decls...);
    detail::FnSpec<Fn, Vals>::spec = list.arg_spec(spec_->name, "__new__");
    return set_constructor<detail::FnCtor<V, Fn>>(list);
  }

  // Constructor whose parameters are fields of the record, in order:
  //   .constructor_fields(frame::arg<&V::a>("a"), frame::arg<&V::b>("b", frame::none))
  template <auto... M, FieldDefault... K>
  ClassBuilder& constructor_fields(FieldArg<M, K>... args) {
    static_assert(sizeof...(M) >= 1 && sizeof...(M) <= kMaxParams);
    using Ctor = detail::FieldCtor<V, FieldArg<M, K>...>;
    ParamList list;
    (detail::FieldArgTraits<FieldArg<M, K>>::declare(list, args), ...);
    Ctor::arg_spec = list.arg_spec(spec_->name, "__new__");
    return set_constructor<Ctor>(list);
  }

  template <auto Fn>
  ClassBuilder& repr() {
    spec_->tp_repr = &tp_repr_entry<V, Fn>;
    return *this;
  }

  // Settable attribute backed by a member of the record.
  template <auto M>
  ClassBuilder& field(const char* name, const char* docstring = nullptr) {
    spec_->getsets.push_back(
        PyGetSetDef{name, &getter_entry<M>, &setter_entry<M>, nonempty(docstring), const_cast<char*>(name)});
    return *this;
  }
  template <auto M>
  ClassBuilder& readonly(const char* name, const char* docstring = nullptr) {
    spec_->getsets.push_back(PyGetSetDef{name, &getter_entry<M>, nullptr, nonempty(docstring), nullptr});
    return *this;
  }
  template <auto Get, auto Set>
  ClassBuilder& property(const char* name, const char* docstring = nullptr) {
    spec_->getsets.push_back(PyGetSetDef{name, &computed_getter_entry<Get>, &property_setter_entry<Set>,
                                         nonempty(docstring), const_cast<char*>(name)});
    return *this;
  }
  template <auto Fn>
  ClassBuilder& computed(const char* name, const char* docstring = nullptr) {
    spec_->getsets.push_back(PyGetSetDef{name, &computed_getter_entry<Fn>, nullptr, nonempty(docstring), nullptr});
    return *this;
  }

  // Instance method whose parameters are all required: "($self, a, b)".
  template <auto Fn>
  ClassBuilder& method(const char* name, std::initializer_list<const char*> params, const char* docstring = "") {
    static_assert(std::tuple_size_v<detail::MethodVals<Fn>> <= kMaxParams);
    ParamList list;
    for (const char* p : params) list.add(p);
    detail::FnSpec<Fn, detail::MethodVals<Fn>>::spec = list.arg_spec(spec_->name, name);
    add_method(name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&method_fastcall_entry<Fn>)),
               METH_FASTCALL | METH_KEYWORDS, list.text_signature(true), docstring);
    return *this;
  }
  template <auto Fn>
  ClassBuilder& method_noargs(const char* name, const char* docstring = "") {
    add_method(name, &method_noargs_entry<Fn>, METH_NOARGS, "($self)", docstring);
    return *this;
  }
  // Static method, one declaration per parameter as for constructor().
  template <auto Fn, class... D>
  ClassBuilder& static_method(const char* name, D... decls) {
    using Vals = detail::StaticVals<Fn>;
    ParamList list = detail::declare_params<Fn, Vals>(std::index_sequence_for<D...>{}, decls...);
    detail::FnSpec<Fn, Vals>::spec = list.arg_spec(spec_->name, name);
    add_method(name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&static_fastcall_entry<Fn>)),
               METH_FASTCALL | METH_KEYWORDS | METH_STATIC, list.text_signature(false), "");
    return *this;
  }

  Registration done() {
    register_class(spec_);
    return Registration{spec_};
  }

 private:
  template <class Ctor>
  ClassBuilder& set_constructor(const ParamList& params) {
    spec_->signature = (new std::string(params.text_signature(false)))->c_str();  // kept for the class's life
    spec_->tp_new = &tp_new_entry<Ctor>;
    spec_->tp_vectorcall = &vectorcall_new_entry<Ctor>;
    return *this;
  }
  static char* nonempty(const char* d) { return (d && *d) ? const_cast<char*>(d) : nullptr; }
  void add_method(const char* name, PyCFunction fn, int flags, const std::string& sig, const char* docstring) {
    // "name(sig)\n--\n\ndoc": the interpreter splits off __text_signature__.
    auto* doc = new std::string(std::string(name) + sig + "\n--\n\n" + (docstring ? docstring : ""));
    spec_->methods.push_back(PyMethodDef{name, fn, flags, doc->c_str()});
  }
  ClassSpec* spec_;
};

}  // namespace frame
