#pragma once
// The frame's error kinds. Every function here leaves a Python exception set;
// every exact error text of the frame is in errors.cpp. Those texts, with the
// Python type names the conversions put into them ("PyString", "PyBool",
// "Sequence", ...), are fixed texts of the interface, kept word for word
// because callers match them. module/tests/test_frame.py holds them, with the
// class suites (test_loop.py, test_signals.py, ...) for the texts each class
// raises and test_reliability_threads.py for the two borrow texts.
#include <string>
#include <string_view>

#include "frame/py.hpp"

namespace frame {

// "'{type qualname}' object cannot be converted to '{expected}'" (TypeError)
void raise_type_mismatch(PyObject* obj, const char* expected);
// A str given where a list is expected (TypeError).
void raise_str_to_list();
// "out of range integral type conversion attempted" (OverflowError)
void raise_int_range();
// "Already borrowed" / "Already mutably borrowed" (RuntimeError)
void raise_already_borrowed();
void raise_already_mutably_borrowed();
// "can't delete attribute" (AttributeError)
void raise_delete_attribute();
// "No constructor defined for {}" (TypeError)
void raise_no_constructor(PyTypeObject* type);
// "attempted to fetch exception but none was set" (SystemError) unless an error is pending.
void ensure_error_set();
// ValueError from an engine's failure value.
void raise_value_error(const std::string& message);

// If the pending error is a TypeError, replace it by the ArgumentError
// "argument '{name}': {str(err)}" keeping its cause. Other errors pass
// unchanged; an InternalFault raised by Python code is reported and re-raised.
void wrap_argument_error(const char* name);

// Argument-list errors (TypeError), the function described as "{cls}.{fn}()".
void raise_missing_arguments(const char* cls, const char* fn, const char* const* names, std::size_t count);
void raise_unexpected_keyword(const char* cls, const char* fn, PyObject* keyword);
void raise_multiple_values(const char* cls, const char* fn, const char* name);
void raise_too_many_positional(const char* cls, const char* fn, std::size_t required, std::size_t n, std::size_t given);

// "class doc cannot contain nul bytes" (ValueError)
void raise_nul_in_class_doc();
// RuntimeError "An error occurred while initializing class {}" caused by the pending error.
void raise_class_init_error(const char* class_name);
// ImportError for an interpreter other than the first.
void raise_subinterpreter_import();
// TypeError for `__all__` that is not a list.
constexpr const char* kListKind = "PyList";

// The internal-fault exception (derived from BaseException), made on first use.
PyObject* internal_fault_type();
// The type if it was made already, else nullptr (and no error set).
PyObject* internal_fault_type_if_made();
// Writes the message to standard error, then raises InternalFault(message);
// when memory is exhausted the interpreter's MemoryError is raised instead.
void raise_internal_fault(std::string_view message, bool already_reported = false);
// Reports a fault in a deallocator through the unraisable hook.
void report_unraisable_fault(std::string_view message, PyObject* obj);
// Prints the pending error to standard error and raises InternalFault "Python API call failed".
void raise_api_call_failed();

}  // namespace frame
