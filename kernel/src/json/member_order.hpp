#pragma once
// The one order of an object's members: ascending byte order of the keys,
// one member per key, of equal keys the last given. The reader, the compact
// text builder and JsonObject::from_unsorted all put members in it; each holds
// its members its own way and hands over their keys with their places.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace kernel::member_order {

// Byte order, as std::string compares, without a call for short keys: below
// 0, 0 or above 0 as `a` comes before, with or after `b`.
inline int key_order(std::string_view a, std::string_view b) noexcept {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]) ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

inline bool key_less(std::string_view a, std::string_view b) noexcept { return key_order(a, b) < 0; }

// Whether the keys, as given, are already in order: strictly ascending.
template <class Key>
bool in_order(std::size_t n, Key key) {
  for (std::size_t i = 1; i < n; ++i) {
    if (!key_less(key(i - 1), key(i))) return false;
  }
  return true;
}

// A member's key and its place among the members as given.
struct Keyed {
  std::string_view key;
  uint32_t place;
};

// Puts the members in the object's order and keeps, of equal keys, only the
// one given last. Out of line, and not a template: inlined into a reader's
// scanning loop, the sort took the room the compiler gives that loop for
// inlining its steps, which slowed every text, with objects or without.
void keep_in_order(std::vector<Keyed>& members);

}  // namespace kernel::member_order
