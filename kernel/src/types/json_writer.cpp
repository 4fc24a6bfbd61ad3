// The compact JSON writer: no white space, object keys in ascending byte
// order (the order JsonObject keeps), strings copied in runs between escapes.
#include <charconv>
#include <cmath>
#include <new>

#include "types/json.hpp"

namespace kernel {

namespace {

// For each byte: 0 when written unchanged, else the letter of its two-character
// escape, or 'u' for the \u00XX form.
constexpr auto kEscape = [] {
  struct Table { char v[256]; } t{};
  // The table starts zeroed, so bytes from 0x80 up stay 0 and UTF-8 passes through unchecked. This
  // loop must run before the named escapes, which overwrite five of its entries.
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

// run marks the first byte not yet copied. A byte that needs an escape flushes the pending run,
// appends the escape and restarts run just after it.
void write_string(std::string_view s, std::string& out) {
  out.push_back('"');
  const char* p = s.data();
  const char* end = p + s.size();
  const char* run = p;
  for (; p != end; ++p) {
    // Plain char may be signed, and without the cast a byte such as 0xC3 would index before the
    // table.
    const char e = kEscape.v[static_cast<unsigned char>(*p)];
    if (e == 0) continue;
    out.append(run, p);
    if (e == 'u') {
      static constexpr char kHex[] = "0123456789abcdef";
      const auto c = static_cast<unsigned char>(*p);
      const char esc[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
      out.append(esc, 6);
    } else {
      const char esc[2] = {'\\', e};
      out.append(esc, 2);
    }
    run = p + 1;
  }
  out.append(run, end);
  out.push_back('"');
}

// A finite result carries a point or an exponent, so it can't be read back as an integer: 3 gives
// 3.0 and 1e16 gives 1e+16.
void write_float(double d, std::string& out) {
  if (!std::isfinite(d)) {
    out.append("null");
    return;
  }
  // The sign goes out first and the rest works on the magnitude, so negative zero becomes -0.0.
  if (std::signbit(d)) out.push_back('-');
  d = std::fabs(d);
  if (d == 0.0) {
    out.append("0.0");
    return;
  }
  // Shortest round-trip digits in scientific form: d[.ddd]e(+|-)XX.
  char buf[32];
  // The longest form is 17 digits, a point and an exponent such as e-308, 23 characters, so both
  // buffers have room.
  const auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  char digits[20];
  int n = 0;
  const char* q = buf;
  for (; q != res.ptr && *q != 'e'; ++q) {
    if (*q != '.') digits[n++] = *q;
  }
  int exp = 0;
  // from_chars accepts a minus sign but not a plus, so a plus is stepped over.
  std::from_chars(q + 1 + (q[1] == '+'), res.ptr, exp);

  // Positional form. 0.0015 has digits 15 and exp -3, so two zeros follow the point; 1200 has
  // digits 12 and exp 3, so two zeros pad it before .0; 1234.5 splits its digits after exp + 1 =
  // 4.
  if (exp >= -5 && exp <= 15) {
    if (exp < 0) {
      out.append("0.");
      out.append(static_cast<std::size_t>(-exp - 1), '0');
      out.append(digits, static_cast<std::size_t>(n));
    } else if (n <= exp + 1) {
      out.append(digits, static_cast<std::size_t>(n));
      out.append(static_cast<std::size_t>(exp + 1 - n), '0');
      out.append(".0");
    } else {
      out.append(digits, static_cast<std::size_t>(exp + 1));
      out.push_back('.');
      out.append(digits + exp + 1, static_cast<std::size_t>(n - exp - 1));
    }
    return;
  }
  out.push_back(digits[0]);
  if (n > 1) {
    out.push_back('.');
    out.append(digits + 1, static_cast<std::size_t>(n - 1));
  }
  out.push_back('e');
  out.push_back(exp < 0 ? '-' : '+');
  char eb[8];
  // The exponent is rewritten without zero padding: to_chars gives 1.5e-07, and the output is
  // 1.5e-7.
  const auto er = std::to_chars(eb, eb + sizeof eb, exp < 0 ? -exp : exp);
  out.append(eb, er.ptr);
}

template <class Int>
void write_integer(Int n, std::string& out) {
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, n);
  out.append(buf, res.ptr);
}

// Recurses into arrays and objects, so stack use grows with the nesting depth.
void write_value(const JsonValue& v, std::string& out) {
  switch (v.kind()) {
    case JsonValue::Kind::Null: out.append("null"); return;
    case JsonValue::Kind::Bool: out.append(v.as_bool() ? "true" : "false"); return;
    case JsonValue::Kind::UInt: write_integer(v.as_uint(), out); return;
    case JsonValue::Kind::Int: write_integer(v.as_int(), out); return;
    case JsonValue::Kind::Float: write_float(v.as_float(), out); return;
    case JsonValue::Kind::String: write_string(v.as_string(), out); return;
    case JsonValue::Kind::Array: {
      out.push_back('[');
      bool first = true;
      for (const JsonValue& item : v.as_array()) {
        if (!first) out.push_back(',');
        first = false;
        write_value(item, out);
      }
      out.push_back(']');
      return;
    }
    case JsonValue::Kind::Object: {
      out.push_back('{');
      bool first = true;
      for (const auto& [key, item] : v.as_object()) {
        if (!first) out.push_back(',');
        first = false;
        write_string(key, out);
        out.push_back(':');
        write_value(item, out);
      }
      out.push_back('}');
      return;
    }
  }
}

}  // namespace

void JsonValue::write_compact_to(std::string& out) const {
  // out may already hold the caller's text; the mark lets a failed write drop its partial output
  // and keep that text.
  const std::size_t mark = out.size();
  try {
    write_value(*this, out);
  } catch (const std::bad_alloc&) {
    // Writing has one failure, running out of memory; its stated result is null.
    out.resize(mark);
    out.append("null");
  }
}

std::string JsonValue::write_compact() const {
  std::string out;
  write_compact_to(out);
  return out;
}

}  // namespace kernel
