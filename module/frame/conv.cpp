/*
 * Recognises a NumPy boolean by type name in two stages, a cheap C string test that turns most
 * objects away, then the type's name and module, before asking for its truth.
 */
#include "frame/conv.hpp"

#include <cstring>

namespace frame {

int numpy_bool(PyObject* o, bool& out) {
  // A NumPy boolean scalar: its type is named "bool_" or "bool" and its module is "numpy".
  PyTypeObject* t = Py_TYPE(o);
  // A tp_name of "numpy.bool_" leaves "bool_"; one without a dot is compared whole.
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
  // A failed lookup counts as no match; its error is cleared because returning 0 promises none is
  // set.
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
