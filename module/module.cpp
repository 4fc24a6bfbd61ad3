// Start-up of the `_kernel` extension: the interpreter-identity check, the
// once-built module object and the registration of the classes in list order.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>

#include "base/fault.hpp"
#include "frame/class_object.hpp"
#include "frame/errors.hpp"
#include "frame/guard.hpp"
#include "frame/hooks.hpp"
#include "frame/py.hpp"
#include "frame/registry.hpp"

namespace {

#ifdef KERNEL_TEST_HOOKS
PyObject* test_hook(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
  return frame::guard([&]() -> PyObject* {
    if (nargs < 1 || !PyUnicode_Check(args[0])) {
      PyErr_SetString(PyExc_TypeError, "_test_hook(name, arg=0)");
      return nullptr;
    }
    long long arg = 0;
    if (nargs > 1) {
      arg = PyLong_AsLongLong(args[1]);
      // -1 is also a legal argument, so only a pending exception marks a failed conversion.
      if (arg == -1 && PyErr_Occurred()) return nullptr;
    }
    return frame::hooks::run_hook(PyUnicode_AsUTF8(args[0]), arg);
  });
}
PyMethodDef module_functions[] = {
    {"_test_hook", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&test_hook)), METH_FASTCALL, nullptr},
    {nullptr, nullptr, 0, nullptr}};
#else
PyMethodDef* const module_functions = nullptr;
#endif

PyModuleDef kernel_module_def = {
    PyModuleDef_HEAD_INIT, "_kernel", "", 0, module_functions, nullptr, nullptr, nullptr, nullptr,
};

// -1 until the first import stores its interpreter's id, which is then never replaced.
std::atomic<int64_t> first_interpreter{-1};
PyObject* module_once = nullptr;  // strong reference once filled

// Enters the name in __all__ (made when missing), then sets the attribute.
bool module_add(PyObject* module, PyObject* name, PyObject* type) {
  frame::PyRef all = frame::PyRef::steal(PyObject_GetAttrString(module, "__all__"));
  if (!all) {
    // Only a missing attribute leads to a new list; any other lookup error goes back to the
    // caller.
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return false;
    PyErr_Clear();
    all = frame::PyRef::steal(PyList_New(0));
    if (!all) return false;
    if (PyObject_SetAttrString(module, "__all__", all.get()) < 0) return false;
  }
  if (!PyList_Check(all.get())) {
    frame::raise_type_mismatch(all.get(), frame::kListKind);
    return false;
  }
  if (PyList_Append(all.get(), name) < 0) {
    // Drops the Python exception first, so none is pending when the fault is raised.
    PyErr_Clear();
    KERNEL_FAULT("could not append __name__ to __all__");
  }
  return PyObject_SetAttr(module, name, type) == 0;
}

bool add_class(PyObject* module, frame::ClassSpec& spec) {
  PyTypeObject* type = frame::get_or_create_type_object(spec);
  if (!type) {
    frame::raise_class_init_error(spec.name);
    return false;
  }
  frame::PyRef name = frame::PyRef::steal(PyUnicode_FromString(spec.name));
  if (!name) {
    // Prints the pending exception and clears it, so its cause shows on stderr before the fault.
    PyErr_Print();
    KERNEL_FAULT("Python API call failed");
  }
  return module_add(module, name.get(), reinterpret_cast<PyObject*>(type));
}

// The classes in the order the module adds them, which is also the order of
// __all__. Every class file registers its class under one of these names.
constexpr std::string_view kClassOrder[] = {
    "ContentPartObj",     "Message",         "ToolCall",
    "ToolResult",         "ToolSchema",      "RuntimeTask",
    "LoopPolicy",         "LoopResult",      "SkillMetadata",
    "LoopAction",         "LoopObservation", "LoopStateMachine",
    "ContextEngine",      "RuntimeSignal",   "SignalRouter",
    "Governance",         "SessionData",     "MemoryEntry",
    "CurationStats",      "CurationResult",  "IdleRunResult",
    "IdlePipelineAction", "IdlePipeline",    "SkillCandidate",
    "EvalPipelineAction", "EvalPipeline",
};

bool kernel_module_init(PyObject* module) {
  // Registered names are unique, so equal counts plus a successful lookup of each of the 26
  // distinct names below prove that the two sets match. A 27th class that is registered but not
  // listed is caught here, before any type is created.
  if (frame::registered_classes().size() != std::size(kClassOrder))
    KERNEL_FAULT("a registered class is not in the class order");
  for (std::string_view name : kClassOrder) {
    frame::ClassSpec* spec = frame::find_class(name);
    if (!spec) KERNEL_FAULT("a class in the class order is not registered");
    if (!add_class(module, *spec)) return false;
  }
  return true;
}

PyObject* init() {
  int64_t id = PyInterpreterState_GetID(PyInterpreterState_Get());
  if (id == -1) {
    frame::ensure_error_set();
    return nullptr;
  }
  int64_t expected = -1;
  // On the first import the exchange stores id. Later it fails and loads the stored id into
  // expected: with 0 stored, interpreter 0 goes on and interpreter 1 is refused. The strong form
  // matters, since a spurious failure would leave expected at -1 and refuse the first import.
  if (!first_interpreter.compare_exchange_strong(expected, id) && expected != id) {
    frame::raise_subinterpreter_import();
    return nullptr;
  }
  // A repeated import gets the same module with a new reference, and no class is added twice.
  if (module_once) return Py_NewRef(module_once);
#ifdef KERNEL_TEST_HOOKS
  if (const char* fail = std::getenv("ORVALIN_KERNEL_TEST_FAIL_CLASS")) {
    static bool used = false;  // fails the first import only
    if (!used) frame::hooks::fail_class_once = fail;
    used = true;
  }
#endif
  PyObject* module = PyModule_Create2(&kernel_module_def, 1013);
  if (!module) {
    frame::ensure_error_set();
    return nullptr;
  }
  if (!kernel_module_init(module)) {
    // module_once is still unset by this call, so after a failure a later import can start again
    // with a new module.
    Py_DECREF(module);
    frame::ensure_error_set();
    return nullptr;
  }
  // Filling the module calls into the interpreter, which may let another import finish first. The
  // module stored first is kept and this one is dropped, so callers share one object.
  if (module_once) {
    Py_DECREF(module);
  } else {
    module_once = module;
  }
  // The static pointer keeps its own reference, so releasing the result cannot destroy the module.
  return Py_NewRef(module_once);
}

}  // namespace

// The interpreter looks this function up by name, PyInit_ followed by the module name, which is
// why it needs C linkage and default visibility.
extern "C" __attribute__((visibility("default"))) PyObject* PyInit__kernel() {
  return frame::guard([] { return init(); });
}
