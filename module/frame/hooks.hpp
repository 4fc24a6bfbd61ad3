#pragma once
// Test-only fault triggers. Compiled in only with KERNEL_TEST_HOOKS; the normal
// build has none and before_call() is empty.
#include <string>
#include <string_view>

#include "frame/py.hpp"

namespace frame::hooks {

#ifdef KERNEL_TEST_HOOKS
// The sanitizers bring their own global operator new; only a hook build
// without them replaces it (for the allocation-failure hook).
#if defined(__SANITIZE_ADDRESS__)
#define KERNEL_SANITIZED_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KERNEL_SANITIZED_BUILD 1
#endif
#endif
#ifndef KERNEL_SANITIZED_BUILD
#define KERNEL_REPLACES_OPERATOR_NEW 1
// True for the one armed C++ allocation that is to fail.
bool fail_this_allocation() noexcept;
#endif
extern bool fault_next_call;
void before_call();  // throws a fault when armed
// Hooks the module's test-only `_test_hook(name, arg)` dispatches to.
using HookFn = PyObject* (*)(long long arg);
void register_hook(const char* name, HookFn fn);
// A hook that only acts (a class file's trigger): the call returns None.
using ActionHookFn = void (*)(long long arg);
void register_hook(const char* name, ActionHookFn fn);
// Looks the name up without allocating, so that an armed C++ allocation
// failure is met by the call under test, not by the hook call.
PyObject* run_hook(std::string_view name, long long arg);
// Set from the environment at import in hook builds: the class whose type
// object creation fails once.
extern std::string fail_class_once;
extern long type_creations;
#else
inline void before_call() noexcept {}
#endif

}  // namespace frame::hooks
