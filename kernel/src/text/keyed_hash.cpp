/*
 * Hashes text with libsodium's short hash under a key that is filled once and then shared by all
 * calls in the process. The same text therefore hashes alike throughout a run, but hashes must not
 * be stored for another one.
 */
#include "text/keyed_hash.hpp"

#include <sodium/crypto_shorthash.h>
#include <sys/random.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace kernel {

namespace {

// The key setup copies two 64-bit words into the key, and the result is read as one uint64_t.
static_assert(crypto_shorthash_KEYBYTES == 16 && crypto_shorthash_BYTES == 8);

struct HashKey {
  unsigned char bytes[crypto_shorthash_KEYBYTES];

  HashKey() noexcept {
    std::size_t filled = 0;
    while (filled < sizeof bytes) {
      // getrandom may return fewer bytes than asked for or be interrupted by a signal, so the loop
      // continues from what is already filled.
      ssize_t n = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
      if (n < 0) {
        if (errno == EINTR) continue;
        break;
      }
      filled += static_cast<std::size_t>(n);
    }
    if (filled < sizeof bytes) {
      // No random source: a key from the clock and this object's address still
      // differs between processes; the hash stays correct either way.
      uint64_t mix[2] = {static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()),
                         reinterpret_cast<uintptr_t>(this) ^ 0x9E3779B97F4A7C15ull};
      std::memcpy(bytes, mix, sizeof bytes);
    }
  }
};

const HashKey& process_key() noexcept {
  // A function-local static is built on first use, and threads arriving together wait for that one
  // construction.
  static const HashKey key;
  return key;
}

}  // namespace

uint64_t keyed_hash(std::string_view text) noexcept {
  unsigned char out[crypto_shorthash_BYTES];
  crypto_shorthash(out, reinterpret_cast<const unsigned char*>(text.data()), text.size(), process_key().bytes);
  uint64_t h;
  std::memcpy(&h, out, sizeof h);
  return h;
}

}  // namespace kernel
