/*
 * Wraps a Python object pointer in a move-only owner: steal takes over a reference the caller
 * already holds, while borrow adds one of its own, and both accept null.
 */
#pragma once
// The one place the module includes the interpreter's header.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <utility>

namespace frame {

// Owned reference; released on every path.
class PyRef {
 public:
  PyRef() noexcept = default;
  static PyRef steal(PyObject* o) noexcept { return PyRef(o); }
  static PyRef borrow(PyObject* o) noexcept {
    Py_XINCREF(o);
    return PyRef(o);
  }
  PyRef(const PyRef&) = delete;
  PyRef& operator=(const PyRef&) = delete;
  PyRef(PyRef&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  PyRef& operator=(PyRef&& o) noexcept {
    // Without this test, a self-move would drop the reference and then keep the pointer.
    if (this != &o) {
      Py_XDECREF(p_);
      p_ = std::exchange(o.p_, nullptr);
    }
    return *this;
  }
  ~PyRef() { Py_XDECREF(p_); }
  PyObject* get() const noexcept { return p_; }
  // Leaves this empty, so the destructor drops nothing.
  PyObject* release() noexcept { return std::exchange(p_, nullptr); }
  explicit operator bool() const noexcept { return p_ != nullptr; }

 private:
  explicit PyRef(PyObject* o) noexcept : p_(o) {}
  PyObject* p_ = nullptr;
};

}  // namespace frame
