// The strict JSON reader: one pass over the text, values built in place,
// errors as a fixed message and a byte position turned into line and column
// only when reading fails.
#include <charconv>
#include <cstring>
#include <iterator>
#include <limits>
#include <system_error>

#include "types/json.hpp"
#include "types/utf8.hpp"

namespace kernel {

namespace {

enum class Code : uint8_t {
  None,
  EofList,
  EofObject,
  EofString,
  EofValue,
  ExpectedColon,
  ExpectedListCommaOrEnd,
  ExpectedObjectCommaOrEnd,
  ExpectedIdent,
  ExpectedValue,
  InvalidEscape,
  InvalidNumber,
  NumberOutOfRange,
  ControlCharacter,
  KeyMustBeString,
  LoneLeadingSurrogate,
  UnexpectedEndOfHexEscape,
  TrailingComma,
  TrailingCharacters,
  RecursionLimit,
};

// None has no text of its own and falls out of the switch to the empty string.
const char* message_of(Code c) {
  switch (c) {
    case Code::None: break;
    case Code::EofList: return "EOF while parsing a list";
    case Code::EofObject: return "EOF while parsing an object";
    case Code::EofString: return "EOF while parsing a string";
    case Code::EofValue: return "EOF while parsing a value";
    case Code::ExpectedColon: return "expected `:`";
    case Code::ExpectedListCommaOrEnd: return "expected `,` or `]`";
    case Code::ExpectedObjectCommaOrEnd: return "expected `,` or `}`";
    case Code::ExpectedIdent: return "expected ident";
    case Code::ExpectedValue: return "expected value";
    case Code::InvalidEscape: return "invalid escape";
    case Code::InvalidNumber: return "invalid number";
    case Code::NumberOutOfRange: return "number out of range";
    case Code::ControlCharacter: return "control character (\\u0000-\\u001F) found while parsing a string";
    case Code::KeyMustBeString: return "key must be a string";
    case Code::LoneLeadingSurrogate: return "lone leading surrogate in hex escape";
    case Code::UnexpectedEndOfHexEscape: return "unexpected end of hex escape";
    case Code::TrailingComma: return "trailing comma";
    case Code::TrailingCharacters: return "trailing characters";
    case Code::RecursionLimit: return "recursion limit exceeded";
  }
  return "";
}

// Bytes that end a plain run inside a string: the quote, the backslash and
// the control characters.
constexpr auto kStringStop = [] {
  struct Table { bool v[256]; } t{};
  for (int c = 0; c < 0x20; ++c) t.v[c] = true;
  t.v[static_cast<unsigned char>('"')] = true;
  t.v[static_cast<unsigned char>('\\')] = true;
  return t;
}();

// Non-zero when any of the eight bytes is a quote, a backslash or below 0x20.
inline uint64_t word_has_stop(uint64_t w) noexcept {
  constexpr uint64_t ones = 0x0101010101010101ull;
  constexpr uint64_t highs = 0x8080808080808080ull;
  const uint64_t q = w ^ (ones * '"');
  const uint64_t b = w ^ (ones * '\\');
  // The xor turns a matching byte into zero, and subtracting one from a zero byte sets its high
  // bit; the & ~q drops bytes whose high bit was set beforehand. A borrow can also flag a more
  // significant neighbour, but only when a real match lies below it. The result therefore tells
  // whether there is a stop, not where.
  const uint64_t zero_q = (q - ones) & ~q;
  const uint64_t zero_b = (b - ones) & ~b;
  // Subtracting 0x20 sets the high bit of a byte below 0x20. The & ~w leaves out bytes from 0x80
  // up, so UTF-8 sequences do not end the fast scan.
  const uint64_t below = (w - ones * 0x20) & ~w;
  return (zero_q | zero_b | below) & highs;
}

inline int hex_value(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

inline bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

}  // namespace

// Recursive descent over the bytes from begin_ to end_, with p_ as the only cursor. Each parsing
// method returns true with p_ just past what it read, or records a code and position and returns
// false, which its callers pass straight up. The first failure is thus the one that error()
// describes. A reader serves one document: after a failure the cursor and the shared stacks are
// left as they were. It keeps pointers into the text, so the text must outlive it.
class JsonReader {
 public:
  explicit JsonReader(std::string_view text) noexcept
      : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()) {}

