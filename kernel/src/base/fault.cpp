/*
 * Writes the message with its file and line to stderr, then throws a Fault.
 */
#include "base/fault.hpp"

#include <cstdio>

namespace kernel {

void fail(const char* message, const char* file, int line) {
  std::string text = std::string(message) + " (at " + file + ":" + std::to_string(line) + ")";
  std::fprintf(stderr, "orvalin kernel fault: %s\n", text.c_str());
  throw Fault(message);
}

}  // namespace kernel
