// The strict JSON reader: one pass over the text, errors as a code and a byte
// position, made into a JsonError (message, line, column) only when reading
// fails.
// One scanner serves two builders: the value builder (parse_strict) and the
// compact text builder (compact_strict), which writes the compact text as the
// text is read, without making a value; both see the same refusals.
#include <algorithm>
#include <charconv>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>
#include <system_error>

#include "json/json.hpp"
#include "json/json_text.hpp"
#include "json/member_order.hpp"
#include "text/utf8.hpp"

namespace kernel {

namespace {

using Code = JsonErrorCode;

inline int hex_value(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

inline bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

}  // namespace

// The scanner. Handler receives, in text order:
//   null() boolean(b) uint(n, token) sint(n, token) number(d)
//   decimal(start, int_begin, int_end, frac_end) -> bool
//                                  offered "[-]int.frac" before it is
//                                  converted; true when taken as written
//   string_raw(p, n)               a string without escapes, its bytes as given
//   string_begin() -> std::string& / string_end()   a string with escapes,
//                                  decoded into the buffer handed out
//   key_raw(p, n) / key_begin() / key_end()        the same for member keys
//   array_begin() array_next() array_end()         array_next at each comma
//   object_begin() object_next() object_end()
template <class Handler>
class Scanner {
 public:
  Scanner(std::string_view text, Handler& h) noexcept
      : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()), h_(h) {}

  bool read_document() {
    if (!value(0)) return false;
    skip_ws();
    if (p_ != end_) return fail_at(p_, Code::TrailingCharacters);
    return true;
  }

