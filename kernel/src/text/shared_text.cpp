/*
 * Builds a text's inline or shared heap form and frees a block when its last holder lets go.
 */
#include "text/shared_text.hpp"

#include <new>

namespace kernel {

void SharedText::assign(std::string_view text) {
  const std::size_t n = text.size();
  if (n <= kInlineCapacity) {
    // An empty view may have a null data pointer, which memcpy must not be given.
    if (n) std::memcpy(raw_, text.data(), n);
    raw_[n] = '\0';
    raw_[kTagByte] = static_cast<char>(n);
    return;
  }
  // If this throws, raw_ has not been touched. The block starts with one reference, held by this
  // object.
  void* mem = ::operator new(sizeof(Block) + n + 1);
  auto* b = new (mem) Block{{1}, n};
  char* bytes = block_bytes(b);
  std::memcpy(bytes, text.data(), n);
  bytes[n] = '\0';
  std::memcpy(raw_, &b, sizeof b);
  std::memcpy(raw_ + sizeof b, &n, sizeof n);
  raw_[kTagByte] = static_cast<char>(kHeapTag);
}

void SharedText::drop(Block* b) noexcept {
  // fetch_sub returns the count before the decrement, so 1 means this was the last holder.
  if (b->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    b->~Block();
    ::operator delete(b);
  }
}

}  // namespace kernel
