// JsonObject storage and the small accessors of JsonValue and JsonError.
#include <algorithm>

#include "types/json.hpp"

namespace kernel {

namespace {

// std::string ordering compares bytes as unsigned char, which is the order
// objects are kept and written in.
template <class Members>
auto lower_bound_key(Members& members, std::string_view key) {
  // Works only while members are sorted by key. It gives the first member whose key is not below
  // the wanted one, which may be the end or a different key, so callers must test for both.
  return std::lower_bound(members.begin(), members.end(), key,
                          [](const JsonMember& m, std::string_view k) { return std::string_view(m.first) < k; });
}

}  // namespace

std::string JsonError::to_string() const {
  std::string out = message;
  out += " at line ";
  out += std::to_string(line);
  out += " column ";
  out += std::to_string(column);
  return out;
}

const JsonValue* JsonObject::find(std::string_view key) const noexcept {
  auto it = lower_bound_key(members_, key);
  // The end test has to come first, because the end iterator must not be dereferenced. A differing
  // key means the search found only the place where the key would go.
  if (it == members_.end() || it->first != key) return nullptr;
  return &it->second;
}

JsonValue* JsonObject::find(std::string_view key) noexcept {
  // Casting const away is sound here because this overload runs only on a non-const object.
  return const_cast<JsonValue*>(static_cast<const JsonObject*>(this)->find(key));
}

void JsonObject::set(std::string key, JsonValue value) {
  // The search only borrows key as a view and is over before key is moved into the new member
  // below.
  auto pos = lower_bound_key(members_, key);
  if (pos != members_.end() && pos->first == key) {
    pos->second = std::move(value);
    return;
  }
  // Inserting at the lower bound keeps the keys sorted and unique, which find depends on.
  members_.emplace(pos, std::move(key), std::move(value));
}

JsonObject JsonObject::from_unsorted(std::vector<JsonMember> members) {
  JsonObject obj;
  // Readers mostly see few keys, often already in order: check before sorting.
  bool ordered = true;
  for (std::size_t i = 1; i < members.size(); ++i) {
    // The strict comparison also fails on equal neighbours, so a list with duplicate keys never
    // skips the merge below.
    if (!(members[i - 1].first < members[i].first)) {
      ordered = false;
      break;
    }
  }
  if (!ordered) {
    // Stable, so that among equal keys the last one given stays last and wins.
    // Small objects take an insertion sort, which needs no buffer.
    const auto less = [](const JsonMember& a, const JsonMember& b) { return a.first < b.first; };
    if (members.size() <= 16) {
      for (std::size_t i = 1; i < members.size(); ++i) {
        if (!less(members[i], members[i - 1])) continue;
        JsonMember m = std::move(members[i]);
        std::size_t j = i;
        // Stops at an equal key, so the later of two duplicates stays behind the earlier one.
        for (; j > 0 && less(m, members[j - 1]); --j) members[j] = std::move(members[j - 1]);
        members[j] = std::move(m);
      }
    } else {
      std::stable_sort(members.begin(), members.end(), less);
    }
    // Merges duplicates in place, with out as the count of members kept. For a:1, a:2, b:3 the
    // second value overwrites the first, b moves to index 1, and out ends at 2.
    std::size_t out = 0;
    for (std::size_t i = 0; i < members.size(); ++i) {
      if (out > 0 && members[out - 1].first == members[i].first) {
        members[out - 1].second = std::move(members[i].second);
      } else {
        // The index test avoids moving a member onto itself, which could lose its contents.
        if (out != i) members[out] = std::move(members[i]);
        ++out;
      }
    }
    members.erase(members.begin() + static_cast<std::ptrdiff_t>(out), members.end());
  }
  obj.members_ = std::move(members);
  return obj;
}

// Insertion order does not affect the result, since both sides hold their members sorted by key.
bool operator==(const JsonObject& a, const JsonObject& b) { return a.members_ == b.members_; }

double JsonValue::as_double() const noexcept {
  switch (kind()) {
    case Kind::UInt: return static_cast<double>(std::get<2>(v_));
    case Kind::Int: return static_cast<double>(std::get<3>(v_));
    case Kind::Float: return std::get<4>(v_);
    default: return 0.0;
  }
}

const JsonValue* JsonValue::get(std::string_view key) const noexcept {
  if (!is_object()) return nullptr;
  return std::get<7>(v_).find(key);
}

}  // namespace kernel
