#pragma once
// Conversions between Python values and kernel values, one trait per kind.
//   static bool from(PyObject*, T& out)   false with the Python error set
//   static PyObject* to(const T&) / to(T&&)   new reference, or nullptr with the error set
//   py_name   the Python type a refused object is said not to convert to
//             (a record's is its class's name, given by its borrow)
// Any type without a specialisation is a value record of one of the module's
// classes: taken from an instance under a shared borrow, handed back as a new object.
// What a method body may return besides values is in frame/results.hpp.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "frame/borrow.hpp"
#include "frame/class_object.hpp"
#include "frame/errors.hpp"
#include "frame/py.hpp"
#include "records/record_of.hpp"
#include "records/shared_list.hpp"
#include "text/inline_string.hpp"
#include "text/shared_text.hpp"

namespace frame {

template <class T, class = void>
struct Conv {
  // A value record of a registered class.
  static bool from(PyObject* o, T& out) {
    SharedBorrow<T> b;
    if (!b.take(o)) return false;
    out = b.value();
    return true;
  }
  static PyObject* to(const T& v) { return into_py_object<T>(T(v)); }
  static PyObject* to(T&& v) { return into_py_object<T>(std::move(v)); }
};

// A value whose class holds another record (kernel::record_of<T>): the
// record is made in the new object from the value, and gives a value back.
template <class T>
requires requires { typename kernel::record_of<T>::type; }
struct Conv<T> {
  using R = typename kernel::record_of<T>::type;
  static bool from(PyObject* o, T& out) {
    SharedBorrow<R> b;
    if (!b.take(o)) return false;
    out = b.value().value();
    return true;
  }
  static PyObject* to(const T& v) { return emplace_py_object<R>(type_of<R>(), v); }
  static PyObject* to(T&& v) { return emplace_py_object<R>(type_of<R>(), std::move(v)); }
};

inline bool is_ascii(std::string_view s) noexcept {
  const char* p = s.data();
  std::size_t n = s.size();
  uint64_t acc = 0;
  for (; n >= 8; p += 8, n -= 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    acc |= w;
  }
  for (; n > 0; ++p, --n) acc |= static_cast<unsigned char>(*p);
  return (acc & 0x8080808080808080ull) == 0;
}

// ASCII texts (most names, ids and JSON) skip the UTF-8 decoder.
inline PyObject* str_to_py(std::string_view s) {
  if (is_ascii(s)) [[likely]] {
    PyObject* o = PyUnicode_New(static_cast<Py_ssize_t>(s.size()), 127);
    if (o && !s.empty()) std::memcpy(PyUnicode_1BYTE_DATA(o), s.data(), s.size());
    return o;
  }
  return PyUnicode_FromStringAndSize(s.data(), static_cast<Py_ssize_t>(s.size()));
}

// What every text conversion shares: its name, and the UTF-8 form of a str
// (a subclass included) borrowed from the object; false with TypeMismatch, or
// the interpreter's encoding error for lone surrogates.
struct StrConv {
  static constexpr const char* py_name = "PyString";
  static bool text_view(PyObject* o, std::string_view& out) {
    if (!PyUnicode_Check(o)) [[unlikely]] {
      raise_type_mismatch(o, py_name);
      return false;
    }
    Py_ssize_t size = 0;
    const char* data = PyUnicode_AsUTF8AndSize(o, &size);
    if (!data) return false;
    out = std::string_view(data, static_cast<std::size_t>(size));
    return true;
  }
};

// Every text type the records hold: std::string, InlineString, SharedText.
template <class T>
struct TextConv : StrConv {
  static bool from(PyObject* o, T& out) {
    std::string_view text;
    if (!text_view(o, text)) return false;
    out = T(text);
    return true;
  }
  static PyObject* to(const T& v) { return str_to_py(std::string_view(v)); }
};

template <>
struct Conv<std::string> : StrConv {
  static bool from(PyObject* o, std::string& out) {
    std::string_view text;
    if (!text_view(o, text)) return false;
    out.assign(text);  // reuses the string's buffer
    return true;
  }
  static PyObject* to(const std::string& v) { return str_to_py(v); }
};
template <>
struct Conv<kernel::InlineString> : TextConv<kernel::InlineString> {};
template <>
struct Conv<kernel::SharedText> : TextConv<kernel::SharedText> {};

// A NumPy boolean scalar's truth, read without importing NumPy: 1 converted,
// 0 not such a scalar (no error set), -1 with the error set.
int numpy_bool(PyObject* o, bool& out);

// True, False, or a NumPy boolean scalar.
template <>
struct Conv<bool> {
  static constexpr const char* py_name = "PyBool";
  static bool from(PyObject* o, bool& out) {
    if (o == Py_True) {
      out = true;
      return true;
    }
    if (o == Py_False) {
      out = false;
      return true;
    }
    const int r = numpy_bool(o, out);
    if (r == 0) raise_type_mismatch(o, py_name);
    return r > 0;
  }
  static PyObject* to(bool v) { return PyBool_FromLong(v); }
};

// 8- and 32-bit: through a C long, then the range test.
template <class T>
struct SmallUnsignedConv {
  static bool from(PyObject* o, T& out) {
    long v = PyLong_AsLong(o);
    if (v == -1 && PyErr_Occurred()) return false;
    if (v < 0 || static_cast<unsigned long>(v) > std::numeric_limits<T>::max()) {
      raise_int_range();
      return false;
    }
    out = static_cast<T>(v);
    return true;
  }
  static PyObject* to(T v) { return PyLong_FromUnsignedLong(v); }
};
template <>
struct Conv<uint8_t> : SmallUnsignedConv<uint8_t> {};
template <>
struct Conv<uint32_t> : SmallUnsignedConv<uint32_t> {};

template <>
struct Conv<uint64_t> {
  static bool from(PyObject* o, uint64_t& out) {
    PyRef index;  // only for objects that are not ints themselves
    if (!PyLong_CheckExact(o)) [[unlikely]] {
      index = PyRef::steal(PyNumber_Index(o));
      if (!index) return false;
      o = index.get();
    }
    unsigned long long v = PyLong_AsUnsignedLongLong(o);
    if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred()) return false;
    out = v;
    return true;
  }
  static PyObject* to(uint64_t v) { return PyLong_FromUnsignedLongLong(v); }
};

