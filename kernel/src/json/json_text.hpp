#pragma once
// The compact writer's output buffer and its forms of strings and numbers,
// shared by the writer and by the reader's compact text builder so that both
// write the same bytes.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace kernel::json_text {

// Non-zero when any of the eight bytes is a quote, a backslash or below 0x20:
// the bytes that end a plain run of a string, read or written.
inline uint64_t word_has_stop(uint64_t w) noexcept {
  constexpr uint64_t ones = 0x0101010101010101ull;
  constexpr uint64_t highs = 0x8080808080808080ull;
  const uint64_t q = w ^ (ones * '"');
  const uint64_t b = w ^ (ones * '\\');
  const uint64_t zero_q = (q - ones) & ~q;
  const uint64_t zero_b = (b - ones) & ~b;
  const uint64_t below = (w - ones * 0x20) & ~w;
  return (zero_q | zero_b | below) & highs;
}

// Copies of a few bytes without a call: two overlapping words.
inline void copy_bytes(char* d, const char* s, std::size_t n) noexcept {
  if (n > 16 && n <= 32) {
    char a[16], b[16];
    std::memcpy(a, s, 16);
    std::memcpy(b, s + n - 16, 16);
    std::memcpy(d, a, 16);
    std::memcpy(d + n - 16, b, 16);
  } else if (n >= 8 && n <= 16) {
    uint64_t a, b;
    std::memcpy(&a, s, 8);
    std::memcpy(&b, s + n - 8, 8);
    std::memcpy(d, &a, 8);
    std::memcpy(d + n - 8, &b, 8);
  } else if (n >= 4 && n < 8) {
    uint32_t a, b;
    std::memcpy(&a, s, 4);
    std::memcpy(&b, s + n - 4, 4);
    std::memcpy(d, &a, 4);
    std::memcpy(d + n - 4, &b, 4);
  } else if (n < 4) {
    for (std::size_t i = 0; i < n; ++i) d[i] = s[i];
  } else {
    std::memcpy(d, s, n);
  }
}

// A string written to in place: room is made ahead of each write, so a write
// is a bounds check and a copy; take() gives the text written.
class TextSink {
 public:
  TextSink() = default;
  explicit TextSink(std::string text) : s_(std::move(text)), n_(s_.size()) {}

  void reserve(std::size_t k) {
    if (s_.size() - n_ < k) grow(k);
  }
  void put(char c) {
    reserve(1);
    s_[n_++] = c;
  }
  void put(const char* p, std::size_t k) {
    reserve(k);
    copy_bytes(s_.data() + n_, p, k);
    n_ += k;
  }
  void put(std::string_view v) { put(v.data(), v.size()); }
  // Writes after reserve(): no check.
  void put_unchecked(char c) noexcept { s_[n_++] = c; }
  void put_unchecked(const char* p, std::size_t k) noexcept {
    copy_bytes(s_.data() + n_, p, k);
    n_ += k;
  }
  std::size_t size() const noexcept { return n_; }
  const char* data() const noexcept { return s_.data(); }
  void truncate(std::size_t n) noexcept { n_ = n; }
  std::string take() {
    s_.resize(n_);
    n_ = 0;
    return std::move(s_);
  }

 private:
  void grow(std::size_t k) { s_.resize(std::max(s_.size() * 2, n_ + k + 64)); }
  std::string s_;  // s_.size() is the room; the text is its first n_ bytes
  std::size_t n_ = 0;
};

// For each byte: 0 when written unchanged, else the letter of its two-character
// escape, or 'u' for the \u00XX form.
inline constexpr auto kEscape = [] {
  struct Table {
    char v[256];
  } t{};
  for (int c = 0; c < 0x20; ++c) t.v[c] = 'u';
  t.v[static_cast<unsigned char>('"')] = '"';
  t.v[static_cast<unsigned char>('\\')] = '\\';
  t.v[0x08] = 'b';
  t.v[0x0C] = 'f';
  t.v[0x0A] = 'n';
  t.v[0x0D] = 'r';
  t.v[0x09] = 't';
  return t;
}();

// The first quote, backslash or control character in [p, end), or end.
inline const char* find_stop(const char* p, const char* const end) noexcept {
  while (end - p >= 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    // The lowest flagged byte is exact (only bytes above a match can be
    // flagged falsely).
    if (const uint64_t m = word_has_stop(w)) return p + (__builtin_ctzll(m) >> 3);
    p += 8;
  }
  while (p != end && kEscape.v[static_cast<unsigned char>(*p)] == 0) ++p;
  return p;
}

// A quoted string: '"', '\\' and the control characters escaped, the rest as
// is, copied in runs between escapes.
inline void write_string(std::string_view s, TextSink& out) {
  const char* p = s.data();
  const char* const end = p + s.size();
  out.reserve(s.size() + 2);
  out.put_unchecked('"');
  for (;;) {
    const char* run = p;
    p = find_stop(p, end);
    out.put(run, static_cast<std::size_t>(p - run));
    if (p == end) break;
    const auto c = static_cast<unsigned char>(*p++);
    const char e = kEscape.v[c];
    if (e == 'u') {
      static constexpr char kHex[] = "0123456789abcdef";
      const char esc[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
      out.put(esc, 6);
    } else {
      const char esc[2] = {'\\', e};
      out.put(esc, 2);
    }
  }
  out.put('"');
}

template <class Int>
void write_integer(Int n, TextSink& out) {
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, n);
  const auto length = static_cast<std::size_t>(res.ptr - buf);
  // to_chars stays inside buf; said outright, as GCC 12 cannot see it and warns of copies past buf (-Warray-bounds).
  if (length > sizeof buf) __builtin_unreachable();
  out.put(buf, length);
}

// Shortest round-trip digits: fixed form for exponents -5..15, else d.ddde±XX;
// "null" for a value that is not finite.
void write_float(double d, TextSink& out);

}  // namespace kernel::json_text
