#pragma once
// Borrows of a class object's record: any number of shared borrows, or one
// exclusive borrow, each held with a strong reference to the object and
// released with it. A call that meets a conflicting borrow fails with
// "Already borrowed" / "Already mutably borrowed" instead of waiting.
#include <atomic>
#include <cstdint>
#include <type_traits>

#include "frame/class_object.hpp"
#include "frame/errors.hpp"
#include "frame/py.hpp"

namespace frame {

inline bool take_shared(std::atomic<uint64_t>& flag) noexcept {
  uint64_t cur = flag.load(std::memory_order_relaxed);
  for (;;) {
    if (cur == kExclusive) return false;
    if (flag.compare_exchange_weak(cur, cur + 1, std::memory_order_acquire, std::memory_order_relaxed)) return true;
  }
}
inline bool take_exclusive(std::atomic<uint64_t>& flag) noexcept {
  uint64_t expected = 0;
  return flag.compare_exchange_strong(expected, kExclusive, std::memory_order_acquire, std::memory_order_relaxed);
}

// One borrow of an object (shared, or exclusive) plus one strong reference,
// released together.
template <class V, bool Exclusive>
class Borrow {
 public:
  using Value = std::conditional_t<Exclusive, V, const V>;
  Borrow() = default;
  Borrow(const Borrow&) = delete;
  Borrow& operator=(const Borrow&) = delete;
  // Type check and borrow; false with TypeMismatch / BorrowConflict set.
  bool take(PyObject* o) {
    if (!is_instance<V>(o)) {
      raise_type_mismatch(o, ClassInfo<V>::spec->name);
      return false;
    }
    auto& flag = as_object<V>(o)->flag;
    if (!(Exclusive ? take_exclusive(flag) : take_shared(flag))) {
      Exclusive ? raise_already_borrowed() : raise_already_mutably_borrowed();
      return false;
    }
    Py_INCREF(o);
    obj_ = o;
    return true;
  }
  ~Borrow() {
    if (!obj_) return;
    if constexpr (Exclusive) {
      as_object<V>(obj_)->flag.store(0, std::memory_order_release);
    } else {
      as_object<V>(obj_)->flag.fetch_sub(1, std::memory_order_release);
    }
    Py_DECREF(obj_);
  }
  Value& value() const noexcept { return as_object<V>(obj_)->value; }

 private:
  PyObject* obj_ = nullptr;
};

template <class V>
using SharedBorrow = Borrow<V, false>;
template <class V>
using ExclusiveBorrow = Borrow<V, true>;

// The borrow a body's `self` parameter asks for: `const V&` shared, `V&` exclusive.
template <class SelfRef>
using SelfBorrow = Borrow<std::remove_cvref_t<SelfRef>, !std::is_const_v<std::remove_reference_t<SelfRef>>>;

}  // namespace frame
