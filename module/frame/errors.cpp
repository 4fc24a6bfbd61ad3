/*
 * Turns failures into pending Python exceptions with fixed message texts. Messages built from
 * outside text go through set_error_text or the interpreter's own formatter, while constant ones
 * are set directly. A few functions work on an exception that is already pending: they take it off
 * the thread, build the replacement with a clear error indicator, then put the old one back or
 * link it, or its cause, to the new one. The InternalFault type is the one piece of shared state,
 * made on first use and kept in fault_type. These functions call the Python C API, so the calling
 * thread must hold the interpreter.
 */
#include "frame/errors.hpp"

#include <cstdio>
#include <string>

namespace frame {

namespace {

std::string describe(const char* cls, const char* fn) { return std::string(cls) + "." + fn + "()"; }

// Falls back to tp_name when the qualified name can't be read. Each failure is cleared first, so
// that it does not stay pending while the caller builds its own message.
std::string type_qualname(PyObject* obj) {
  PyRef name = PyRef::steal(PyType_GetQualName(Py_TYPE(obj)));
  if (!name) {
    PyErr_Clear();
    return Py_TYPE(obj)->tp_name;
  }
  Py_ssize_t size = 0;
  const char* text = PyUnicode_AsUTF8AndSize(name.get(), &size);
  if (!text) {
    PyErr_Clear();
    return Py_TYPE(obj)->tp_name;
  }
  return std::string(text, static_cast<std::size_t>(size));
}

// The text is taken with its length: a text from outside (a role, a type's
// qualified name) keeps every character, a NUL included.
void set_error_text(PyObject* kind, std::string_view text) {
  PyRef message = PyRef::steal(PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace"));
  if (message) PyErr_SetObject(kind, message.get());  // else the decoder's MemoryError is pending
}

void set_type_error(const std::string& text) { set_error_text(PyExc_TypeError, text); }

}  // namespace

// For an int where a string is wanted, with expected "PyString", this gives "'int' object cannot
// be converted to 'PyString'".
void raise_type_mismatch(PyObject* obj, const char* expected) {
  std::string text = "'";
  text += type_qualname(obj);
  text += "' object cannot be converted to '";
  text += expected;
  text += "'";
  set_type_error(text);
}

void raise_str_to_list() { set_type_error("Can't convert a `str` into a list"); }

void raise_int_range() { PyErr_SetString(PyExc_OverflowError, "out of range integral type conversion attempted"); }

void raise_already_borrowed() { PyErr_SetString(PyExc_RuntimeError, "Already borrowed"); }

void raise_already_mutably_borrowed() { PyErr_SetString(PyExc_RuntimeError, "Already mutably borrowed"); }

void raise_delete_attribute() { PyErr_SetString(PyExc_AttributeError, "can't delete attribute"); }

// A name that can't be fetched leaves "<unknown>" in the text. The clear drops the error of either
// failed lookup, so the TypeError is raised with nothing else pending.
void raise_no_constructor(PyTypeObject* type) {
  std::string name = "<unknown>";
  PyRef n = PyRef::steal(PyType_GetName(type));
  if (n) {
    Py_ssize_t size = 0;
    if (const char* t = PyUnicode_AsUTF8AndSize(n.get(), &size)) name.assign(t, static_cast<std::size_t>(size));
  }
  PyErr_Clear();
  set_type_error("No constructor defined for " + name);
}

void ensure_error_set() {
  if (!PyErr_Occurred()) PyErr_SetString(PyExc_SystemError, "attempted to fetch exception but none was set");
}

void raise_value_error(const std::string& message) { set_error_text(PyExc_ValueError, message); }

// With name "x" and a pending TypeError "bad", the result is TypeError "argument 'x': bad".
// Subclasses of TypeError match too and come out as plain TypeError. With nothing pending it does
// nothing.
void wrap_argument_error(const char* name) {
  // Taking the exception off the thread clears the indicator, which str() and the calls below
  // need. From here on this function owns it and must set it again or release it.
  PyObject* exc = PyErr_GetRaisedException();
  if (exc == nullptr) return;
  PyObject* fault = internal_fault_type_if_made();  // none made yet: none raised yet
  if (fault && PyErr_GivenExceptionMatches(exc, fault)) {
    std::fputs("orvalin kernel: InternalFault raised by Python code during a kernel call; raising it again\n", stderr);
    PyErr_DisplayException(exc);
    PyErr_SetRaisedException(exc);
    return;
  }
  if (!PyErr_GivenExceptionMatches(exc, PyExc_TypeError)) {
    PyErr_SetRaisedException(exc);
    return;
  }
  // old now holds the reference, so the early returns below release the original and leave the
  // newer error pending.
  PyRef old = PyRef::steal(exc);
  PyRef text = PyRef::steal(PyObject_Str(exc));
  if (!text) return;  // the error of str() is pending
  PyRef message = PyRef::steal(PyUnicode_FromFormat("argument '%s': %U", name, text.get()));
  if (!message) return;
  PyRef wrapped = PyRef::steal(PyObject_CallOneArg(PyExc_TypeError, message.get()));
  if (!wrapped) return;
  // The original exception is not linked itself; only its explicit cause moves over to the
  // replacement.
  if (PyObject* cause = PyException_GetCause(exc)) PyException_SetCause(wrapped.get(), cause);  // steals
  PyErr_SetRaisedException(wrapped.release());
}

// Joins the quoted names as Python does: 'a' for one, 'a' and 'b' for two, and 'a', 'b', and 'c'
// for three, with a comma before "and" only from three names up.
void raise_missing_arguments(const char* cls, const char* fn, const char* const* names, std::size_t count) {
  std::string text = describe(cls, fn) + " missing " + std::to_string(count) + " required positional " +
                     (count == 1 ? "argument" : "arguments") + ": ";
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) text += (i + 1 == count) ? (count == 2 ? " and " : ", and ") : ", ";
    text += "'";
    text += names[i];
    text += "'";
  }
  set_type_error(text);
}

