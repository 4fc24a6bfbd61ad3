#pragma once
// The one order of an object's members: ascending byte order of the keys,
// one member per key, of equal keys the last given. The reader, the compact
// text builder and JsonObject::from_unsorted all put members in it; each holds
// its members its own way and names them here by index, through key(i).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace kernel::member_order {

// Byte order, as std::string compares, without a call for short keys.
inline bool key_less(std::string_view a, std::string_view b) noexcept {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
  }
  return a.size() < b.size();
}

// Whether the n members are in order as given: keys strictly ascending.
template <class Key>
bool in_order(std::size_t n, Key key) {
  for (std::size_t i = 1; i < n; ++i) {
    if (!key_less(key(i - 1), key(i))) return false;
  }
  return true;
}

// The indices of the members an object keeps, in its order: 0..n-1 sorted
// stably by key (small counts by insertion, which needs no buffer), then each
// index followed by one of an equal key dropped, so the last given stays.
template <class Key>
void kept(std::vector<uint32_t>& order, std::size_t n, Key key) {
  order.resize(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = static_cast<uint32_t>(i);
  const auto before = [&key](uint32_t a, uint32_t b) { return key_less(key(a), key(b)); };
  if (n <= 16) {
    for (std::size_t i = 1; i < n; ++i) {
      const uint32_t m = order[i];
      std::size_t j = i;
      for (; j > 0 && before(m, order[j - 1]); --j) order[j] = order[j - 1];
      order[j] = m;
    }
  } else {
    std::stable_sort(order.begin(), order.end(), before);
  }
  std::size_t out = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (i + 1 < n && key(order[i]) == key(order[i + 1])) continue;
    order[out++] = order[i];
  }
  order.resize(out);
}

}  // namespace kernel::member_order
