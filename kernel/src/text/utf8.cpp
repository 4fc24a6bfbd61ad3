/*
 * Walks UTF-8 by its bit patterns, without checking that the text is valid. Cutting and counting
 * rest on one test, that a continuation byte has 10 as its top two bits, while decoding takes the
 * length from the lead byte. The functions share no state; a caller reads a whole text by passing
 * the same index to decode_next until it reaches the size.
 */
#include "text/utf8.hpp"

namespace kernel {

namespace {
inline bool is_continuation(unsigned char c) noexcept { return (c & 0xC0) == 0x80; }
}  // namespace

std::string_view cut_chars(std::string_view text, std::size_t n) noexcept {
  std::size_t i = 0, count = 0;
  const std::size_t size = text.size();
  while (i < size && count < n) {
    ++i;
    while (i < size && is_continuation(static_cast<unsigned char>(text[i]))) ++i;
    ++count;
  }
  return text.substr(0, i);
}

std::size_t char_count(std::string_view text) noexcept {
  std::size_t count = 0;
  for (unsigned char c : text) count += !is_continuation(c);
  return count;
}

char32_t decode_next(std::string_view text, std::size_t& i) noexcept {
  unsigned char c = static_cast<unsigned char>(text[i]);
  if (c < 0x80) {
    ++i;
    return c;
  }
  int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
  // Keeps the payload bits of the lead byte: five, four or three for one, two or three extra
  // bytes. C3 A9 gives 3, then (3 << 6) | 0x29 = 0xE9.
  char32_t cp = c & (0x3F >> extra);
  ++i;
  for (int k = 0; k < extra && i < text.size(); ++k, ++i) {
    cp = (cp << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
  }
  return cp;
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// pos must be below text.size(), because text[pos] is read whenever pos is not zero.
std::size_t char_start_at(std::string_view text, std::size_t pos) noexcept {
  std::size_t start = pos;
  while (start > 0 && pos - start < 3 && is_continuation(static_cast<unsigned char>(text[start]))) --start;
  return start;
}

std::string_view cut_bytes_at_boundary(std::string_view text, std::size_t max_bytes) noexcept {
  if (text.size() <= max_bytes) return text;
  return text.substr(0, char_start_at(text, max_bytes));
}

}  // namespace kernel