  // On failure out may hold a partly read value, such as the start of an unfinished string, so
  // callers must discard it. Text holding only whitespace fails inside value() with EofValue,
  // while anything but whitespace after the first value is refused here.
  bool read_document(JsonValue& out) {
    if (!value(out, 0)) return false;
    skip_ws();
    if (p_ != end_) return fail_at(p_, Code::TrailingCharacters);
    return true;
  }

  Code code() const noexcept { return code_; }

  JsonError error() const {
    JsonError e;
    e.message = message_of(code_);
    // Line feeds among the first pos_ bytes give the line; the column counts
    // bytes after the last of them.
    uint64_t line = 1;
    const char* last_lf = nullptr;
    for (const char* q = begin_; q < begin_ + pos_; ++q) {
      const void* hit = std::memchr(q, '\n', static_cast<std::size_t>(begin_ + pos_ - q));
      if (!hit) break;
      last_lf = static_cast<const char*>(hit);
      ++line;
      q = last_lf;
    }
    e.line = line;
    e.column = last_lf ? static_cast<uint64_t>(begin_ + pos_ - last_lf - 1) : static_cast<uint64_t>(pos_);
    return e;
  }

 private:
  // The error found at the byte *q: positioned just past it.
  bool fail_at(const char* q, Code c) noexcept {
    code_ = c;
    pos_ = static_cast<std::size_t>(q - begin_) + 1;
    return false;
  }
  // Positioned at byte offset `after` (already past the offending text).
  bool fail_after(const char* after, Code c) noexcept {
    code_ = c;
    pos_ = static_cast<std::size_t>(after - begin_);
    return false;
  }
  // End of input is reported at the text's full length, with no extra byte counted, since there is
  // no offending byte to step past.
  bool fail_eof(Code c) noexcept { return fail_after(end_, c); }

  void skip_ws() noexcept {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }

  // depth is the number of containers already open around this value, 0 for the document itself.
  // Only array and object use it. out must stay at a fixed address during the call, which is why
  // element() and member_value() read containers into a local.
  bool value(JsonValue& out, unsigned depth) {
    skip_ws();
    if (p_ == end_) return fail_eof(Code::EofValue);
    switch (*p_) {
      case 'n': if (!literal("null")) return false; out.v_.emplace<0>(); return true;
      case 't': if (!literal("true")) return false; out.v_.emplace<1>(true); return true;
      case 'f': if (!literal("false")) return false; out.v_.emplace<1>(false); return true;
      case '"': ++p_; return string(out.v_.emplace<5>());
      case '[': return array(out, depth);
      case '{': return object(out, depth);
      case '-': case '0': case '1': case '2': case '3': case '4':
      case '5': case '6': case '7': case '8': case '9':
        return number(out);
      default: return fail_at(p_, Code::ExpectedValue);
    }
  }

  // p_ moves only when the whole word matches. "nul" ends as EofValue, while "nulx" is
  // ExpectedIdent at the x. What follows the word is left to the caller, so "nullx" fails later as
  // a trailing character.
  bool literal(const char* word) noexcept {
    // The first letter has already been matched by the caller's switch.
    const char* q = p_ + 1;
    for (const char* w = word + 1; *w; ++w, ++q) {
      if (q == end_) return fail_eof(Code::EofValue);
      if (*q != *w) return fail_at(q, Code::ExpectedIdent);
    }
    p_ = q;
    return true;
  }

