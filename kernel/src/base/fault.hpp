#pragma once
// A broken invariant inside the kernel. The only exception the engines throw;
// the module's call guard turns it (and any other C++ exception) into
// InternalFault.
#include <stdexcept>
#include <string>

namespace kernel {

class Fault : public std::runtime_error {
 public:
  explicit Fault(const std::string& what) : std::runtime_error(what) {}
};

// Throws a Fault whose message names the place it happened.
[[noreturn]] void fail(const char* message, const char* file, int line);

#define KERNEL_FAULT(msg) ::kernel::fail((msg), __FILE__, __LINE__)
#define KERNEL_CHECK(cond)                                                       \
  do {                                                                           \
    if (!(cond)) ::kernel::fail("invariant broken: " #cond, __FILE__, __LINE__); \
  } while (0)

}  // namespace kernel
