#pragma once
// JSON values, the strict and lenient readers and the compact writer.
//
// Objects keep one entry per key in ascending byte order of the keys (a sorted
// vector: lookups are binary searches, iteration is the written order).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace kernel {

struct JsonError {
  std::string message;  // one of the reader's fixed messages
  uint64_t line = 0;
  uint64_t column = 0;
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

  JsonValue() noexcept = default;
  static JsonValue null() { return JsonValue(); }
  static JsonValue boolean(bool b) { return JsonValue(Storage(std::in_place_index<1>, b)); }
  static JsonValue uint(uint64_t n) { return JsonValue(Storage(std::in_place_index<2>, n)); }
  static JsonValue sint(int64_t n) { return JsonValue(Storage(std::in_place_index<3>, n)); }
  static JsonValue number(double d) { return JsonValue(Storage(std::in_place_index<4>, d)); }
  static JsonValue string(std::string s) { return JsonValue(Storage(std::in_place_index<5>, std::move(s))); }
  static JsonValue array(JsonArray a) { return JsonValue(Storage(std::in_place_index<6>, std::move(a))); }
  static JsonValue object(JsonObject o) { return JsonValue(Storage(std::in_place_index<7>, std::move(o))); }

  Kind kind() const noexcept { return static_cast<Kind>(v_.index()); }
  bool is_null() const noexcept { return kind() == Kind::Null; }
  bool is_bool() const noexcept { return kind() == Kind::Bool; }
  bool is_number() const noexcept { auto k = kind(); return k == Kind::UInt || k == Kind::Int || k == Kind::Float; }
  bool is_string() const noexcept { return kind() == Kind::String; }
  bool is_array() const noexcept { return kind() == Kind::Array; }
  bool is_object() const noexcept { return kind() == Kind::Object; }

  bool as_bool() const { return std::get<1>(v_); }
  uint64_t as_uint() const { return std::get<2>(v_); }
  int64_t as_int() const { return std::get<3>(v_); }
  double as_float() const { return std::get<4>(v_); }
  // Any number as a double (integers converted); 0.0 for a value that is not a number.
  double as_double() const noexcept;
  const std::string& as_string() const { return std::get<5>(v_); }
  const JsonArray& as_array() const { return std::get<6>(v_); }
  JsonArray& as_array() { return std::get<6>(v_); }
  const JsonObject& as_object() const { return std::get<7>(v_); }
  JsonObject& as_object() { return std::get<7>(v_); }

  // Member lookup; nullptr when this is not an object or has no such key.
  const JsonValue* get(std::string_view key) const noexcept;

  const Storage& storage() const noexcept { return v_; }
  friend bool operator==(const JsonValue& a, const JsonValue& b) { return a.v_ == b.v_; }

  // Strict reading: exactly one value, nesting limit 128, positioned errors.
  static std::variant<JsonValue, JsonError> parse_strict(std::string_view text);
  // Strict reading with every error replaced by null.
  static JsonValue parse_lenient(std::string_view text);
  // The compact text of a text, read as parse_strict reads it (the same
  // refusals) but written as it is read, without making the value:
  // compact_strict(t) is parse_strict(t) written with write_compact.
  static std::variant<std::string, JsonError> compact_strict(std::string_view text);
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

inline std::size_t JsonObject::size() const noexcept { return members_.size(); }
inline bool JsonObject::empty() const noexcept { return members_.empty(); }
inline JsonObject::const_iterator JsonObject::begin() const noexcept { return members_.begin(); }
inline JsonObject::const_iterator JsonObject::end() const noexcept { return members_.end(); }

// Nesting limit: opening the 128th level fails.
inline constexpr unsigned kJsonMaxDepth = 128;

}  // namespace kernel