  // Checks the JSON grammar by hand while collecting what the conversion needs, then picks the
  // kind: UInt or Int when there is no fraction or exponent and the value fits, Float otherwise.
  // So 1 is UInt, but 1.0 and 1e0 are Float.
  bool number(JsonValue& out) {
    const char* start = p_;
    bool negative = false;
    if (*p_ == '-') {
      negative = true;
      if (++p_ == end_) return fail_eof(Code::EofValue);
    }
    const char* int_begin = p_;
    uint64_t mantissa = 0;
    bool fits = true;
    if (*p_ == '0') {
      ++p_;
      // A leading zero must stand alone: 01 is refused at the 1, while 0, 0.5 and 0e3 go on.
      if (p_ != end_ && is_digit(*p_)) return fail_at(p_, Code::InvalidNumber);
    } else if (is_digit(*p_)) {
      while (p_ != end_ && is_digit(*p_)) {
        const uint64_t d = static_cast<uint64_t>(*p_ - '0');
        // Tests before multiplying, so the check itself cannot overflow. With 1844674407370955161
        // read so far, a next digit 5 still fits and 6 does not. Once fits is false the mantissa
        // wraps and is no longer used; the digits are converted again from the text as a double.
        if (mantissa > (std::numeric_limits<uint64_t>::max() - d) / 10) fits = false;
        mantissa = mantissa * 10 + d;
        ++p_;
      }
    } else {
      return fail_at(p_, Code::InvalidNumber);
    }
    const char* int_end = p_;
    const char* frac_begin = p_;
    const char* frac_end = p_;
    bool integral = true;
    if (p_ != end_ && *p_ == '.') {
      integral = false;
      if (++p_ == end_) return fail_eof(Code::EofValue);
      if (!is_digit(*p_)) return fail_at(p_, Code::InvalidNumber);
      frac_begin = p_;
      while (p_ != end_ && is_digit(*p_)) ++p_;
      frac_end = p_;
    }
    int64_t exponent = 0;
    if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
      integral = false;
      if (++p_ == end_) return fail_eof(Code::EofValue);
      bool exp_negative = false;
      if (*p_ == '+' || *p_ == '-') {
        exp_negative = *p_ == '-';
        if (++p_ == end_) return fail_eof(Code::EofValue);
      }
      if (!is_digit(*p_)) return fail_at(p_, Code::InvalidNumber);
      while (p_ != end_ && is_digit(*p_)) {
        // Stops adding digits once the exponent is huge, so a very long one cannot overflow
        // int64_t. The remaining digits are still consumed as part of the number.
        if (exponent < 1'000'000'000'000) exponent = exponent * 10 + (*p_ - '0');
        ++p_;
      }
      if (exp_negative) exponent = -exponent;
    }

    if (integral && fits) {
      if (!negative) {
        out.v_.emplace<2>(mantissa);
        return true;
      }
      constexpr uint64_t kMinMagnitude = uint64_t{1} << 63;
      if (mantissa != 0 && mantissa <= kMinMagnitude) {
        // The magnitude 2^63 has no positive int64_t, so it is mapped directly to the minimum
        // instead of being cast and negated.
        out.v_.emplace<3>(mantissa == kMinMagnitude ? std::numeric_limits<int64_t>::min()
                                                     : -static_cast<int64_t>(mantissa));
        return true;
      }
      // -0 and integers below the signed range are floats.
    }

    double d = 0.0;
    // Starts at the sign, so the converter sees the same bytes the grammar check accepted, and -0
    // keeps its sign.
    auto res = std::from_chars(start, p_, d);
    if (res.ec == std::errc::result_out_of_range) {
      // Overflow or underflow: decide by the decimal exponent of the first
      // significant digit (a zero mantissa never lands here).
      int64_t e10 = 0;
      bool found = false;
      for (const char* q = int_begin; q < int_end; ++q) {
        if (*q != '0') {
          e10 = (int_end - q) - 1;
          found = true;
          break;
        }
      }
      if (!found) {
        for (const char* q = frac_begin; q < frac_end; ++q) {
          if (*q != '0') {
            e10 = -(q - frac_begin) - 1;
            found = true;
            break;
          }
        }
      }
      // e10 is the power of ten of the first non-zero digit before the exponent is applied. For
      // 1e400 the sum is 0 + 400, an overflow and an error. For 0.001e-400 it is -3 - 400, an
      // underflow that becomes a zero with the number's sign.
      if (found && e10 + exponent >= 0) return fail_after(p_, Code::NumberOutOfRange);
      d = negative ? -0.0 : 0.0;
    } else if (res.ec != std::errc() || res.ptr != p_) {
      // The grammar was checked above; the converter must take it whole.
      return fail_after(p_, Code::InvalidNumber);
    }
    out.v_.emplace<4>(d);
    return true;
  }

