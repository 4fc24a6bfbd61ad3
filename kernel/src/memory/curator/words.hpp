#pragma once
// White_Space handling shared by the reply reader and the word-set similarity.
#include <string_view>

#include "text/unicode.hpp"
#include "text/utf8.hpp"

namespace kernel::words {

inline bool is_space_at(std::string_view text, std::size_t i, std::size_t& next) noexcept {
  unsigned char c = static_cast<unsigned char>(text[i]);
  if (c < 0x80) {
    next = i + 1;
    return c == 0x20 || (c >= 0x09 && c <= 0x0D);
  }
  next = i;  // decode_next never reads past the end, whatever the bytes are
  return unicode::is_white_space(decode_next(text, next));
}

// White_Space removed from both ends.
std::string_view trim(std::string_view text) noexcept;

// Calls f(word) for each maximal run of non-White_Space characters, in order.
template <class F>
void for_each_word(std::string_view text, F&& f) {
  std::size_t i = 0, start = 0, next = 0;
  bool in_word = false;
  while (i < text.size()) {
    bool space = is_space_at(text, i, next);
    if (space && in_word) {
      f(text.substr(start, i - start));
      in_word = false;
    } else if (!space && !in_word) {
      start = i;
      in_word = true;
    }
    i = next;
  }
  if (in_word) f(text.substr(start));
}

}  // namespace kernel::words
