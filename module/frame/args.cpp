#include "frame/args.hpp"

#include <cstdlib>
#include <cstring>

#include "frame/errors.hpp"

namespace frame {

namespace {

// Places one keyword argument; false with the error set.
bool place_keyword(const ArgSpec& spec, PyObject* key, PyObject* value, PyObject** slots) {
  Py_ssize_t size = 0;
  const char* name = PyUnicode_AsUTF8AndSize(key, &size);
  if (!name) return false;
  for (std::size_t i = 0; i < spec.n; ++i) {
    if (spec.name_len[i] == static_cast<std::size_t>(size) && std::memcmp(spec.names[i], name, spec.name_len[i]) == 0) {
      if (slots[i]) {
        raise_multiple_values(spec.cls, spec.fn, spec.names[i]);
        return false;
      }
      slots[i] = value;
      return true;
    }
  }
  raise_unexpected_keyword(spec.cls, spec.fn, key);
  return false;
}

bool check_required(const ArgSpec& spec, std::size_t given, PyObject** slots) {
  if (given >= spec.required) return true;
  const char* missing[kMaxParams];
  std::size_t count = 0;
  for (std::size_t i = 0; i < spec.required; ++i)
    if (!slots[i]) missing[count++] = spec.names[i];
  if (count == 0) return true;
  raise_missing_arguments(spec.cls, spec.fn, missing, count);
  return false;
}

}  // namespace

bool parse_fastcall_args(const ArgSpec& spec, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                         PyObject** slots) {
  const std::size_t m = static_cast<std::size_t>(PyVectorcall_NARGS(nargs));
  if (m > spec.n) {
    raise_too_many_positional(spec.cls, spec.fn, spec.required, spec.n, m);
    return false;
  }
  for (std::size_t i = 0; i < m; ++i) slots[i] = args[i];
  if (kwnames) {
    const Py_ssize_t k = PyTuple_GET_SIZE(kwnames);
    for (Py_ssize_t j = 0; j < k; ++j) {
      if (!place_keyword(spec, PyTuple_GET_ITEM(kwnames, j), args[m + static_cast<std::size_t>(j)], slots))
        return false;
    }
  }
  return check_required(spec, m, slots);
}

bool parse_tuple_dict_args(const ArgSpec& spec, PyObject* args, PyObject* kwargs, PyObject** slots) {
  const std::size_t m = args ? static_cast<std::size_t>(PyTuple_GET_SIZE(args)) : 0;
  if (m > spec.n) {
    raise_too_many_positional(spec.cls, spec.fn, spec.required, spec.n, m);
    return false;
  }
  for (std::size_t i = 0; i < m; ++i) slots[i] = PyTuple_GET_ITEM(args, static_cast<Py_ssize_t>(i));
  if (kwargs) {
    Py_ssize_t pos = 0;
    PyObject *key, *value;
    while (PyDict_Next(kwargs, &pos, &key, &value)) {
      if (!place_keyword(spec, key, value, slots)) return false;
    }
  }
  return check_required(spec, m, slots);
}

}  // namespace frame
