#pragma once
// The declarative class tables. A class file describes its class (the record
// it holds, constructor, fields, methods, repr) and nothing else: entry
// points, argument matching, conversions, borrows and result building all
// come from the frame.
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
// A method is a free function whose first parameter is self (frame/entry_points.hpp);
// what it may return is in frame/results.hpp.
//
// An engine's class binds the kernel's adapter directly: every operation it
// offers is a free function kernel::<engine>_<method> (its constructor
// <engine>_new) over value records in the engine's *_values.hpp, pure C++,
// named in the class's table with no wrapper of its own.
#include <initializer_list>
#include <string>
#include <tuple>
#include <utility>

#include "frame/class_object.hpp"
#include "frame/constructors.hpp"
#include "frame/entry_points.hpp"
#include "frame/params.hpp"
#include "frame/py.hpp"
#include "frame/registry.hpp"
#include "frame/traits.hpp"

namespace frame {

template <class V>
class ClassBuilder {
 public:
  explicit ClassBuilder(const char* name) : spec_(new ClassSpec) {
    spec_->name = name;
    spec_->tp_dealloc = &dealloc_object<V>;
    spec_->tp_getattro = &getattro_object<V>;
    spec_->tp_new = &no_constructor_new;  // until a constructor is declared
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

  // Closes the method and attribute tables and registers the class.
  Registration done() {
    spec_->methods.push_back(PyMethodDef{nullptr, nullptr, 0, nullptr});
    spec_->getsets.push_back(PyGetSetDef{nullptr, nullptr, nullptr, nullptr, nullptr});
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