  // Made only once reading has failed.
  JsonError error() const {
    return JsonError(code_, std::string_view(begin_, static_cast<std::size_t>(end_ - begin_)), pos_);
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
  bool fail_eof(Code c) noexcept { return fail_after(end_, c); }

  void skip_ws() noexcept {
    // Every white space byte is at most ' '; most bytes met here are not.
    while (p_ != end_ && static_cast<unsigned char>(*p_) <= ' ' &&
           (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t'))
      ++p_;
  }

  bool value(unsigned depth) {
    skip_ws();
    if (p_ == end_) return fail_eof(Code::EofValue);
    switch (*p_) {
      case 'n':
        if (!literal("null")) return false;
        h_.null();
        return true;
      case 't':
        if (!literal("true")) return false;
        h_.boolean(true);
        return true;
      case 'f':
        if (!literal("false")) return false;
        h_.boolean(false);
        return true;
      case '"':
        ++p_;
        return string_token<false>();
      case '[':
        return array(depth);
      case '{':
        return object(depth);
      case '-':
      case '0':
      case '1':
      case '2':
      case '3':
      case '4':
      case '5':
      case '6':
      case '7':
      case '8':
      case '9':
        return number();
      default:
        return fail_at(p_, Code::ExpectedValue);
    }
  }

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

  // Eight digit bytes at p (at least eight bytes readable).
  static bool eight_digits(const char* p) noexcept {
    uint64_t w;
    std::memcpy(&w, p, 8);
    constexpr uint64_t highs = 0xF0F0F0F0F0F0F0F0ull;
    constexpr uint64_t zeros = 0x3030303030303030ull;
    return (w & highs) == zeros && ((w + 0x0606060606060606ull) & highs) == zeros;
  }

  // The end of the run of digits from q.
  const char* digits_end(const char* q) const noexcept {
    while (end_ - q >= 8 && eight_digits(q)) q += 8;
    while (q != end_ && is_digit(*q)) ++q;
    return q;
  }

  bool number() {
    // Read through a local pointer, kept in a register; p_ is set once the
    // grammar has been checked.
    const char* const start = p_;
    const char* q = p_;
    bool negative = false;
    if (*q == '-') {
      negative = true;
      if (++q == end_) return fail_eof(Code::EofValue);
    }
    const char* const int_begin = q;
    uint64_t mantissa = 0;
    bool fits = true;
    if (*q == '0') {
      ++q;
      if (q != end_ && is_digit(*q)) return fail_at(q, Code::InvalidNumber);
    } else if (is_digit(*q)) {
      q = digits_end(q);
      const std::size_t n = static_cast<std::size_t>(q - int_begin);
      if (n <= 19) {
        // Nineteen digits always fit.
        for (const char* d = int_begin; d != q; ++d) mantissa = mantissa * 10 + static_cast<uint64_t>(*d - '0');
      } else if (n == 20) {
        for (const char* d = int_begin; d != q && fits; ++d) {
          fits = !__builtin_mul_overflow(mantissa, 10, &mantissa) &&
                 !__builtin_add_overflow(mantissa, static_cast<uint64_t>(*d - '0'), &mantissa);
        }
      } else {
        fits = false;
      }
    } else {
      return fail_at(q, Code::InvalidNumber);
    }
    const char* const int_end = q;
    const char* frac_begin = q;
    const char* frac_end = q;
    bool integral = true;
    if (q != end_ && *q == '.') {
      integral = false;
      if (++q == end_) return fail_eof(Code::EofValue);
      if (!is_digit(*q)) return fail_at(q, Code::InvalidNumber);
      frac_begin = q;
      q = digits_end(q);
      frac_end = q;
    }
    int64_t exponent = 0;
    const bool has_exponent = q != end_ && (*q == 'e' || *q == 'E');
    if (has_exponent) {
      integral = false;
      if (++q == end_) return fail_eof(Code::EofValue);
      bool exp_negative = false;
      if (*q == '+' || *q == '-') {
        exp_negative = *q == '-';
        if (++q == end_) return fail_eof(Code::EofValue);
      }
      if (!is_digit(*q)) return fail_at(q, Code::InvalidNumber);
      while (q != end_ && is_digit(*q)) {
        if (exponent < 1'000'000'000'000) exponent = exponent * 10 + (*q - '0');
        ++q;
      }
      if (exp_negative) exponent = -exponent;
    }
    p_ = q;

    if (integral && fits) {
      if (!negative) {
        h_.uint(mantissa, std::string_view(start, static_cast<std::size_t>(p_ - start)));
        return true;
      }
      constexpr uint64_t kMinMagnitude = uint64_t{1} << 63;
      if (mantissa != 0 && mantissa <= kMinMagnitude) {
        h_.sint(mantissa == kMinMagnitude ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(mantissa),
                std::string_view(start, static_cast<std::size_t>(p_ - start)));
        return true;
      }
      // -0 and integers below the signed range are floats.
    }

    // A short decimal without exponent the handler may take as written.
    if (!integral && !has_exponent && h_.decimal(start, int_begin, int_end, frac_end)) return true;

    double d = 0.0;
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
      if (found && e10 + exponent >= 0) return fail_after(p_, Code::NumberOutOfRange);
      d = negative ? -0.0 : 0.0;
    } else if (res.ec != std::errc() || res.ptr != p_) {
      // The grammar was checked above; the converter must take it whole.
      return fail_after(p_, Code::InvalidNumber);
    }
    h_.number(d);
    return true;
  }

  // After the opening quote. A string without escapes goes to the handler as
  // the bytes between the quotes; one with escapes is decoded into the
  // handler's buffer.
  template <bool Key>
  bool string_token() {
    const char* run = p_;
    p_ = json_text::find_stop(p_, end_);
    if (p_ == end_) return fail_eof(Code::EofString);
    if (*p_ == '"') {
      const std::size_t n = static_cast<std::size_t>(p_ - run);
      ++p_;
      if constexpr (Key)
        h_.key_raw(run, n);
      else
        h_.string_raw(run, n);
      return true;
    }
    if (*p_ != '\\') return fail_at(p_, Code::ControlCharacter);
    std::string& buf = Key ? h_.key_begin() : h_.string_begin();
    buf.append(run, static_cast<std::size_t>(p_ - run));
    if (!string(buf)) return false;
    if constexpr (Key)
      h_.key_end();
    else
      h_.string_end();
    return true;
  }

  // Reads the rest of a string whose opening quote has been consumed.
  bool string(std::string& out) {
    const char* run = p_;
    for (;;) {
      p_ = json_text::find_stop(p_, end_);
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
        case '"':
          out.push_back('"');
          break;
        case '\\':
          out.push_back('\\');
          break;
        case '/':
          out.push_back('/');
          break;
        case 'b':
          out.push_back('\b');
          break;
        case 'f':
          out.push_back('\f');
          break;
        case 'n':
          out.push_back('\n');
          break;
        case 'r':
          out.push_back('\r');
          break;
        case 't':
          out.push_back('\t');
          break;
        case 'u': {
          ++p_;
          if (!unicode_escape(out)) return false;
          run = p_;
          continue;
        }
        default:
          return fail_at(p_, Code::InvalidEscape);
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
    if (depth + 1 >= kJsonMaxDepth) return fail_at(p_, Code::RecursionLimit);
    ++p_;
    return true;
  }

  bool array(unsigned depth) {
    if (!open_level(depth)) return false;
    h_.array_begin();
    skip_ws();
    if (p_ == end_) return fail_eof(Code::EofList);
    if (*p_ != ']') {
      for (;;) {
        if (!value(depth + 1)) return false;
        skip_ws();
        if (p_ == end_) return fail_eof(Code::EofList);
        if (*p_ == ']') break;
        if (*p_ != ',') return fail_at(p_, Code::ExpectedListCommaOrEnd);
        ++p_;
        skip_ws();
        if (p_ == end_) return fail_eof(Code::EofValue);
        if (*p_ == ']') return fail_at(p_, Code::TrailingComma);
        h_.array_next();
      }
    }
    ++p_;
    h_.array_end();
    return true;
  }

  bool object(unsigned depth) {
    if (!open_level(depth)) return false;
    h_.object_begin();
    skip_ws();
    if (p_ == end_) return fail_eof(Code::EofObject);
    if (*p_ != '}') {
      for (;;) {
        if (*p_ != '"') return fail_at(p_, Code::KeyMustBeString);
        ++p_;
        if (!string_token<true>()) return false;
        skip_ws();
        if (p_ == end_) return fail_eof(Code::EofObject);
        if (*p_ != ':') return fail_at(p_, Code::ExpectedColon);
        ++p_;
        if (!value(depth + 1)) return false;
        skip_ws();
        if (p_ == end_) return fail_eof(Code::EofObject);
        if (*p_ == '}') break;
        if (*p_ != ',') return fail_at(p_, Code::ExpectedObjectCommaOrEnd);
        ++p_;
        skip_ws();
        if (p_ == end_) return fail_eof(Code::EofValue);
        if (*p_ == '}') return fail_at(p_, Code::TrailingComma);
        h_.object_next();
      }
    }
    ++p_;
    h_.object_end();
    return true;
  }

  const char* begin_;
  const char* p_;
  const char* end_;
  Handler& h_;
  Code code_{};
  std::size_t pos_ = 0;
};

// Builds the value: elements and members are gathered on stacks shared by all
// levels, so each container is allocated once, at its final size.
class JsonReader {
 public:
  JsonValue root;

  void null() { slot(); }
  void boolean(bool b) { slot().v_.emplace<bool>(b); }
  void uint(uint64_t n, std::string_view) { slot().v_.emplace<uint64_t>(n); }
  void sint(int64_t n, std::string_view) { slot().v_.emplace<int64_t>(n); }
  void number(double d) { slot().v_.emplace<double>(d); }
  static bool decimal(const char*, const char*, const char*, const char*) noexcept { return false; }
  void string_raw(const char* p, std::size_t n) { slot().v_.emplace<std::string>(p, n); }
  std::string& string_begin() { return slot().v_.emplace<std::string>(); }
  void string_end() {}
  void key_raw(const char* p, std::size_t n) { members_.emplace_back().first.assign(p, n); }
  std::string& key_begin() { return members_.emplace_back().first; }
  void key_end() {}
  void array_begin() noexcept { frames_[depth_++] = Frame{false, items_.size()}; }
  void array_next() noexcept {}
  void array_end() {
    const Frame f = frames_[--depth_];
    const auto first = items_.begin() + static_cast<std::ptrdiff_t>(f.base);
    JsonArray a(std::make_move_iterator(first), std::make_move_iterator(items_.end()));
    items_.erase(first, items_.end());
    // The parent's slot only now: taking it may grow the stack.
    slot().v_.emplace<JsonArray>(std::move(a));
  }
  void object_begin() noexcept { frames_[depth_++] = Frame{true, members_.size()}; }
  void object_next() noexcept {}
  // The members are moved once, from the stack into the object, in key
  // order: when they arrived out of order, their keys and places are sorted
  // instead of the members themselves.
  void object_end() {
    const Frame f = frames_[--depth_];
    const std::size_t n = members_.size() - f.base;
    JsonMember* ms = members_.data() + f.base;
    const auto key = [ms](std::size_t i) -> std::string_view { return ms[i].first; };
    JsonObject o;
    if (member_order::in_order(n, key)) {
      o.members_.assign(std::make_move_iterator(ms), std::make_move_iterator(ms + n));
    } else {
      order_.clear();
      for (std::size_t i = 0; i < n; ++i) order_.push_back({ms[i].first, static_cast<uint32_t>(i)});
      member_order::keep_in_order(order_);
      o.members_.reserve(order_.size());
      for (const auto& m : order_) o.members_.push_back(std::move(ms[m.place]));
    }
    members_.erase(members_.begin() + static_cast<std::ptrdiff_t>(f.base), members_.end());
    slot().v_.emplace<JsonObject>(std::move(o));
  }

 private:
  struct Frame {
    bool object;
    std::size_t base;
  };
  // Where the next value goes: the document, a new element of the open array,
  // or the value of the open object's last member.
  JsonValue& slot() {
    if (depth_ == 0) return root;
    if (!frames_[depth_ - 1].object) return items_.emplace_back();
    return members_.back().second;
  }

  std::vector<JsonValue> items_;
  std::vector<JsonMember> members_;
  std::vector<member_order::Keyed> order_;
  Frame frames_[kJsonMaxDepth];
  unsigned depth_ = 0;
};

namespace {

// Writes the compact text as the text is read. Arrays are written as they
// come; an object's members are written as they come too, each key also kept
// decoded, and when the object closes with its keys out of order (or
// repeated) its members are put in order in place, the last of equal keys
// kept.
struct CompactMember {
  uint32_t key;  // offset in the keys, from the object's first key
  uint32_t key_size;
  std::size_t start;  // offset in the text written of the member's key
};

// The builder's working buffers, kept by each thread from one text to the
// next (small texts then allocate only their result); a buffer grown past
// kKeep by a large text is given back afterwards.
struct CompactScratch {
  static constexpr std::size_t kKeep = 64 * 1024;
  std::string string;
  std::string keys;
  std::string body;
  std::vector<CompactMember> members;
  std::vector<member_order::Keyed> order;

  void start() noexcept {
    keys.clear();
    members.clear();
  }
  void trim() noexcept {
    if (string.capacity() > kKeep) std::string().swap(string);
    if (keys.capacity() > kKeep) std::string().swap(keys);
    if (body.capacity() > kKeep) std::string().swap(body);
    if (members.capacity() * sizeof(CompactMember) > kKeep) std::vector<CompactMember>().swap(members);
    if (order.capacity() * sizeof(member_order::Keyed) > kKeep) std::vector<member_order::Keyed>().swap(order);
  }
};

class CompactBuilder {
 public:
  CompactBuilder(std::size_t text_size, CompactScratch& s)
      : scratch_(s.string), keys_(s.keys), body_(s.body), members_(s.members), order_(s.order) {
    s.start();
    out.reserve(text_size + 16);
  }

  json_text::TextSink out;

  void null() { out.put("null", 4); }
  void boolean(bool b) { b ? out.put("true", 4) : out.put("false", 5); }
  // An integer that fits is written exactly as it was read.
  void uint(uint64_t, std::string_view token) { out.put(token); }
  void sint(int64_t, std::string_view token) { out.put(token); }
  void number(double d) { json_text::write_float(d, out); }
  // A decimal "[-]int.frac" of at most 15 significant digits, its first one at
  // most 5 places after the point: the double nearest to it has these digits
  // as its shortest round-trip form (15 digits always read back), and
  // write_float writes it in fixed form, as given less the fraction's
  // trailing zeros (one digit kept).
  bool decimal(const char* start, const char* int_begin, const char* int_end, const char* frac_end) {
    const std::size_t int_len = static_cast<std::size_t>(int_end - int_begin);
    if (int_len > 15) return false;
    const char* frac_begin = int_end + 1;
    const char* last = frac_end;
    while (last > frac_begin + 1 && last[-1] == '0') --last;
    std::size_t significant;
    if (*int_begin != '0') {
      significant = int_len + static_cast<std::size_t>(last - frac_begin);
    } else {
      const char* first = frac_begin;
      while (first < last && *first == '0') ++first;
      if (first - frac_begin > 4 && first != last) return false;
      significant = static_cast<std::size_t>(last - first);
    }
    if (significant > 15) return false;
    out.put(start, static_cast<std::size_t>(last - start));
    return true;
  }
  // Without escapes the bytes between the quotes are already the written form.
  void string_raw(const char* p, std::size_t n) {
    out.reserve(n + 2);
    out.put_unchecked('"');
    out.put_unchecked(p, n);
    out.put_unchecked('"');
  }
  std::string& string_begin() {
    scratch_.clear();
    return scratch_;
  }
  void string_end() { json_text::write_string(scratch_, out); }
  void key_raw(const char* p, std::size_t n) {
    add_key(std::string_view(p, n));
    out.reserve(n + 3);
    out.put_unchecked('"');
    out.put_unchecked(p, n);
    out.put_unchecked('"');
    out.put_unchecked(':');
  }
  std::string& key_begin() { return string_begin(); }
  void key_end() {
    add_key(scratch_);
    json_text::write_string(scratch_, out);
    out.put(':');
  }
  void array_begin() { out.put('['); }
  void array_next() { out.put(','); }
  void array_end() { out.put(']'); }
  void object_begin() {
    out.put('{');
    frames_[depth_++] = Frame{out.size(), members_.size(), keys_.size(), true};
  }
  void object_next() { out.put(','); }
  void object_end() {
    const Frame f = frames_[--depth_];
    if (!f.ordered) reorder(f);
    out.put('}');
    members_.resize(f.members_base);
    keys_.resize(f.keys_base);
  }

 private:
  using Member = CompactMember;
  struct Frame {
    std::size_t body;  // offset in out just past the brace
    std::size_t members_base;
    std::size_t keys_base;
    bool ordered;  // keys so far strictly ascending
  };

  std::string_view key_of(const Frame& f, const Member& m) const noexcept {
    return std::string_view(keys_.data() + f.keys_base + m.key, m.key_size);
  }

  void add_key(std::string_view key) {
    Frame& f = frames_[depth_ - 1];
    if (keys_.size() - f.keys_base + key.size() > UINT32_MAX) throw std::bad_alloc();
    const Member m{static_cast<uint32_t>(keys_.size() - f.keys_base), static_cast<uint32_t>(key.size()), out.size()};
    if (f.ordered && members_.size() > f.members_base && !member_order::key_less(key_of(f, members_.back()), key))
      f.ordered = false;
    keys_.append(key);
    members_.push_back(m);
  }

  // The object's members stand in out from f.body on, separated by commas:
  // they are written again in the order of their keys.
  void reorder(const Frame& f) {
    const std::size_t n = members_.size() - f.members_base;
    const Member* ms = members_.data() + f.members_base;
    order_.clear();
    for (std::size_t i = 0; i < n; ++i) order_.push_back({key_of(f, ms[i]), static_cast<uint32_t>(i)});
    member_order::keep_in_order(order_);
    body_.assign(out.data() + f.body, out.size() - f.body);
    out.truncate(f.body);
    bool first = true;
    for (const auto& kept : order_) {
      const uint32_t k = kept.place;
      const std::size_t from = ms[k].start - f.body;
      // A member ends at the comma before the next one, or at the end.
      const std::size_t to = k + 1 < n ? ms[k + 1].start - f.body - 1 : body_.size();
      if (!first) out.put(',');
      first = false;
      out.put(body_.data() + from, to - from);
    }
  }

  std::string& scratch_;
  std::string& keys_;
  std::string& body_;
  std::vector<Member>& members_;
  std::vector<member_order::Keyed>& order_;
  Frame frames_[kJsonMaxDepth];
  unsigned depth_ = 0;
};

}  // namespace

Outcome<JsonValue, JsonError> JsonValue::parse_strict(std::string_view text) {
  JsonReader reader;
  Scanner<JsonReader> scanner(text, reader);
  if (!scanner.read_document()) return scanner.error();
  return std::move(reader.root);
}

JsonValue JsonValue::parse_lenient(std::string_view text) {
  JsonReader reader;
  Scanner<JsonReader> scanner(text, reader);
  if (!scanner.read_document()) return JsonValue();
  return std::move(reader.root);
}

namespace {

// Writes the compact text of `text` into out; false when the text is refused
// (the scanner then holds the refusal).
bool compact_into(Scanner<CompactBuilder>& scanner, CompactBuilder& builder, std::string& out) {
  if (!scanner.read_document()) return false;
  out = builder.out.take();
  // A text much shorter than its room (escapes, white space) gives the room back.
  const std::size_t spare = out.capacity() - out.size();
  if (spare > 4096 && spare > out.size() / 8) out.shrink_to_fit();
  return true;
}

struct ScratchTrim {
  CompactScratch& s;
  ~ScratchTrim() { s.trim(); }
};

thread_local CompactScratch t_scratch;

}  // namespace

Outcome<std::string, JsonError> JsonValue::compact_strict(std::string_view text) {
  ScratchTrim trim{t_scratch};
  CompactBuilder builder(text.size(), t_scratch);
  Scanner<CompactBuilder> scanner(text, builder);
  std::string out;
  if (!compact_into(scanner, builder, out)) return scanner.error();
  return out;
}

std::string JsonValue::compact_lenient(std::string_view text) {
  ScratchTrim trim{t_scratch};
  CompactBuilder builder(text.size(), t_scratch);
  Scanner<CompactBuilder> scanner(text, builder);
  std::string out;
  if (!compact_into(scanner, builder, out)) return "null";
  return out;
}

}  // namespace kernel
