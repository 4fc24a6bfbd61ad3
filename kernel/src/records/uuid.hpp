#pragma once
// Random (version 4) UUIDs from the operating system's random source.
#include <array>
#include <compare>
#include <cstdint>
#include <string>

namespace kernel {

struct Uuid {
  std::array<uint8_t, 16> bytes{};

  // 36 characters: lower-case hex in groups of 8-4-4-4-12.
  std::string to_string() const;
  void append_to(std::string& out) const;

  // Byte-wise unsigned order, which is also the order of the text forms.
  friend auto operator<=>(const Uuid&, const Uuid&) = default;
};

// A fresh identifier from 16 bytes of getrandom(2) (drawn a block at a time
// per thread, never shared with a forked child), with the version and
// variant bits set. Throws Fault "could not retrieve random bytes for uuid: "
// followed by the system's error text when the random source fails.
Uuid new_uuid_v4();

#ifdef KERNEL_TEST_HOOKS
namespace test_hooks {
// While non-zero, the random source reports this errno value instead of
// being asked. Test builds only.
void set_random_source_failure(int error_number) noexcept;
}  // namespace test_hooks
#endif

}  // namespace kernel
