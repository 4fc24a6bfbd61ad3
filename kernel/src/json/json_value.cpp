// JsonObject storage and the small accessors of JsonValue and JsonError.
#include <algorithm>
#include <cstring>

#include "json/json.hpp"
#include "json/member_order.hpp"

namespace kernel {

namespace {

// std::string ordering compares bytes as unsigned char, which is the order
// objects are kept and written in.
template <class Members>
auto lower_bound_key(Members& members, std::string_view key) {
  return std::lower_bound(members.begin(), members.end(), key,
                          [](const JsonMember& m, std::string_view k) { return std::string_view(m.first) < k; });
}

}  // namespace

// Every returned view points at a string literal, so it stays valid for the whole run and can be
// kept without a copy.
std::string_view json_error_message(JsonErrorCode code) noexcept {
  switch (code) {
    case JsonErrorCode::EofList:
      return "EOF while parsing a list";
    case JsonErrorCode::EofObject:
      return "EOF while parsing an object";
    case JsonErrorCode::EofString:
      return "EOF while parsing a string";
    case JsonErrorCode::EofValue:
      return "EOF while parsing a value";
    case JsonErrorCode::ExpectedColon:
      return "expected `:`";
    case JsonErrorCode::ExpectedListCommaOrEnd:
      return "expected `,` or `]`";
    case JsonErrorCode::ExpectedObjectCommaOrEnd:
      return "expected `,` or `}`";
    case JsonErrorCode::ExpectedIdent:
      return "expected ident";
    case JsonErrorCode::ExpectedValue:
      return "expected value";
    case JsonErrorCode::InvalidEscape:
      return "invalid escape";
    case JsonErrorCode::InvalidNumber:
      return "invalid number";
    case JsonErrorCode::NumberOutOfRange:
      return "number out of range";
    case JsonErrorCode::ControlCharacter:
      return "control character (\\u0000-\\u001F) found while parsing a string";
    case JsonErrorCode::KeyMustBeString:
      return "key must be a string";
    case JsonErrorCode::LoneLeadingSurrogate:
      return "lone leading surrogate in hex escape";
    case JsonErrorCode::UnexpectedEndOfHexEscape:
      return "unexpected end of hex escape";
    case JsonErrorCode::TrailingComma:
      return "trailing comma";
    case JsonErrorCode::TrailingCharacters:
      return "trailing characters";
    case JsonErrorCode::RecursionLimit:
      return "recursion limit exceeded";
  }
  // Reached only by a value that is none of the cases above. With no default label, a compiler
  // that checks switches over enums can point out an enumerator that has no text.
  return "";
}

JsonError::JsonError(JsonErrorCode c, std::string_view text, uint64_t at)
    : code(c), offset(at), message(json_error_message(c)), line(1), column(at) {
  // Line feeds among the first `offset` bytes give the line; the column counts
  // bytes after the last of them.
  const char* const begin = text.data();
  const char* const end = begin + offset;
  for (const char* q = begin; q < end;) {
    const void* hit = std::memchr(q, '\n', static_cast<std::size_t>(end - q));
    if (!hit) break;
    q = static_cast<const char*>(hit) + 1;
    ++line;
    column = static_cast<uint64_t>(end - q);
  }
}

std::string JsonError::to_string() const {
  std::string out(message);
  out += " at line ";
  out += std::to_string(line);
  out += " column ";
  out += std::to_string(column);
  return out;
}

const JsonValue* JsonObject::find(std::string_view key) const noexcept {
  auto it = lower_bound_key(members_, key);
  // The search gives the first key not less than `key`, which may be a greater one or the end, so
  // both are ruled out; the end must be tested before it is read.
  if (it == members_.end() || it->first != key) return nullptr;
  return &it->second;
}

JsonValue* JsonObject::find(std::string_view key) noexcept {
  // The cast is sound because this object is not const here, so neither are its members.
  return const_cast<JsonValue*>(static_cast<const JsonObject*>(this)->find(key));
}

// A key already present keeps its place and gets the new value, so keys stay unique. Otherwise the
// member goes in at the point the search found, which keeps the order that find() depends on.
// Insertion shifts later members, so pointers from an earlier find() may no longer hold.
void JsonObject::set(std::string key, JsonValue value) {
  auto pos = lower_bound_key(members_, key);
  if (pos != members_.end() && pos->first == key) {
    pos->second = std::move(value);
    return;
  }
  members_.emplace(pos, std::move(key), std::move(value));
}

namespace member_order {

// Sorts with equal keys left in given order, then drops all but the last of each run. Keys b, a, b
// at places 0, 1, 2 sort to a1, b0, b2 and leave a1, b2.
void keep_in_order(std::vector<Keyed>& members) {
  const std::size_t n = members.size();
  if (n <= 16) {
    // Few keys, the common case: an insertion sort, stable as it goes.
    for (std::size_t i = 1; i < n; ++i) {
      const Keyed m = members[i];
      std::size_t j = i;
      // The strict comparison stops at an equal key, so a later duplicate stays behind the earlier
      // one.
      for (; j > 0 && key_less(m.key, members[j - 1].key); --j) members[j] = members[j - 1];
      members[j] = m;
    }
  } else {
    // Places are distinct, so ordering equal keys by place is the stable
    // order, without the buffer a stable sort takes.
    std::sort(members.begin(), members.end(), [](const Keyed& a, const Keyed& b) {
      const int c = key_order(a.key, b.key);
      return c != 0 ? c < 0 : a.place < b.place;
    });
  }
  std::size_t out = 0;
  for (std::size_t i = 0; i < n; ++i) {
    // An equal key just after this one was given later and wins. `out` never passes `i`, so no
    // unread member is overwritten.
    if (i + 1 < n && members[i].key == members[i + 1].key) continue;
    members[out++] = members[i];
  }
  members.resize(out);
}

}  // namespace member_order

JsonObject JsonObject::from_unsorted(std::vector<JsonMember> members) {
  JsonObject obj;
  const auto key = [&members](std::size_t i) -> std::string_view { return members[i].first; };
  // Strictly ascending also means free of duplicates, so the vector can be taken whole; zero or
  // one member passes too.
  if (member_order::in_order(members.size(), key)) {
    obj.members_ = std::move(members);
    return obj;
  }
  std::vector<member_order::Keyed> order;
  order.reserve(members.size());
  // The views point into the keys held by `members`, so nothing may be moved out of it until the
  // sort is done.
  for (std::size_t i = 0; i < members.size(); ++i) order.push_back({members[i].first, static_cast<uint32_t>(i)});
  member_order::keep_in_order(order);
  obj.members_.reserve(order.size());
  // Only the place is read now, as moving a member out may change the bytes its view looked at.
  // Places are distinct, so no member is moved twice; dropped duplicates go with `members`.
  for (const auto& m : order) obj.members_.push_back(std::move(members[m.place]));
  return obj;
}

// Both sides are sorted with unique keys, so comparing member by member does not depend on the
// order they were given in.
bool operator==(const JsonObject& a, const JsonObject& b) { return a.members_ == b.members_; }

// Integers beyond 2^53 may round: 9007199254740993 gives 9007199254740992. A kind that is not a
// number gives 0.0, which looks like a real zero, so check the kind first where that matters.
double JsonValue::as_double() const noexcept {
  switch (kind()) {
    case Kind::UInt:
      return static_cast<double>(as_uint());
    case Kind::Int:
      return static_cast<double>(as_int());
    case Kind::Float:
      return as_float();
    default:
      return 0.0;
  }
}

// Null means either that this is not an object or that it lacks the key; a member holding JSON
// null still gives a pointer.
const JsonValue* JsonValue::get(std::string_view key) const noexcept {
  if (!is_object()) return nullptr;
  return as_object().find(key);
}

}  // namespace kernel
