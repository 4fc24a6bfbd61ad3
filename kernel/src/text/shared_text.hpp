#pragma once
// Immutable text for message contents and outputs, which are copied into every
// rendered context: up to 22 bytes live inside the record (a copy is a byte
// copy), longer texts in one heap block shared by all copies (a copy is one
// reference count increment, atomic because the kernel library does not know
// the interpreter or its lock and must stay safe when several threads call
// it). Assignment replaces the text, never changes a shared block.
#include <atomic>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

#include "text/keyed_hash.hpp"

namespace kernel {

class SharedText {
 public:
  static constexpr std::size_t kInlineCapacity = 22;

  SharedText() noexcept { set_empty(); }
  SharedText(std::string_view text) { assign(text); }                          // NOLINT: implicit by design
  SharedText(const std::string& text) : SharedText(std::string_view(text)) {}  // NOLINT
  SharedText(const char* text) : SharedText(std::string_view(text)) {}         // NOLINT
  SharedText(const SharedText& other) noexcept {
    std::memcpy(raw_, other.raw_, sizeof raw_);
    if (is_heap()) block()->refs.fetch_add(1, std::memory_order_relaxed);
  }
  SharedText(SharedText&& other) noexcept {
    std::memcpy(raw_, other.raw_, sizeof raw_);
    other.set_empty();
  }
  SharedText& operator=(const SharedText& other) noexcept {
    if (this != &other) {
      SharedText copy(other);
      swap(copy);
    }
    return *this;
  }
  SharedText& operator=(SharedText&& other) noexcept {
    if (this != &other) {
      release();
      std::memcpy(raw_, other.raw_, sizeof raw_);
      other.set_empty();
    }
    return *this;
  }
  ~SharedText() { release(); }

  const char* data() const noexcept { return is_heap() ? block_bytes(block()) : raw_; }
  std::size_t size() const noexcept {
    if (!is_heap()) return static_cast<unsigned char>(raw_[kTagByte]);
    std::size_t n;
    std::memcpy(&n, raw_ + sizeof(Block*), sizeof n);
    return n;
  }
  bool empty() const noexcept { return size() == 0; }
  std::string_view view() const noexcept { return {data(), size()}; }
  operator std::string_view() const noexcept { return view(); }  // NOLINT
  std::string str() const { return std::string(view()); }
  // Asks for the block's cache line ahead of a copy: copying a long text
  // writes its count, a miss when the block has not been touched lately.
  void prefetch() const noexcept {
    if (is_heap()) __builtin_prefetch(block(), 1);
  }
  // True when the text sits inside the record (no block to share).
  bool is_inline() const noexcept { return !is_heap(); }

  void swap(SharedText& other) noexcept {
    char tmp[sizeof raw_];
    std::memcpy(tmp, raw_, sizeof raw_);
    std::memcpy(raw_, other.raw_, sizeof raw_);
    std::memcpy(other.raw_, tmp, sizeof raw_);
  }

  friend bool operator==(const SharedText& a, const SharedText& b) noexcept {
    if (a.is_heap() && b.is_heap() && a.block() == b.block()) return true;
    return a.view() == b.view();
  }
  friend bool operator==(const SharedText& a, std::string_view b) noexcept { return a.view() == b; }
  friend bool operator==(const SharedText& a, const std::string& b) noexcept { return a.view() == b; }
  friend bool operator==(const SharedText& a, const char* b) noexcept { return a.view() == b; }
  friend std::strong_ordering operator<=>(const SharedText& a, const SharedText& b) noexcept {
    return a.view() <=> b.view();
  }

 private:
  // The heap block: reference count, size, then the bytes and a NUL.
  struct Block {
    std::atomic<std::size_t> refs;
    std::size_t size;
  };
  static constexpr std::size_t kTagByte = 23;
  static constexpr unsigned char kHeapTag = 0xFF;

  static char* block_bytes(Block* b) noexcept { return reinterpret_cast<char*>(b) + sizeof(Block); }
  bool is_heap() const noexcept { return static_cast<unsigned char>(raw_[kTagByte]) == kHeapTag; }
  Block* block() const noexcept {
    Block* b;
    std::memcpy(&b, raw_, sizeof b);
    return b;
  }
  void set_empty() noexcept {
    raw_[0] = '\0';
    raw_[kTagByte] = 0;
  }
  void assign(std::string_view text);  // std::bad_alloc when the block cannot be had
  void release() noexcept {
    if (is_heap()) drop(block());
  }
  static void drop(Block* b) noexcept;

  // Inline: bytes, NUL, size in the last byte. Heap: block pointer, size, tag.
  alignas(8) char raw_[24];
};

}  // namespace kernel

template <>
struct std::hash<kernel::SharedText> {
  std::size_t operator()(const kernel::SharedText& s) const noexcept { return kernel::KeyedHash{}(s.view()); }
};
