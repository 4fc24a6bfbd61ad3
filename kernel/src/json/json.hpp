#pragma once
// JSON values, the strict and lenient readers and the compact writer.
//
// Objects keep one entry per key in ascending byte order of the keys (a sorted
// vector: lookups are binary searches, iteration is the written order).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/outcome.hpp"

namespace kernel {

// What the strict reader refused, and where.
enum class JsonErrorCode : uint8_t {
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

// The code's message ("EOF while parsing a list", ...). These messages are
// fixed texts of the interface: callers see them in the module's errors and
// match them word for word. kernel/tests/test_json.cpp holds every one,
// test_json_error.cpp the " at line L column C" form.
std::string_view json_error_message(JsonErrorCode code) noexcept;

// A refusal: its code and byte offset, and the message, line and column
// they give, worked out once when the refusal is made (never while reading).
struct JsonError {
  JsonErrorCode code;
  uint64_t offset;           // bytes of the text before the position reported
  std::string_view message;  // json_error_message(code)
  uint64_t line;             // 1 + line feeds before offset
  uint64_t column;           // bytes between the last of those line feeds and offset
  JsonError(JsonErrorCode code, std::string_view text, uint64_t offset);
  // "{message} at line {line} column {column}"
  std::string to_string() const;
};

class JsonValue;
class JsonReader;
using JsonArray = std::vector<JsonValue>;
using JsonMember = std::pair<std::string, JsonValue>;

// Members sorted by key, keys unique.
class JsonObject {
 public:
  JsonObject() = default;
  const JsonValue* find(std::string_view key) const noexcept;
  JsonValue* find(std::string_view key) noexcept;
  // Inserts or replaces (the later value wins).
  void set(std::string key, JsonValue value);
  using const_iterator = std::vector<JsonMember>::const_iterator;
  // Defined below JsonValue: the member type must be complete first.
  std::size_t size() const noexcept;
  bool empty() const noexcept;
  const_iterator begin() const noexcept;
  const_iterator end() const noexcept;
  // Takes members in any order, sorts them and keeps the last of equal keys.
  static JsonObject from_unsorted(std::vector<JsonMember> members);
  friend bool operator==(const JsonObject&, const JsonObject&);

 private:
  friend class JsonReader;  // builds members in order
  std::vector<JsonMember> members_;
};

class JsonValue {
 public:
  enum class Kind : uint8_t { Null, Bool, UInt, Int, Float, String, Array, Object };
  // Int holds negative values only; a non-negative integer is UInt.
  using Storage = std::variant<std::monostate, bool, uint64_t, int64_t, double, std::string, JsonArray, JsonObject>;

  // The alternative of each kind, in the order of Kind.
  template <Kind K>
  using Alt = std::variant_alternative_t<static_cast<std::size_t>(K), Storage>;

  JsonValue() noexcept = default;
  static JsonValue null() { return JsonValue(); }
  static JsonValue boolean(bool b) { return JsonValue(Storage(std::in_place_type<bool>, b)); }
  static JsonValue uint(uint64_t n) { return JsonValue(Storage(std::in_place_type<uint64_t>, n)); }
  static JsonValue sint(int64_t n) { return JsonValue(Storage(std::in_place_type<int64_t>, n)); }
  static JsonValue number(double d) { return JsonValue(Storage(std::in_place_type<double>, d)); }
  static JsonValue string(std::string s) { return JsonValue(Storage(std::in_place_type<std::string>, std::move(s))); }
  static JsonValue array(JsonArray a) { return JsonValue(Storage(std::in_place_type<JsonArray>, std::move(a))); }
  static JsonValue object(JsonObject o) { return JsonValue(Storage(std::in_place_type<JsonObject>, std::move(o))); }

  // The storage's alternatives stand in the order of Kind (checked below).
  Kind kind() const noexcept { return static_cast<Kind>(v_.index()); }
  bool is_null() const noexcept { return kind() == Kind::Null; }
  bool is_bool() const noexcept { return kind() == Kind::Bool; }
  bool is_number() const noexcept {
    auto k = kind();
    return k == Kind::UInt || k == Kind::Int || k == Kind::Float;
  }
  bool is_string() const noexcept { return kind() == Kind::String; }
  bool is_array() const noexcept { return kind() == Kind::Array; }
  bool is_object() const noexcept { return kind() == Kind::Object; }

  bool as_bool() const { return std::get<bool>(v_); }
  uint64_t as_uint() const { return std::get<uint64_t>(v_); }
  int64_t as_int() const { return std::get<int64_t>(v_); }
  double as_float() const { return std::get<double>(v_); }
  // Any number as a double (integers converted); 0.0 for a value that is not a number.
  double as_double() const noexcept;
  const std::string& as_string() const { return std::get<std::string>(v_); }
  const JsonArray& as_array() const { return std::get<JsonArray>(v_); }
  JsonArray& as_array() { return std::get<JsonArray>(v_); }
  const JsonObject& as_object() const { return std::get<JsonObject>(v_); }
  JsonObject& as_object() { return std::get<JsonObject>(v_); }

  // Member lookup; nullptr when this is not an object or has no such key.
  const JsonValue* get(std::string_view key) const noexcept;

  const Storage& storage() const noexcept { return v_; }
  friend bool operator==(const JsonValue& a, const JsonValue& b) { return a.v_ == b.v_; }

  // Strict reading: exactly one value, nesting limit 128, positioned errors.
  static Outcome<JsonValue, JsonError> parse_strict(std::string_view text);
  // Strict reading with every error replaced by null.
  static JsonValue parse_lenient(std::string_view text);
  // The compact text of a text, read as parse_strict reads it (the same
  // refusals) but written as it is read, without making the value:
  // compact_strict(t) is parse_strict(t) written with write_compact.
  static Outcome<std::string, JsonError> compact_strict(std::string_view text);
  // compact_strict with every refusal written as "null".
  static std::string compact_lenient(std::string_view text);
  // Compact writing, keys in ascending byte order; "null" if writing fails.
  std::string write_compact() const;
  void write_compact_to(std::string& out) const;

 private:
  friend class JsonReader;  // builds values in place
  explicit JsonValue(Storage s) : v_(std::move(s)) {}
  Storage v_;
};

static_assert(std::is_same_v<JsonValue::Alt<JsonValue::Kind::Null>, std::monostate> &&
              std::is_same_v<JsonValue::Alt<JsonValue::Kind::Bool>, bool> &&
              std::is_same_v<JsonValue::Alt<JsonValue::Kind::UInt>, uint64_t> &&
              std::is_same_v<JsonValue::Alt<JsonValue::Kind::Int>, int64_t> &&
              std::is_same_v<JsonValue::Alt<JsonValue::Kind::Float>, double> &&
              std::is_same_v<JsonValue::Alt<JsonValue::Kind::String>, std::string> &&
              std::is_same_v<JsonValue::Alt<JsonValue::Kind::Array>, JsonArray> &&
              std::is_same_v<JsonValue::Alt<JsonValue::Kind::Object>, JsonObject> &&
              std::variant_size_v<JsonValue::Storage> == 8);

inline std::size_t JsonObject::size() const noexcept { return members_.size(); }
inline bool JsonObject::empty() const noexcept { return members_.empty(); }
inline JsonObject::const_iterator JsonObject::begin() const noexcept { return members_.begin(); }
inline JsonObject::const_iterator JsonObject::end() const noexcept { return members_.end(); }

// Nesting limit: opening the 128th level fails.
inline constexpr unsigned kJsonMaxDepth = 128;

}  // namespace kernel
