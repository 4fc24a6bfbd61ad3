/*
 * Makes random version 4 UUIDs from the kernel's random source and formats them as lowercase hex
 * text. Sixteen bytes are filled first, then the fixed bits are set over them. A failing source
 * ends in fail() and yields no id; test builds can force that path through an atomic error number.
 */
#include "types/signal/uuid.hpp"

#include <sys/random.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <system_error>

#include "types/fault.hpp"

namespace kernel {

#ifdef KERNEL_TEST_HOOKS
namespace {
std::atomic<int> g_random_failure{0};
}
namespace test_hooks {
void set_random_source_failure(int error_number) noexcept { g_random_failure.store(error_number); }
}  // namespace test_hooks
#endif

namespace {

[[noreturn]] void random_source_failed(int error_number) {
  std::string message = "could not retrieve random bytes for uuid: ";
  message += std::error_code(error_number, std::system_category()).message();
  fail(message.c_str(), __FILE__, __LINE__);
}

void fill_random(uint8_t* out, std::size_t size) {
#ifdef KERNEL_TEST_HOOKS
  // Zero means no forced failure; a nonzero value stays in force until it is set back.
  if (int e = g_random_failure.load()) random_source_failed(e);
#endif
  std::size_t filled = 0;
  while (filled < size) {
    ssize_t n = ::getrandom(out + filled, size - filled, 0);
    if (n < 0) {
      // A signal may interrupt the call before the pool is ready; ask again.
      if (errno == EINTR) continue;
      random_source_failed(errno);
    }
    // getrandom may return fewer bytes than asked, so the loop continues from where it stopped.
    filled += static_cast<std::size_t>(n);
  }
}

}  // namespace

Uuid new_uuid_v4() {
  Uuid id;
  fill_random(id.bytes.data(), id.bytes.size());
  // The high nibble becomes version 4 and, below, the top two bits become variant 10: 0xFF turns
  // into 0x4F and 0xBF.
  id.bytes[6] = static_cast<uint8_t>((id.bytes[6] & 0x0F) | 0x40);
  id.bytes[8] = static_cast<uint8_t>((id.bytes[8] & 0x3F) | 0x80);
  return id;
}

void Uuid::append_to(std::string& out) const {
  static constexpr char kHex[] = "0123456789abcdef";
  char text[36];
  std::size_t pos = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Dashes before these bytes give groups of 8-4-4-4-12 digits: 32 digits and 4 dashes fill text
    // exactly.
    if (i == 4 || i == 6 || i == 8 || i == 10) text[pos++] = '-';
    text[pos++] = kHex[bytes[i] >> 4];
    text[pos++] = kHex[bytes[i] & 0x0F];
  }
  out.append(text, sizeof text);
}

std::string Uuid::to_string() const {
  std::string out;
  out.reserve(36);
  append_to(out);
  return out;
}

}  // namespace kernel
