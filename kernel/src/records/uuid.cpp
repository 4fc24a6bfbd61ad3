#include "records/uuid.hpp"

#include <pthread.h>
#include <sys/random.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <system_error>

#include "base/fault.hpp"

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

void read_random(uint8_t* out, std::size_t size) {
  std::size_t filled = 0;
  while (filled < size) {
    ssize_t n = ::getrandom(out + filled, size - filled, 0);
    if (n < 0) {
      // A signal may interrupt the call before the pool is ready; ask again.
      if (errno == EINTR) continue;
      random_source_failed(errno);
    }
    filled += static_cast<std::size_t>(n);
  }
}

// One getrandom call per identifier is most of the cost of ingesting a
// signal, so each thread draws a block at a time and hands it out in order,
// wiping what it hands out. A forked child must never repeat its parent's
// identifiers: a fork starts a new generation, and a block drawn in an older
// one is thrown away unused.
std::atomic<uint64_t> g_fork_generation{0};

struct RandomBlock {
  uint8_t bytes[1024];
  std::size_t left = 0;
  uint64_t generation = 0;
};

void fill_random(uint8_t* out, std::size_t size) {
#ifdef KERNEL_TEST_HOOKS
  if (int e = g_random_failure.load()) random_source_failed(e);
#endif
  static const bool fork_handler = [] {
    ::pthread_atfork(nullptr, nullptr, [] { g_fork_generation.fetch_add(1, std::memory_order_relaxed); });
    return true;
  }();
  (void)fork_handler;
  thread_local RandomBlock block;
  const uint64_t generation = g_fork_generation.load(std::memory_order_relaxed);
  if (block.generation != generation) {
    ::explicit_bzero(block.bytes, sizeof block.bytes);
    block.left = 0;
    block.generation = generation;
  }
  if (size > sizeof block.bytes) {
    read_random(out, size);
    return;
  }
  if (block.left < size) {
    read_random(block.bytes, sizeof block.bytes);
    block.left = sizeof block.bytes;
  }
  uint8_t* from = block.bytes + (block.left - size);
  std::memcpy(out, from, size);
  ::explicit_bzero(from, size);
  block.left -= size;
}

}  // namespace

Uuid new_uuid_v4() {
  Uuid id;
  fill_random(id.bytes.data(), id.bytes.size());
  id.bytes[6] = static_cast<uint8_t>((id.bytes[6] & 0x0F) | 0x40);
  id.bytes[8] = static_cast<uint8_t>((id.bytes[8] & 0x3F) | 0x80);
  return id;
}

void Uuid::append_to(std::string& out) const {
  static constexpr char kHex[] = "0123456789abcdef";
  char text[36];
  std::size_t pos = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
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
