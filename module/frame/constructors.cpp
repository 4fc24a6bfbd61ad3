#include "frame/constructors.hpp"

namespace frame {

PyObject* no_constructor_new(PyTypeObject* type, PyObject*, PyObject*) {
  return guard([&]() -> PyObject* {  // the message is built in C++ and may fail to allocate
    raise_no_constructor(type);
    return nullptr;
  });
}

}  // namespace frame
