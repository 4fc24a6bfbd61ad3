#pragma once
// The fault guard every entry runs under: no C++ exception crosses into the
// interpreter; each becomes InternalFault.
#include <exception>
#include <new>

#include "base/fault.hpp"
#include "frame/errors.hpp"
#include "frame/hooks.hpp"

namespace frame {

template <class R, R kError, class F>
R guarded(F&& f) noexcept {
  try {
    hooks::before_call();
    R r = f();
    // A failure always carries an exception: a body that lost its error gives
    // ErrorNotSetError rather than the interpreter's own complaint.
    if (r == kError) [[unlikely]]
      ensure_error_set();
    return r;
  } catch (const kernel::Fault& e) {
    raise_internal_fault(e.what(), /*already_reported=*/true);
  } catch (const std::bad_alloc&) {
    raise_internal_fault("out of memory in kernel code");
  } catch (const std::exception& e) {
    raise_internal_fault(e.what());
  } catch (...) {
    raise_internal_fault("");
  }
  return kError;
}

template <class F>
PyObject* guard(F&& f) noexcept {
  return guarded<PyObject*, nullptr>(static_cast<F&&>(f));
}
template <class F>
int guard_int(F&& f) noexcept {
  return guarded<int, -1>(static_cast<F&&>(f));
}

}  // namespace frame
