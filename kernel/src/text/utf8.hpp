#pragma once
// UTF-8 helpers. A "character" is a Unicode scalar value; every cut of a text
// to its first n characters goes through cut_chars.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kernel {

// The prefix of `text` holding at most `n` characters (never splits one).
std::string_view cut_chars(std::string_view text, std::size_t n) noexcept;

// Number of characters (scalar values) in valid UTF-8.
std::size_t char_count(std::string_view text) noexcept;

// Decodes the scalar value starting at text[i] (valid UTF-8 assumed) and
// advances i past it.
char32_t decode_next(std::string_view text, std::size_t& i) noexcept;

// Appends the UTF-8 form of a scalar value.
void append_utf8(std::string& out, char32_t cp);

// The start of the character holding byte `pos` (at most three bytes back, so
// malformed text is never walked far).
std::size_t char_start_at(std::string_view text, std::size_t pos) noexcept;

// The largest prefix of `text` of at most `max_bytes` bytes that ends on a
// character boundary.
std::string_view cut_bytes_at_boundary(std::string_view text, std::size_t max_bytes) noexcept;

}  // namespace kernel
