/*
 * Holds a text either in its own bytes or in a heap block that it alone owns, with the size
 * deciding which. Copies duplicate the text, while moves and swaps carry the raw bytes over,
 * pointer included. A moved-from string is left empty, so one block is never freed twice.
 * Comparison and hashing go through view(), so they depend on the text alone.
 */
#pragma once
// Short-string type for identifiers and names: up to 24 bytes live inside the
// record, longer texts in one owned heap block.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

#include "text/keyed_hash.hpp"

namespace kernel {

class InlineString {
 public:
  static constexpr std::size_t kInlineCapacity = 24;

  InlineString() noexcept : size_(0) { inline_[0] = '\0'; }
  InlineString(std::string_view text) { assign(text); }  // NOLINT: implicit by design
  InlineString(const char* text) : InlineString(std::string_view(text)) {}
  InlineString(const std::string& text) : InlineString(std::string_view(text)) {}
  InlineString(const InlineString& other) { assign(other.view()); }
  // The inline array covers the whole union, so copying its bytes also carries the heap pointer.
  // Emptying the source hands over ownership.
  InlineString(InlineString&& other) noexcept : size_(other.size_) {
    std::memcpy(inline_, other.inline_, sizeof inline_);
    other.size_ = 0;
    other.inline_[0] = '\0';
  }
  InlineString& operator=(const InlineString& other) {
    if (this != &other) {
      // The copy is made first, so a failed allocation leaves this string as it was; the old block
      // is freed with the temporary.
      InlineString copy(other);
      swap(copy);
    }
    return *this;
  }
  InlineString& operator=(InlineString&& other) noexcept {
    if (this != &other) {
      // The old block must go before size_ and the bytes are overwritten, since release() reads
      // both.
      release();
      size_ = other.size_;
      std::memcpy(inline_, other.inline_, sizeof inline_);
      other.size_ = 0;
      other.inline_[0] = '\0';
    }
    return *this;
  }
  ~InlineString() { release(); }

  std::string_view view() const noexcept { return {data(), size_}; }
  operator std::string_view() const noexcept { return view(); }  // NOLINT
  std::string str() const { return std::string(view()); }
  const char* data() const noexcept { return is_heap() ? heap_ : inline_; }
  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  bool is_inline() const noexcept { return !is_heap(); }

  void swap(InlineString& other) noexcept {
    char tmp[sizeof inline_];
    std::memcpy(tmp, inline_, sizeof inline_);
    std::memcpy(inline_, other.inline_, sizeof inline_);
    std::memcpy(other.inline_, tmp, sizeof inline_);
    std::swap(size_, other.size_);
  }

  friend bool operator==(const InlineString& a, const InlineString& b) noexcept { return a.view() == b.view(); }
  friend bool operator==(const InlineString& a, std::string_view b) noexcept { return a.view() == b; }
  friend auto operator<=>(const InlineString& a, const InlineString& b) noexcept { return a.view() <=> b.view(); }

 private:
  // A text of exactly 24 bytes is still inline, with its NUL in the 25th byte; 25 bytes go to the
  // heap.
  bool is_heap() const noexcept { return size_ > kInlineCapacity; }
  void assign(std::string_view text);  // throws Fault when the heap block cannot be had
  // Leaves size_ and heap_ as they were, so the caller must overwrite them or be ending the
  // object's life.
  void release() noexcept {
    if (is_heap()) ::operator delete(heap_);
  }

  std::size_t size_;
  // size_ tells which member is live; reading heap_ for a short text would take characters for a
  // pointer.
  union {
    char inline_[kInlineCapacity + 1];
    char* heap_;
  };
};

}  // namespace kernel

// Uses the same hash as KeyedHash, so standard containers agree with tables keyed by plain views.
template <>
struct std::hash<kernel::InlineString> {
  std::size_t operator()(const kernel::InlineString& s) const noexcept { return kernel::KeyedHash{}(s.view()); }
};