template <>
struct Conv<int64_t> {
  static PyObject* to(int64_t v) { return PyLong_FromLongLong(v); }
};

template <>
struct Conv<double> {
  static bool from(PyObject* o, double& out) {
    if (PyFloat_CheckExact(o)) [[likely]] {
      out = PyFloat_AS_DOUBLE(o);
      return true;
    }
    double v = PyFloat_AsDouble(o);
    if (v == -1.0 && PyErr_Occurred()) return false;
    out = v;
    return true;
  }
  static PyObject* to(double v) { return PyFloat_FromDouble(v); }
};

template <class T>
struct Conv<std::optional<T>> {
  static bool from(PyObject* o, std::optional<T>& out) {
    if (o == Py_None) {
      out.reset();
      return true;
    }
    T v{};
    if (!Conv<T>::from(o, v)) return false;
    out = std::move(v);
    return true;
  }
  static PyObject* to(const std::optional<T>& v) {
    if (!v) Py_RETURN_NONE;
    return Conv<T>::to(*v);
  }
  static PyObject* to(std::optional<T>&& v) {
    if (!v) Py_RETURN_NONE;
    return Conv<T>::to(std::move(*v));
  }
};

// Builds a list at its final size and fills it in place: make(i) gives the
// new object of position i, or nullptr with the error set.
template <class Make>
PyObject* build_list(std::size_t n, Make&& make) {
  PyObject* list = PyList_New(static_cast<Py_ssize_t>(n));
  if (!list) {
    raise_api_call_failed();
    return nullptr;
  }
  for (std::size_t i = 0; i < n; ++i) {
    PyObject* o = make(i);
    if (!o) {
      Py_DECREF(list);
      return nullptr;
    }
    PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), o);
  }
  return list;
}

