#pragma once
// The declarative class tables. A class file describes its value record's
// fields, constructor, methods and repr; entry points, argument matching,
// conversions, borrows and result building all come from here.
//
//   const frame::Registration reg = frame::ClassBuilder<ToolCallValue>("ToolCall")
//       .constructor_fields<Arg<&ToolCallValue::id>, Arg<&ToolCallValue::name>, Arg<&ToolCallValue::arguments>>(
//           "(id, name, arguments)", {"id", "name", "arguments"}, 3)
//       .field<&ToolCallValue::id>("id")
//       .repr<&tool_call_repr>()
//       .done();
//
// Engines whose record is built by a function use .constructor<&make>(...)
// instead.
//
// A method's first parameter decides the borrow of self: `const Engine&` is
// shared, `Engine&` exclusive. Its other parameters are converted by Conv<T>;
// std::optional<T> parameters take None or absence as "not given", Maybe<T>
// takes absence only. The result (a value, NoneValue, void, or Outcome<T> /
// Outcome<void> for a ValueError) is converted while the borrow is held.
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "frame/args.hpp"
#include "frame/class_object.hpp"
#include "frame/conv.hpp"
#include "frame/guard.hpp"
#include "types/outcome.hpp"

namespace frame {

// An optional parameter with a non-None default: absent → nullopt; None goes
// to T's conversion (and is refused unless T is optional itself).
template <class T>
struct Maybe : std::optional<T> {
  using std::optional<T>::optional;
};

namespace detail {

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};
template <class T>
struct is_maybe : std::false_type {};
template <class T>
struct is_maybe<Maybe<T>> : std::true_type {};
template <class T>
struct is_outcome : std::false_type {};
template <class T, class E>
struct is_outcome<kernel::Outcome<T, E>> : std::true_type {};

template <class P>
bool convert_param(PyObject* slot, P& out, const char* name) {
  if constexpr (is_optional<P>::value || is_maybe<P>::value) {
    if (!slot || (is_optional<P>::value && slot == Py_None)) return true;
    typename P::value_type v{};
    if (!Conv<typename P::value_type>::from(slot, v)) {
      wrap_argument_error(name);
      return false;
    }
    out = std::move(v);
    return true;
  } else {
    if (!Conv<P>::from(slot, out)) {
      wrap_argument_error(name);
      return false;
    }
    return true;
  }
}

template <class Tuple, std::size_t... I>
bool convert_all(const ArgSpec& spec, PyObject** slots, Tuple& vals, std::index_sequence<I...>) {
  return (convert_param(slots[I], std::get<I>(vals), spec.names[I]) && ...);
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

template <auto Fn>
struct MethodSpec {
  static inline ArgSpec spec;
};

ArgSpec make_arg_spec(const char* cls, const char* fn, std::initializer_list<const char*> params,
                      std::size_t required);

}  // namespace detail

// --- entry points -------------------------------------------------------------

template <auto Fn>
PyObject* method_fastcall_entry(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guard([&]() -> PyObject* {
    using Split = detail::DropFirst<typename detail::FnTraits<decltype(Fn)>::Args>;
    using Vals = typename Split::Type;
    constexpr std::size_t k = std::tuple_size_v<Vals>;
    static_assert(k <= kMaxParams);
    const ArgSpec& spec = detail::MethodSpec<Fn>::spec;
    PyObject* slots[kMaxParams] = {};
    if (kwnames == nullptr && static_cast<std::size_t>(PyVectorcall_NARGS(nargs)) == spec.n) [[likely]] {
      for (std::size_t i = 0; i < spec.n; ++i) slots[i] = args[i];  // positional only: no keyword machinery
    } else if (!parse_fastcall_args(spec, args, nargs, kwnames, slots)) {
      return nullptr;
    }
    SelfBorrow<typename Split::First> b;  // self is borrowed before the arguments are converted
    if (!b.take(self)) return nullptr;
    Vals vals{};
    if (!detail::convert_all(spec, slots, vals, std::make_index_sequence<k>{})) return nullptr;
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
    using Vals = typename detail::DecayTuple<typename detail::FnTraits<decltype(Fn)>::Args>::Type;
    constexpr std::size_t k = std::tuple_size_v<Vals>;
    const ArgSpec& spec = detail::MethodSpec<Fn>::spec;
    PyObject* slots[kMaxParams] = {};
    if (!parse_fastcall_args(spec, args, nargs, kwnames, slots)) return nullptr;
    Vals vals{};
    if (!detail::convert_all(spec, slots, vals, std::make_index_sequence<k>{})) return nullptr;
    return detail::call_body<Fn, void>(nullptr, vals, std::make_index_sequence<k>{});
  });
}

namespace detail {

// A constructor made by a function: V fn(params...) or Outcome<V> fn(params...).
template <class V, auto Fn>
struct FnCtor {
  static const ArgSpec& spec() { return MethodSpec<Fn>::spec; }
  // Converts the matched arguments, runs the function and moves its record
  // into a new object of `type`.
  static PyObject* build(PyTypeObject* type, PyObject** slots) {
    using Vals = typename DecayTuple<typename FnTraits<decltype(Fn)>::Args>::Type;
    constexpr std::size_t k = std::tuple_size_v<Vals>;
    Vals vals{};
    if (!convert_all(spec(), slots, vals, std::make_index_sequence<k>{})) return nullptr;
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

template <auto M>
int setter_entry(PyObject* self, PyObject* value, void* closure) {
  return guard_int([&]() -> int {
    using V = typename detail::MemberTraits<decltype(M)>::Class;
    using T = typename detail::MemberTraits<decltype(M)>::Type;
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
    b.value().*M = std::move(converted);
    return 0;
  });
}

// A settable attribute read and written through functions: R get(const V&)
// and void set(V&, T).
template <auto Set>
int property_setter_entry(PyObject* self, PyObject* value, void* closure) {
  return guard_int([&]() -> int {
    using Args = typename detail::FnTraits<decltype(Set)>::Args;
    using V = std::remove_cvref_t<std::tuple_element_t<0, Args>>;
    using T = std::decay_t<std::tuple_element_t<1, Args>>;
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
    Set(b.value(), std::move(converted));
    return 0;
  });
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

// A constructor parameter that sets one field of the record directly. An absent
// argument keeps the field's default; with NoneIsDefault, None does too.
template <auto M, bool NoneIsDefault = false>
struct Arg {};

namespace detail {

template <class A>
struct ArgTraits;
template <auto M, bool N>
struct ArgTraits<Arg<M, N>> {
  using V = typename MemberTraits<decltype(M)>::Class;
  using T = typename MemberTraits<decltype(M)>::Type;
  static bool convert(PyObject* slot, V& v, const char* name) {
    if (!slot || (N && slot == Py_None)) return true;
    if (!Conv<T>::from(slot, v.*M)) {
      wrap_argument_error(name);
      return false;
    }
    return true;
  }
};

template <class V, class... A, std::size_t... I>
bool convert_into(const ArgSpec& spec, PyObject** slots, V& v, std::index_sequence<I...>) {
  return (ArgTraits<A>::convert(slots[I], v, spec.names[I]) && ...);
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
  using V = typename ArgTraits<std::tuple_element_t<0, std::tuple<A...>>>::V;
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

  // Fn: V fn(params...) or Outcome<V> fn(params...).
  template <auto Fn>
  ClassBuilder& constructor(const char* signature, std::initializer_list<const char*> params, std::size_t required) {
    detail::MethodSpec<Fn>::spec = detail::make_arg_spec(spec_->name, "__new__", params, required);
    return set_constructor<detail::FnCtor<V, Fn>>(signature);
  }

  // Constructor whose parameters are fields of the record, in order:
  //   .constructor_fields<Arg<&V::a>, Arg<&V::b, true>>("(a, b=None)", {"a", "b"}, 1)
  template <class... A>
  ClassBuilder& constructor_fields(const char* signature, std::initializer_list<const char*> params,
                                   std::size_t required) {
    static_assert(sizeof...(A) <= kMaxParams);
    detail::FieldCtor<V, A...>::arg_spec = detail::make_arg_spec(spec_->name, "__new__", params, required);
    return set_constructor<detail::FieldCtor<V, A...>>(signature);
  }

  template <auto Fn>
  ClassBuilder& repr() {
    spec_->tp_repr = &tp_repr_entry<V, Fn>;
    return *this;
  }

  // Settable attribute backed by a member of the record.
  template <auto M>
  ClassBuilder& field(const char* name, const char* docstring = nullptr) {
    spec_->getsets.push_back(PyGetSetDef{name, &getter_entry<M>, &setter_entry<M>, nonempty(docstring),
                                         const_cast<char*>(name)});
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

  // Instance method with arguments; signature "($self, a, b)" is built from params.
  template <auto Fn>
  ClassBuilder& method(const char* name, std::initializer_list<const char*> params, const char* docstring = "") {
    detail::MethodSpec<Fn>::spec = detail::make_arg_spec(spec_->name, name, params, params.size());
    std::string sig = "($self";
    for (const char* p : params) sig += std::string(", ") + p;
    sig += ")";
    add_method(name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&method_fastcall_entry<Fn>)),
               METH_FASTCALL | METH_KEYWORDS, sig, docstring);
    return *this;
  }
  template <auto Fn>
  ClassBuilder& method_noargs(const char* name, const char* docstring = "") {
    add_method(name, &method_noargs_entry<Fn>, METH_NOARGS, "($self)", docstring);
    return *this;
  }
  // Static method; `signature` is the parenthesised list with defaults, e.g. "(url, detail=None)".
  template <auto Fn>
  ClassBuilder& static_method(const char* name, const char* signature, std::initializer_list<const char*> params,
                              std::size_t required, const char* docstring = "") {
    detail::MethodSpec<Fn>::spec = detail::make_arg_spec(spec_->name, name, params, required);
    add_method(name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&static_fastcall_entry<Fn>)),
               METH_FASTCALL | METH_KEYWORDS | METH_STATIC, signature, docstring);
    return *this;
  }

  Registration done() {
    register_class(spec_);
    return Registration{spec_};
  }

 private:
  template <class Ctor>
  ClassBuilder& set_constructor(const char* signature) {
    spec_->signature = signature;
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