// If str() of the keyword fails, its error stays pending in place of the TypeError.
void raise_unexpected_keyword(const char* cls, const char* fn, PyObject* keyword) {
  PyRef text = PyRef::steal(PyObject_Str(keyword));
  if (!text) return;
  PyErr_Format(PyExc_TypeError, "%s got an unexpected keyword argument '%U'", describe(cls, fn).c_str(), text.get());
}

void raise_multiple_values(const char* cls, const char* fn, const char* name) {
  set_type_error(describe(cls, fn) + " got multiple values for argument '" + name + "'");
}

// With required 1, n 3 and given 4 the text reads "takes from 1 to 3 positional arguments but 4
// were given". Without defaults required equals n and only the one number appears.
void raise_too_many_positional(const char* cls, const char* fn, std::size_t required, std::size_t n,
                               std::size_t given) {
  std::string text = describe(cls, fn) + " takes ";
  if (required == n) {
    text += std::to_string(n);
  } else {
    text += "from " + std::to_string(required) + " to " + std::to_string(n);
  }
  text += " positional arguments but " + std::to_string(given) + (given == 1 ? " was" : " were") + " given";
  set_type_error(text);
}

void raise_nul_in_class_doc() { PyErr_SetString(PyExc_ValueError, "class doc cannot contain nul bytes"); }

// The pending error becomes the __cause__ of the new RuntimeError. If the RuntimeError can't be
// built, the error from building it stays pending and the cause is released.
void raise_class_init_error(const char* class_name) {
  PyObject* cause = PyErr_GetRaisedException();
  std::string text = std::string("An error occurred while initializing class ") + class_name;
  PyRef msg = PyRef::steal(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
  PyRef err = msg ? PyRef::steal(PyObject_CallOneArg(PyExc_RuntimeError, msg.get())) : PyRef();
  if (!err) {
    Py_XDECREF(cause);
    return;
  }
  if (cause) PyException_SetCause(err.get(), cause);
  PyErr_SetRaisedException(err.release());
}

void raise_subinterpreter_import() {
  // True whichever interpreter came first: the refused one may be the main one.
  PyErr_SetString(PyExc_ImportError,
                  "the _kernel module does not support sub-interpreters: another interpreter of this process "
                  "imported it first, and only that one may use it");
}

namespace {
// Holds the owned reference to the type. Callers of the two functions below get it borrowed and
// must not release it.
PyObject* fault_type = nullptr;
}  // namespace

PyObject* internal_fault_type_if_made() { return fault_type; }

// A failed creation returns nullptr with an error set and leaves fault_type null, so the next call
// tries again.
PyObject* internal_fault_type() {
  if (fault_type == nullptr) {
    fault_type =
        PyErr_NewExceptionWithDoc("_kernel.InternalFault",
                                  "Raised when kernel code fails internally.\n\n"
                                  "It derives from BaseException, like SystemExit, so that handlers for Exception\n"
                                  "do not swallow it: it normally propagates up to the top.",
                                  PyExc_BaseException, nullptr);
  }
  return fault_type;
}

// An exception that is pending on entry is kept as the __context__ of the fault, so the traceback
// shows both. Callers that have written the message to standard error already pass
// already_reported.
void raise_internal_fault(std::string_view message, bool already_reported) {
  if (message.empty()) message = "the kernel failed internally";
  if (!already_reported) {
    // The view need not end in a NUL, hence the explicit length.
    std::fprintf(stderr, "orvalin kernel fault: %.*s\n", static_cast<int>(message.size()), message.data());
  }
  // Must come before the type and the text are made: both calls need a clear indicator, and the
  // check for MemoryError below has to see their error, not the caller's.
  PyObject* saved = PyErr_GetRaisedException();
  PyObject* type = internal_fault_type();
  PyRef text;
  if (type)
    text = PyRef::steal(PyUnicode_DecodeUTF8(message.data(), static_cast<Py_ssize_t>(message.size()), "replace"));
  if (!text) {
    // Out of memory, the fault cannot be raised as such: the interpreter's
    // MemoryError stands in for it, as for any other allocation that fails.
    // Anything else means the exception machinery itself is broken.
    if (!PyErr_ExceptionMatches(PyExc_MemoryError)) {
      Py_FatalError(type ? "orvalin kernel: cannot raise InternalFault"
                         : "orvalin kernel: cannot create the InternalFault exception type");
    }
    Py_XDECREF(saved);
    return;
  }
  PyErr_SetObject(type, text.get());  // may itself leave a MemoryError
  if (saved) {
    // Takes back whatever PyErr_SetObject left, the fault or a MemoryError, and attaches the saved
    // exception to that.
    PyObject* now = PyErr_GetRaisedException();
    PyException_SetContext(now, saved);  // steals saved
    PyErr_SetRaisedException(now);
  }
}

// PyErr_WriteUnraisable consumes the fault just raised, so no exception is left set for the code
// that triggered the deallocation.
void report_unraisable_fault(std::string_view message, PyObject* obj) {
  raise_internal_fault(message);
  PyErr_WriteUnraisable(obj);
}

// Printing clears the pending error, so the fault raised next carries no context.
void raise_api_call_failed() {
  if (PyErr_Occurred()) PyErr_Print();
  raise_internal_fault("Python API call failed");
}

}  // namespace frame
