#include "frame/class_object.hpp"

#include <cstdio>
#include <cstring>
#include <string>

#include "base/fault.hpp"
#include "frame/args.hpp"
#include "frame/conv.hpp"
#include "frame/def.hpp"
#include "frame/hooks.hpp"

namespace frame {

namespace {

std::vector<ClassSpec*>& registry() {
  static std::vector<ClassSpec*> classes;
  return classes;
}

// The class doc: "Name(sig)\n--\n\ndoc" with a constructor, else the docstring.
// nullptr with ValueError set when it would hold a NUL byte.
const std::string* class_doc(const ClassSpec& spec) {
  auto* doc = new std::string(spec.signature ? std::string(spec.name) + spec.signature + "\n--\n\n" + spec.docstring
                                             : std::string(spec.docstring));
  if (std::strlen(doc->c_str()) != doc->size()) {
    delete doc;
    PyErr_SetString(PyExc_ValueError, "class doc cannot contain nul bytes");
    return nullptr;
  }
  return doc;
}

}  // namespace

void register_class(ClassSpec* spec) {
  if (find_class(spec->name) != nullptr) {
    std::fprintf(stderr, "orvalin kernel: class %s registered twice\n", spec->name);
    std::abort();
  }
  spec->methods.push_back(PyMethodDef{nullptr, nullptr, 0, nullptr});
  spec->getsets.push_back(PyGetSetDef{nullptr, nullptr, nullptr, nullptr, nullptr});
  registry().push_back(spec);
}

ClassSpec* find_class(std::string_view name) noexcept {
  for (ClassSpec* spec : registry())
    if (name == spec->name) return spec;
  return nullptr;
}

const std::vector<ClassSpec*>& registered_classes() { return registry(); }

PyObject* alloc_object(PyTypeObject* type, Py_ssize_t nitems) {
  if (nitems != 0) return PyType_GenericAlloc(type, nitems);
  PyObject* o = static_cast<PyObject*>(PyObject_Malloc(static_cast<std::size_t>(type->tp_basicsize)));
  if (!o) return PyErr_NoMemory();
  return PyObject_Init(o, type);  // takes the reference on the heap type
}

PyObject* no_constructor_new(PyTypeObject* type, PyObject*, PyObject*) {
  return guard([&]() -> PyObject* {  // the message is built in C++ and may fail to allocate
    raise_no_constructor(type);
    return nullptr;
  });
}

PyTypeObject* create_type_object(ClassSpec& spec) {
#ifdef KERNEL_TEST_HOOKS
  if (!hooks::fail_class_once.empty() && hooks::fail_class_once == spec.name) {
    hooks::fail_class_once.clear();
    PyErr_SetString(PyExc_ValueError, "class doc cannot contain nul bytes");
    return nullptr;
  }
#endif
  const std::string* doc = class_doc(spec);
  if (!doc) return nullptr;
  std::vector<PyType_Slot> slots;
  if (!doc->empty()) slots.push_back({Py_tp_doc, const_cast<char*>(doc->c_str())});
  slots.push_back({Py_tp_new, reinterpret_cast<void*>(spec.tp_new ? spec.tp_new : &no_constructor_new)});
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

int numpy_bool(PyObject* o, bool& out) {
  // A NumPy boolean scalar: its type is named "bool_" or "bool" and its module is "numpy".
  PyTypeObject* t = Py_TYPE(o);
  const char* dot = std::strrchr(t->tp_name, '.');
  const char* bare = dot ? dot + 1 : t->tp_name;
  if (std::strcmp(bare, "bool_") != 0 && std::strcmp(bare, "bool") != 0) return 0;
  bool is_numpy_bool = false;
  PyRef name = PyRef::steal(PyType_GetName(t));
  PyRef module = name ? PyRef::steal(PyObject_GetAttrString(reinterpret_cast<PyObject*>(t), "__module__")) : PyRef();
  if (name && module && PyUnicode_Check(module.get())) {
    is_numpy_bool = PyUnicode_CompareWithASCIIString(module.get(), "numpy") == 0 &&
                    (PyUnicode_CompareWithASCIIString(name.get(), "bool_") == 0 ||
                     PyUnicode_CompareWithASCIIString(name.get(), "bool") == 0);
  }
  if (!name || !module) {
    if (PyErr_ExceptionMatches(PyExc_MemoryError)) return -1;
    PyErr_Clear();
  }
  if (!is_numpy_bool) return 0;
  int truth = PyObject_IsTrue(o);
  if (truth < 0) return -1;
  out = truth != 0;
  return 1;
}

}  // namespace frame
