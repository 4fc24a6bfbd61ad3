/*
 * Keeps a table of named hooks that tests run by name, built only when KERNEL_TEST_HOOKS is
 * defined. One hook arms a flag that before_call turns into a single fault; another reads a
 * counter.
 */
#include "frame/hooks.hpp"

#ifdef KERNEL_TEST_HOOKS
#include <map>

#include "frame/errors.hpp"
#include "types/fault.hpp"

namespace frame::hooks {

bool fault_next_call = false;
std::string fail_class_once;
long type_creations = 0;

void before_call() {
  if (fault_next_call) {
    // Cleared before the fault, so one arming hits one call.
    fault_next_call = false;
    KERNEL_FAULT("test fault injected into a kernel call");
  }
}

namespace {
// A function-local static exists on first use, even when registration runs during static
// initialisation.
std::map<std::string, HookFn>& table() {
  static std::map<std::string, HookFn> t;
  return t;
}
PyObject* arm_fault(long long) {
  fault_next_call = true;
  Py_RETURN_NONE;
}
PyObject* count_types(long long) { return PyLong_FromLong(type_creations); }
const bool registered = [] {
  register_hook("fault_next_call", arm_fault);
  register_hook("type_creations", count_types);
  return true;
}();
}  // namespace

void register_hook(const char* name, HookFn fn) { table()[name] = fn; }

PyObject* run_hook(const std::string& name, long long arg) {
  auto it = table().find(name);
  if (it == table().end()) {
    PyErr_Format(PyExc_KeyError, "no test hook named %s", name.c_str());
    return nullptr;
  }
  return it->second(arg);
}

}  // namespace frame::hooks
#endif
