#pragma once
// What a method or a computed attribute may return, and how it becomes the
// call's result, made while the borrow of self is still held:
//   a value                     through its Conv (frame/conv.hpp)
//   void                        None
//   Outcome<T>, Outcome<void>   the value (or None), or ValueError with the failure's message
//   a Handoff                   build, then commit (below)
//   FixedText, ReadText         a str kept for the process, or read from the record in place (below)
#include <concepts>
#include <cstddef>
#include <string_view>
#include <type_traits>
#include <utility>

#include "base/outcome.hpp"
#include "frame/conv.hpp"
#include "frame/errors.hpp"
#include "frame/py.hpp"
#include "frame/traits.hpp"
#include "text/shared_text.hpp"

namespace frame {

namespace detail {

inline void raise_failure(const kernel::Failure& f) { raise_value_error(f.message); }

template <class R>
PyObject* result_to_py(R&& r) {
  using D = std::decay_t<R>;
  if constexpr (is_outcome<D>::value) {
    if (!r.ok()) {
      raise_failure(r.failure());
      return nullptr;
    }
    if constexpr (std::is_void_v<typename D::value_type>) {
      Py_RETURN_NONE;
    } else {
      return result_to_py(std::move(r).value());
    }
  } else {
    return Conv<D>::to(std::forward<R>(r));
  }
}

}  // namespace detail

// A result handed out in two steps, so that a failed allocation changes
// nothing (a queue keeps the item it would have given): the object of
// value() is made first, and commit(), the change that hands it out, runs only
// once that object exists. None, and no change, when empty().
template <class T>
concept Handoff = requires(T& t) {
  { t.empty() } -> std::convertible_to<bool>;
  t.value();
  t.commit();
};
template <Handoff T>
struct Conv<T> {
  static PyObject* to(T&& h) {
    if (h.empty()) Py_RETURN_NONE;
    using V = std::decay_t<decltype(h.value())>;
    PyObject* o = Conv<V>::to(h.value());
    if (o) h.commit();
    return o;
  }
};

// One of N fixed texts (a role, a kind), handed out as a str object made once
// and kept for the life of the process, or any other text, handed out new.
template <class Tag, std::size_t N>
struct FixedText {
  std::size_t index;  // < N: the fixed text `text`; N: any other text
  std::string_view text;
  static FixedText fixed(std::size_t i, std::string_view t) noexcept { return {i < N ? i : N, t}; }
  static FixedText other(std::string_view t) noexcept { return {N, t}; }
};
template <class Tag, std::size_t N>
struct Conv<FixedText<Tag, N>> {
  static PyObject* to(const FixedText<Tag, N>& t) {
    if (t.index >= N) return str_to_py(t.text);
    static PyObject* made[N] = {};
    PyObject*& s = made[t.index];
    if (!s) {
      PyObject* fresh = str_to_py(t.text);
      if (!fresh) return nullptr;
      PyUnicode_InternInPlace(&fresh);
      if (s) {  // made meanwhile by a call the allocation let run
        Py_DECREF(fresh);
      } else {
        s = fresh;
      }
    }
    return Py_NewRef(s);
  }
};

// A text read from a record held by a borrow: Read returns a view into the
// record or into the scratch text it is given; the str is made at once, so the
// view never outlives the borrow or the scratch.
template <class R, std::string_view (*Read)(const R&, kernel::SharedText&)>
struct ReadText {
  const R* record;
};
template <class R, std::string_view (*Read)(const R&, kernel::SharedText&)>
struct Conv<ReadText<R, Read>> {
  static PyObject* to(ReadText<R, Read> t) {
    kernel::SharedText scratch;
    return str_to_py(Read(*t.record, scratch));
  }
};

}  // namespace frame
