#pragma once
// Argument descriptions and matching of a call's arguments into slots.
#include <cstddef>
#include <cstdint>

#include "frame/py.hpp"

namespace frame {

inline constexpr std::size_t kMaxParams = 12;

struct ArgSpec {
  const char* cls = "";
  const char* fn = "";
  const char* names[kMaxParams] = {};
  std::size_t name_len[kMaxParams] = {};
  std::size_t n = 0;
  std::size_t required = 0;
};

// Slots hold borrowed references; nullptr means "not given".
bool parse_fastcall_args(const ArgSpec& spec, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                         PyObject** slots);
bool parse_tuple_dict_args(const ArgSpec& spec, PyObject* args, PyObject* kwargs, PyObject** slots);

}  // namespace frame
