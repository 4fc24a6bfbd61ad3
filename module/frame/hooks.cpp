/*
 * Lets tests inject failures and read counters by name; without KERNEL_TEST_HOOKS nothing below is
 * compiled. Hooks are entered into one table during static initialization, and run_hook looks them
 * up and calls them. A fault is armed through a flag that before_call consumes at the next guarded
 * call. With KERNEL_REPLACES_OPERATOR_NEW the global allocation functions are replaced as well,
 * and each allocation first asks a shared countdown whether it is the one to fail.
 */
#include "frame/hooks.hpp"

#ifdef KERNEL_TEST_HOOKS
#include <atomic>
#include <cstdlib>
#include <functional>
#include <map>
#include <new>

#include "base/fault.hpp"
#include "frame/errors.hpp"
#include "text/keyed_hash.hpp"

namespace frame::hooks {

bool fault_next_call = false;
std::string fail_class_once;
long type_creations = 0;

// guarded calls this inside its try block, before the body. The flag is cleared before the fault
// is raised; otherwise every later guarded call would fail too.
void before_call() {
  if (fault_next_call) {
    fault_next_call = false;
    KERNEL_FAULT("test fault injected into a kernel call");
  }
}

namespace {
// Each entry made by register_hook sets one of the two pointers: fn makes its own Python result,
// action returns nothing.
struct Hook {
  HookFn fn = nullptr;
  ActionHookFn action = nullptr;
};
// A local static is built on first use, so registration from another file's static initializers
// works whatever order they run in. The transparent std::less<> lets find take a string_view
// without making a std::string.
std::map<std::string, Hook, std::less<>>& table() {
  static std::map<std::string, Hook, std::less<>> t;
  return t;
}
PyObject* arm_fault(long long) {
  fault_next_call = true;
  Py_RETURN_NONE;
}
PyObject* count_types(long long) { return PyLong_FromLong(type_creations); }
// The keyed hash of a fixed text: differs between processes, as the key does.
PyObject* keyed_hash_sample(long long) { return PyLong_FromUnsignedLongLong(kernel::keyed_hash("orvalin")); }

#ifdef KERNEL_REPLACES_OPERATOR_NEW
// Counts C++ allocations down from the armed value; the one that reaches 0
// fails.
std::atomic<long long> alloc_countdown{0};

// Zero or a negative n disarms the countdown.
PyObject* fail_cpp_alloc_after(long long n) {
  alloc_countdown.store(n > 0 ? n : 0, std::memory_order_relaxed);
  Py_RETURN_NONE;
}
// Allocations still to go before the armed failure; 0 once it happened.
PyObject* cpp_alloc_left(long long) { return PyLong_FromLongLong(alloc_countdown.load(std::memory_order_relaxed)); }
#endif

// The value itself is of no interest: initializing it runs the registrations when the module is
// loaded.
const bool registered = [] {
  register_hook("fault_next_call", arm_fault);
  register_hook("type_creations", count_types);
  register_hook("keyed_hash", keyed_hash_sample);
#ifdef KERNEL_REPLACES_OPERATOR_NEW
  register_hook("fail_cpp_alloc_after", fail_cpp_alloc_after);
  register_hook("cpp_alloc_left", cpp_alloc_left);
#endif
  return true;
}();
}  // namespace

// Registering a name again replaces the earlier entry.
void register_hook(const char* name, HookFn fn) { table()[name] = Hook{fn, nullptr}; }
void register_hook(const char* name, ActionHookFn fn) { table()[name] = Hook{nullptr, fn}; }

// An unknown name gives KeyError. An action hook yields None.
PyObject* run_hook(std::string_view name, long long arg) {
  auto it = table().find(name);
  if (it == table().end()) {
    PyErr_Format(PyExc_KeyError, "no test hook named %.*s", static_cast<int>(name.size()), name.data());
    return nullptr;
  }
  if (it->second.fn) return it->second.fn(arg);
  it->second.action(arg);
  Py_RETURN_NONE;
}

#ifdef KERNEL_REPLACES_OPERATOR_NEW
// Armed with 3, fetch_sub returns 3, 2 and then 1, so the third allocation fails and the count
// rests at 0. The load in front keeps a disarmed counter from running below zero. If several
// threads pass it at once, only one of them gets the 1, so a single allocation fails. This runs
// inside operator new and so must not allocate.
bool fail_this_allocation() noexcept {
  if (alloc_countdown.load(std::memory_order_relaxed) <= 0) [[likely]]
    return false;
  return alloc_countdown.fetch_sub(1, std::memory_order_relaxed) == 1;
}
#endif

}  // namespace frame::hooks