  // Reads the rest of a string whose opening quote has been consumed.
  bool string(std::string& out) {
    // run marks the first byte not yet copied to out. Plain stretches are appended in one piece
    // when an escape or the closing quote is met, so every escape must set run again after it.
    // Bytes from 0x80 up are copied unchanged, without a UTF-8 check.
    const char* run = p_;
    for (;;) {
      while (end_ - p_ >= 8) {
        uint64_t w;
        std::memcpy(&w, p_, 8);
        // The word test only says that a stop is among these eight bytes; the byte loop below
        // finds it and also handles the last seven bytes or fewer.
        if (word_has_stop(w)) break;
        p_ += 8;
      }
      while (p_ != end_ && !kStringStop.v[static_cast<unsigned char>(*p_)]) ++p_;
      if (p_ == end_) return fail_eof(Code::EofString);
      const char c = *p_;
      if (c == '"') {
        out.append(run, static_cast<std::size_t>(p_ - run));
        ++p_;
        return true;
      }
      if (c != '\\') return fail_at(p_, Code::ControlCharacter);
      out.append(run, static_cast<std::size_t>(p_ - run));
      if (++p_ == end_) return fail_eof(Code::EofString);
      switch (*p_) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '/': out.push_back('/'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
          ++p_;
          if (!unicode_escape(out)) return false;
          run = p_;
          // hex4 has already moved p_ past the digits, so this must skip the ++p_ below, or the
          // next character would be lost.
          continue;
        }
        default: return fail_at(p_, Code::InvalidEscape);
      }
      ++p_;
      run = p_;
    }
  }

  // Four hex digits at p_; on success p_ is past them.
  bool hex4(uint32_t& cp) noexcept {
    if (end_ - p_ < 4) return fail_eof(Code::EofString);
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      const int h = hex_value(p_[i]);
      // A bad digit is reported after all four positions, not at the digit itself.
      if (h < 0) return fail_after(p_ + 4, Code::InvalidEscape);
      v = (v << 4) | static_cast<uint32_t>(h);
    }
    p_ += 4;
    cp = v;
    return true;
  }

  // After "\u": one escape, or a surrogate pair written as two.
  bool unicode_escape(std::string& out) {
    uint32_t cp = 0;
    if (!hex4(cp)) return false;
    if (cp >= 0xDC00 && cp <= 0xDFFF) return fail_after(p_, Code::LoneLeadingSurrogate);
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      if (p_ == end_) return fail_eof(Code::EofString);
      if (*p_ != '\\') return fail_at(p_, Code::UnexpectedEndOfHexEscape);
      if (++p_ == end_) return fail_eof(Code::EofString);
      if (*p_ != 'u') return fail_at(p_, Code::UnexpectedEndOfHexEscape);
      ++p_;
      uint32_t low = 0;
      if (!hex4(low)) return false;
      if (low < 0xDC00 || low > 0xDFFF) return fail_after(p_, Code::LoneLeadingSurrogate);
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
    }
    append_utf8(out, static_cast<char32_t>(cp));
    return true;
  }

  // Opens one nesting level at the bracket or brace at p_.
  bool open_level(unsigned depth) noexcept {
    // The outermost container arrives with depth 0, so 127 levels open and the next one, at depth
    // 127, is refused at its bracket.
    if (depth + 1 >= kJsonMaxDepth) return fail_at(p_, Code::RecursionLimit);
    ++p_;
    return true;
  }

  // Elements and members are gathered on stacks shared by all levels, so
  // each container is allocated once, at its final size. A scalar is read
  // straight into its stack slot; a nested container grows the stacks, so it
  // is read aside and moved in.
  bool element(std::vector<JsonValue>& stack, unsigned depth) {
    skip_ws();
    if (p_ != end_ && (*p_ == '[' || *p_ == '{')) {
      JsonValue nested;
      if (!value(nested, depth)) return false;
      stack.push_back(std::move(nested));
      return true;
    }
    // The reference into the stack stays valid because a scalar never pushes onto it; containers
    // were handled above.
    return value(stack.emplace_back(), depth);
  }

  bool member_value(unsigned depth) {
    skip_ws();
    if (p_ != end_ && (*p_ == '[' || *p_ == '{')) {
      // An index rather than a reference: reading a nested object can reallocate members_. By the
      // time it returns, it has removed its own members, so the slot still belongs to this key.
      const std::size_t slot = members_.size() - 1;
      JsonValue nested;
      if (!value(nested, depth)) return false;
      members_[slot].second = std::move(nested);
      return true;
    }
    return value(members_.back().second, depth);
  }

  bool array(JsonValue& out, unsigned depth) {
    if (!open_level(depth)) return false;
    // Items from base up belong to this array, and those below to enclosing ones. In [1,[2],3] the
    // inner array starts at base 1, takes the 2 off the stack, and its finished value is then
    // pushed beside the 1. An index is kept because the stack may be reallocated meanwhile.
    const std::size_t base = items_.size();
    skip_ws();
    if (p_ == end_) return fail_eof(Code::EofList);
    if (*p_ != ']') {
      for (;;) {
        if (!element(items_, depth + 1)) return false;
        skip_ws();
        if (p_ == end_) return fail_eof(Code::EofList);
        if (*p_ == ']') break;
        if (*p_ != ',') return fail_at(p_, Code::ExpectedListCommaOrEnd);
        ++p_;
        skip_ws();
        // After a comma an element is due, so "[1," reports EofValue where "[1" reports EofList.
        if (p_ == end_) return fail_eof(Code::EofValue);
        if (*p_ == ']') return fail_at(p_, Code::TrailingComma);
      }
    }
    ++p_;
    const auto first = items_.begin() + static_cast<std::ptrdiff_t>(base);
    out.v_.emplace<6>(std::make_move_iterator(first), std::make_move_iterator(items_.end()));
    items_.erase(first, items_.end());
    return true;
  }

  bool object(JsonValue& out, unsigned depth) {
    if (!open_level(depth)) return false;
    const std::size_t base = members_.size();
    skip_ws();
    if (p_ == end_) return fail_eof(Code::EofObject);
    if (*p_ != '}') {
      for (;;) {
        // Reached with p_ on a non-space byte, both on the first pass and after a comma, so the
        // end of input has been ruled out.
        if (*p_ != '"') return fail_at(p_, Code::KeyMustBeString);
        ++p_;
        if (!string(members_.emplace_back().first)) return false;
        skip_ws();
        if (p_ == end_) return fail_eof(Code::EofObject);
        if (*p_ != ':') return fail_at(p_, Code::ExpectedColon);
        ++p_;
        if (!member_value(depth + 1)) return false;
        skip_ws();
        if (p_ == end_) return fail_eof(Code::EofObject);
        if (*p_ == '}') break;
        if (*p_ != ',') return fail_at(p_, Code::ExpectedObjectCommaOrEnd);
        ++p_;
        skip_ws();
        if (p_ == end_) return fail_eof(Code::EofValue);
        if (*p_ == '}') return fail_at(p_, Code::TrailingComma);
      }
    }
    ++p_;
    const auto first = members_.begin() + static_cast<std::ptrdiff_t>(base);
    // Moves this object's members out and trims the stack before sorting. Duplicate keys are
    // accepted while reading; from_unsorted keeps the last, so {"a":1,"a":2} ends up with a = 2.
    std::vector<JsonMember> members(std::make_move_iterator(first), std::make_move_iterator(members_.end()));
    members_.erase(first, members_.end());
    out.v_.emplace<7>(JsonObject::from_unsorted(std::move(members)));
    return true;
  }

  const char* begin_;
  const char* p_;
  const char* end_;
  Code code_ = Code::None;
  std::size_t pos_ = 0;
  std::vector<JsonValue> items_;
  std::vector<JsonMember> members_;
};

std::variant<JsonValue, JsonError> JsonValue::parse_strict(std::string_view text) {
  JsonReader reader(text);
  JsonValue v;
  if (!reader.read_document(v)) return reader.error();
  return v;
}

// The reader may have filled part of v before failing, so a fresh null is returned instead of v.
JsonValue JsonValue::parse_lenient(std::string_view text) {
  JsonReader reader(text);
  JsonValue v;
  if (!reader.read_document(v)) return JsonValue();
  return v;
}

}  // namespace kernel