// The one list result: a new list of the objects of `items` (size() and
// operator[]), moved out of them when they are given as an rvalue.
template <class T, class Src>
PyObject* list_result(Src&& items) {
  return build_list(items.size(), [&](std::size_t i) {
    if constexpr (std::is_rvalue_reference_v<Src&&>) {
      return Conv<T>::to(std::move(items[i]));
    } else {
      return Conv<T>::to(static_cast<const T&>(items[i]));
    }
  });
}

inline constexpr Py_ssize_t kMaxReserve = 4096;

// Any sequence except a str; items converted in iteration order.
template <class T>
struct Conv<std::vector<T>> {
  static constexpr const char* py_name = "Sequence";
  static bool from(PyObject* o, std::vector<T>& out) {
    if (PyUnicode_Check(o)) {
      raise_str_to_list();
      return false;
    }
    out.clear();
    if (PyList_CheckExact(o) || PyTuple_CheckExact(o)) {
      // Converting an item runs no Python code, so the size cannot change meanwhile.
      Py_ssize_t n = PySequence_Fast_GET_SIZE(o);
      out.reserve(static_cast<std::size_t>(n));
      PyObject** items = PySequence_Fast_ITEMS(o);
      for (Py_ssize_t i = 0; i < n; ++i) {
        out.emplace_back();
        if (!Conv<T>::from(items[i], out.back())) return false;
      }
      return true;
    }
    if (!PySequence_Check(o)) {
      raise_type_mismatch(o, py_name);
      return false;
    }
    Py_ssize_t n = PySequence_Size(o);
    if (n < 0) {
      PyErr_Clear();
      n = 0;
    }
    // The length only sizes the result, and a sequence may claim any length:
    // beyond a bound the vector grows as items come.
    out.reserve(static_cast<std::size_t>(std::min<Py_ssize_t>(n, kMaxReserve)));
    PyRef it = PyRef::steal(PyObject_GetIter(o));
    if (!it) return false;
    while (PyObject* raw = PyIter_Next(it.get())) {
      PyRef item = PyRef::steal(raw);
      out.emplace_back();
      if (!Conv<T>::from(item.get(), out.back())) return false;
    }
    return !PyErr_Occurred();
  }
  static PyObject* to(const std::vector<T>& v) { return list_result<T>(v); }
  static PyObject* to(std::vector<T>&& v) { return list_result<T>(std::move(v)); }
};

// A shared list: taken as a sequence is, handed out as a new list.
template <class T>
struct Conv<kernel::SharedList<T>> {
  static constexpr const char* py_name = Conv<std::vector<T>>::py_name;
  static bool from(PyObject* o, kernel::SharedList<T>& out) {
    std::vector<T> items;
    if (!Conv<std::vector<T>>::from(o, items)) return false;
    out = kernel::SharedList<T>(std::move(items));
    return true;
  }
  static PyObject* to(const kernel::SharedList<T>& v) { return list_result<T>(v); }
};

// A view of records held elsewhere (`view_item`, size(), operator[]), read
// while the borrow that reaches them is held: handed out as a new list of new
// objects, each made from its record in place.
template <class T>
requires requires { typename T::view_item; }
struct Conv<T> {
  static PyObject* to(const T& view) { return list_result<typename T::view_item>(view); }
};

// A fixed name (enum names, dispositions, kinds) handed out as a new str.
template <>
struct Conv<std::string_view> {
  static PyObject* to(std::string_view v) { return str_to_py(v); }
};
template <>
struct Conv<const char*> {
  static PyObject* to(const char* v) { return PyUnicode_FromString(v); }
};

}  // namespace frame
