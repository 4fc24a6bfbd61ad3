#pragma once
// The layout shared by every class, the per-class type cell and type object,
// and the making and freeing of objects (a value record moved into a new
// object, the object's attribute lookup and deallocation).
#include <atomic>
#include <cstdint>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "frame/errors.hpp"
#include "frame/py.hpp"

namespace frame {

// Header, value record, borrow flag. 0: free; n: n shared borrows; all ones: exclusive.
template <class V>
struct ClassObject {
  PyObject_HEAD V value;
  std::atomic<uint64_t> flag;
};

inline constexpr uint64_t kExclusive = ~uint64_t{0};

// Everything the frame needs to make one class's type object.
struct ClassSpec {
  const char* name = nullptr;       // bare class name
  const char* signature = nullptr;  // constructor text signature, or nullptr
  const char* docstring = "";
  std::vector<PyMethodDef> methods;  // each table ends in an empty entry once the class is registered
  std::vector<PyGetSetDef> getsets;
  newfunc tp_new = nullptr;                // a constructor, or the slot that refuses construction
  vectorcallfunc tp_vectorcall = nullptr;  // the constructor called as the class
  reprfunc tp_repr = nullptr;
  destructor tp_dealloc = nullptr;
  Py_ssize_t basicsize = 0;
  PyTypeObject** cell = nullptr;  // the class's ClassTypeCell
  getattrofunc tp_getattro = nullptr;
  // Interned attribute names and their getters, for the direct lookup.
  std::vector<std::pair<PyObject*, getter>> fast_fields;
};

// The type cell of one value type: filled once, never emptied.
template <class V>
struct ClassInfo {
  static inline PyTypeObject* type = nullptr;
  static inline ClassSpec* spec = nullptr;
};

// Creates the type object of `spec` (the doc, slots and flags of the class);
// returns nullptr with the error set.
PyTypeObject* create_type_object(ClassSpec& spec);
// Type object from the cell, created on first use; nullptr with the error set.
PyTypeObject* get_or_create_type_object(ClassSpec& spec);
// Fatal path once registration is over: prints the error and throws a fault.
[[noreturn]] void type_object_failed(const ClassSpec& spec);
// A value type converted as a class record without a registered class.
[[noreturn]] void no_class_for_value_type();

template <class V>
PyTypeObject* type_of() {
  PyTypeObject* t = ClassInfo<V>::type;
  if (t) [[likely]]
    return t;
  if (!ClassInfo<V>::spec) no_class_for_value_type();
  t = get_or_create_type_object(*ClassInfo<V>::spec);
  if (!t) type_object_failed(*ClassInfo<V>::spec);
  return t;
}

template <class V>
inline ClassObject<V>* as_object(PyObject* o) noexcept {
  return reinterpret_cast<ClassObject<V>*>(o);
}

template <class V>
inline bool is_instance(PyObject* o) {
  PyTypeObject* t = type_of<V>();
  return Py_TYPE(o) == t || PyType_IsSubtype(Py_TYPE(o), t);
}

// --- objects -------------------------------------------------------------------

// The allocation slot of every class: the value is constructed in place right
// after, so the memory needs no clearing.
PyObject* alloc_object(PyTypeObject* type, Py_ssize_t nitems);

// Makes a record V from `args` in a new object of `type`. nullptr with the
// error set.
template <class V, class... A>
PyObject* emplace_py_object(PyTypeObject* type, A&&... args) {
  allocfunc alloc = type->tp_alloc ? type->tp_alloc : PyType_GenericAlloc;
  PyObject* o = alloc(type, 0);
  if (!o) {
    ensure_error_set();
    return nullptr;
  }
  auto* obj = as_object<V>(o);
  try {
    new (&obj->value) V(std::forward<A>(args)...);
  } catch (...) {  // the object holds no value yet: give back its memory and its type reference only
    type->tp_free(o);
    Py_DECREF(type);
    throw;
  }
  new (&obj->flag) std::atomic<uint64_t>(0);
  return o;
}

// Moves the record into a new object of `type` (the class's own unless a
// constructor was called on it). nullptr with the error set; the record is
// then destroyed by the caller's scope.
template <class V>
PyObject* into_py_object(V&& value, PyTypeObject* type = nullptr) {
  return emplace_py_object<V>(type ? type : type_of<V>(), std::move(value));
}

// Attribute reads go straight to the getter of a declared field when the name
// is the interned one (the common case in compiled code); anything else takes
// the interpreter's generic road.
template <class V>
PyObject* getattro_object(PyObject* self, PyObject* name) {
  for (const auto& [key, get] : ClassInfo<V>::spec->fast_fields) {
    if (key == name) return get(self, nullptr);
  }
  return PyObject_GenericGetAttr(self, name);
}

template <class V>
void dealloc_object(PyObject* o) {
  auto* obj = as_object<V>(o);
  PyTypeObject* type = Py_TYPE(o);
  try {
    obj->value.~V();
  } catch (const std::exception& e) {
    report_unraisable_fault(e.what(), o);
  } catch (...) {
    report_unraisable_fault("", o);
  }
  obj->flag.~atomic();
  type->tp_free(o);
  Py_DECREF(type);
}

}  // namespace frame
