#include "frame/class_object.hpp"

#include <cstring>
#include <string>

#include "base/fault.hpp"
#include "frame/hooks.hpp"

namespace frame {

namespace {

// The class doc: "Name(sig)\n--\n\ndoc" with a constructor, else the docstring.
// nullptr with ValueError set when it would hold a NUL byte.
const std::string* class_doc(const ClassSpec& spec) {
  auto* doc = new std::string(spec.signature ? std::string(spec.name) + spec.signature + "\n--\n\n" + spec.docstring
                                             : std::string(spec.docstring));
  if (std::strlen(doc->c_str()) != doc->size()) {
    delete doc;
    raise_nul_in_class_doc();
    return nullptr;
  }
  return doc;
}

}  // namespace

PyObject* alloc_object(PyTypeObject* type, Py_ssize_t nitems) {
  if (nitems != 0) return PyType_GenericAlloc(type, nitems);
  PyObject* o = static_cast<PyObject*>(PyObject_Malloc(static_cast<std::size_t>(type->tp_basicsize)));
  if (!o) return PyErr_NoMemory();
  return PyObject_Init(o, type);  // takes the reference on the heap type
}

PyTypeObject* create_type_object(ClassSpec& spec) {
#ifdef KERNEL_TEST_HOOKS
  if (!hooks::fail_class_once.empty() && hooks::fail_class_once == spec.name) {
    hooks::fail_class_once.clear();
    raise_nul_in_class_doc();
    return nullptr;
  }
#endif
  const std::string* doc = class_doc(spec);
  if (!doc) return nullptr;
  std::vector<PyType_Slot> slots;
  if (!doc->empty()) slots.push_back({Py_tp_doc, const_cast<char*>(doc->c_str())});
  slots.push_back({Py_tp_new, reinterpret_cast<void*>(spec.tp_new)});
  if (spec.tp_repr) slots.push_back({Py_tp_repr, reinterpret_cast<void*>(spec.tp_repr)});
  if (spec.methods.size() > 1) slots.push_back({Py_tp_methods, spec.methods.data()});
  if (spec.getsets.size() > 1) slots.push_back({Py_tp_getset, spec.getsets.data()});
  slots.push_back({Py_tp_dealloc, reinterpret_cast<void*>(spec.tp_dealloc)});
  slots.push_back({Py_tp_alloc, reinterpret_cast<void*>(&alloc_object)});
  slots.push_back({Py_tp_free, reinterpret_cast<void*>(&PyObject_Free)});
  if (spec.tp_getattro && spec.getsets.size() > 1) {
    slots.push_back({Py_tp_getattro, reinterpret_cast<void*>(spec.tp_getattro)});
    spec.fast_fields.clear();
    for (const PyGetSetDef& g : spec.getsets) {
      if (!g.name) break;
      PyObject* key = PyUnicode_InternFromString(g.name);  // kept for the life of the process
      if (!key) return nullptr;
      spec.fast_fields.emplace_back(key, g.get);
    }
  }
  slots.push_back({0, nullptr});
  auto* full_name = new std::string(std::string("builtins.") + spec.name);
  // Immutable, as the interpreter's own types: Python code may not replace a
  // constructor, method or attribute of a class, so no object can be made
  // that bypasses its record's construction.
  PyType_Spec type_spec{full_name->c_str(), static_cast<int>(spec.basicsize), 0,
                        Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE, slots.data()};
  PyObject* type = PyType_FromSpec(&type_spec);
  if (!type) {
    ensure_error_set();
    return nullptr;
  }
  if (spec.tp_vectorcall) reinterpret_cast<PyTypeObject*>(type)->tp_vectorcall = spec.tp_vectorcall;
#ifdef KERNEL_TEST_HOOKS
  ++hooks::type_creations;
#endif
  return reinterpret_cast<PyTypeObject*>(type);
}

PyTypeObject* get_or_create_type_object(ClassSpec& spec) {
  if (*spec.cell) return *spec.cell;
  PyTypeObject* t = create_type_object(spec);
  if (!t) return nullptr;
  *spec.cell = t;  // kept for the life of the process
  return t;
}

void type_object_failed(const ClassSpec& spec) {
  if (PyErr_Occurred()) PyErr_Print();
  std::string msg = std::string("failed to create type object for ") + spec.name;
  KERNEL_FAULT(msg.c_str());
}

void no_class_for_value_type() { KERNEL_FAULT("value type converted as a class record has no registered class"); }

}  // namespace frame
