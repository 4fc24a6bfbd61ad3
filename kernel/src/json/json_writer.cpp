// The compact JSON writer: no white space, object keys in ascending byte
// order (the order JsonObject keeps), strings copied in runs between escapes.
#include <charconv>
#include <cmath>
#include <new>

#include "json/json.hpp"
#include "json/json_text.hpp"

namespace kernel {

namespace json_text {

void write_float(double d, TextSink& out) {
  if (!std::isfinite(d)) {
    out.put("null", 4);
    return;
  }
  // The whole form is put together here, then written at once.
  char t[48];
  char* w = t;
  if (std::signbit(d)) *w++ = '-';
  d = std::fabs(d);
  // The sign is already in the buffer, so negative zero comes out as "-0.0".
  if (d == 0.0) {
    std::memcpy(w, "0.0", 3);
    out.put(t, static_cast<std::size_t>(w + 3 - t));
    return;
  }
  // Shortest round-trip digits in scientific form: d[.ddd]e(+|-)XX.
  char buf[32];
  // Splits the value into bare digits and a decimal exponent: 0.0015 becomes 1.5e-03, then digits
  // "15" with exp -3. A double needs at most 17 such digits, so `digits` has room.
  const auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  char digits[20];
  int n = 0;
  const char* q = buf;
  for (; q != res.ptr && *q != 'e'; ++q) {
    if (*q != '.') digits[n++] = *q;
  }
  int exp = 0;
  // from_chars takes a minus sign but not a plus, so a plus is stepped over.
  std::from_chars(q + 1 + (q[1] == '+'), res.ptr, exp);

  const auto copy = [&w](const char* p, int k) {
    std::memcpy(w, p, static_cast<std::size_t>(k));
    w += k;
  };
  const auto zeros = [&w](int k) {
    std::memset(w, '0', static_cast<std::size_t>(k));
    w += k;
  };
  if (exp >= -5 && exp <= 15) {
    if (exp < 0) {
      // With digits "15" and exp -3, two zeros follow the point: 0.0015.
      copy("0.", 2);
      zeros(-exp - 1);
      copy(digits, n);
    } else if (n <= exp + 1) {
      // No digit falls after the point: "12" with exp 3 is padded to 1200, and the added ".0"
      // keeps it written as a float, not an integer.
      copy(digits, n);
      zeros(exp + 1 - n);
      copy(".0", 2);
    } else {
      // The point falls inside the digits: "12345" with exp 3 gives 1234.5.
      copy(digits, exp + 1);
      *w++ = '.';
      copy(digits + exp + 1, n - exp - 1);
    }
  } else {
    *w++ = digits[0];
    // A single digit takes no point, as in 1e+16.
    if (n > 1) {
      *w++ = '.';
      copy(digits + 1, n - 1);
    }
    *w++ = 'e';
    *w++ = exp < 0 ? '-' : '+';
    // The exponent is written again from its absolute value, which drops the leading zero: 1.5e-07
    // ends as 1.5e-7.
    w = std::to_chars(w, t + sizeof t, exp < 0 ? -exp : exp).ptr;
  }
  out.put(t, static_cast<std::size_t>(w - t));
}

}  // namespace json_text

namespace {

using json_text::TextSink;

// Calls itself for each array item and object member, so stack use grows with the depth of
// nesting.
void write_value(const JsonValue& v, TextSink& out) {
  switch (v.kind()) {
    case JsonValue::Kind::Null:
      out.put("null", 4);
      return;
    case JsonValue::Kind::Bool:
      v.as_bool() ? out.put("true", 4) : out.put("false", 5);
      return;
    case JsonValue::Kind::UInt:
      json_text::write_integer(v.as_uint(), out);
      return;
    case JsonValue::Kind::Int:
      json_text::write_integer(v.as_int(), out);
      return;
    case JsonValue::Kind::Float:
      json_text::write_float(v.as_float(), out);
      return;
    case JsonValue::Kind::String:
      json_text::write_string(v.as_string(), out);
      return;
    case JsonValue::Kind::Array: {
      out.put('[');
      bool first = true;
      for (const JsonValue& item : v.as_array()) {
        if (!first) out.put(',');
        first = false;
        write_value(item, out);
      }
      out.put(']');
      return;
    }
    case JsonValue::Kind::Object: {
      out.put('{');
      bool first = true;
      for (const auto& [key, item] : v.as_object()) {
        if (!first) out.put(',');
        first = false;
        // Keys get the same quoting and escaping as string values.
        json_text::write_string(key, out);
        out.put(':');
        write_value(item, out);
      }
      out.put('}');
      return;
    }
  }
}

}  // namespace

// Appends to what `out` already holds. The length is noted before the string is moved into the
// sink, as `out` has no dependable content until take() hands it back.
void JsonValue::write_compact_to(std::string& out) const {
  const std::size_t mark = out.size();
  TextSink sink(std::move(out));
  try {
    write_value(*this, sink);
    out = sink.take();
  } catch (const std::bad_alloc&) {
    // Writing has one failure, running out of memory; its stated result is null.
    out = sink.take();
    // Cuts off whatever part of the value was written, keeping the caller's earlier text: "x="
    // ends as "x=null".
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