#ifdef KERNEL_REPLACES_OPERATOR_NEW
// Every form of the global allocation functions, on malloc and free, so that
// the armed failure reaches every C++ allocation of the module (and those of
// the C++ runtime it loads). Exported, so that the runtime's own calls bind here.
namespace {

void* plain_alloc(std::size_t n, bool nothrow) {
  if (frame::hooks::fail_this_allocation()) {
    if (nothrow) return nullptr;
    throw std::bad_alloc();
  }
  // malloc(0) may return null, which operator new would take for a failure, so an empty request
  // asks for one byte.
  void* p = std::malloc(n ? n : 1);
  if (!p && !nothrow) throw std::bad_alloc();
  return p;
}

// posix_memalign wants at least pointer alignment, so a request for 4 becomes 8 where pointers
// have 8 bytes. Its memory is released with free, like that of plain_alloc.
void* aligned_alloc_(std::size_t n, std::align_val_t a, bool nothrow) {
  if (frame::hooks::fail_this_allocation()) {
    if (nothrow) return nullptr;
    throw std::bad_alloc();
  }
  std::size_t align = static_cast<std::size_t>(a);
  if (align < sizeof(void*)) align = sizeof(void*);
  void* p = nullptr;
  // After a failure the value of p is not to be relied on, so it is reset before the null test.
  if (posix_memalign(&p, align, n ? n : 1) != 0) p = nullptr;
  if (!p && !nothrow) throw std::bad_alloc();
  return p;
}

}  // namespace

#define KERNEL_EXPORT __attribute__((visibility("default")))
KERNEL_EXPORT void* operator new(std::size_t n) { return plain_alloc(n, false); }
KERNEL_EXPORT void* operator new[](std::size_t n) { return plain_alloc(n, false); }
// The nothrow forms are noexcept, so they pass true to get nullptr; an exception leaving them
// would end the process.
KERNEL_EXPORT void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return plain_alloc(n, true); }
KERNEL_EXPORT void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return plain_alloc(n, true); }
KERNEL_EXPORT void* operator new(std::size_t n, std::align_val_t a) { return aligned_alloc_(n, a, false); }
KERNEL_EXPORT void* operator new[](std::size_t n, std::align_val_t a) { return aligned_alloc_(n, a, false); }
KERNEL_EXPORT void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return aligned_alloc_(n, a, true);
}
KERNEL_EXPORT void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return aligned_alloc_(n, a, true);
}
// Both allocators hand out memory that free accepts, so every form of delete can ignore size and
// alignment. A new form of operator new must keep to this.
KERNEL_EXPORT void operator delete(void* p) noexcept { std::free(p); }
KERNEL_EXPORT void operator delete[](void* p) noexcept { std::free(p); }
KERNEL_EXPORT void operator delete(void* p, std::size_t) noexcept { std::free(p); }
KERNEL_EXPORT void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
KERNEL_EXPORT void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
KERNEL_EXPORT void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
KERNEL_EXPORT void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
KERNEL_EXPORT void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
KERNEL_EXPORT void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
KERNEL_EXPORT void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
KERNEL_EXPORT void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
KERNEL_EXPORT void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
#endif
#endif
