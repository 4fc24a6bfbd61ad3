/*
 * Fills a string from a view, inline or in a new heap block.
 */
#include "text/inline_string.hpp"

#include <new>

#include "base/fault.hpp"

namespace kernel {

// Frees nothing, so the object must not own a block yet; the constructors are its callers. The
// size is set last, because a size above the inline capacity marks heap_ as owned.
void InlineString::assign(std::string_view text) {
  size_ = 0;
  inline_[0] = '\0';
  if (text.size() <= kInlineCapacity) {
    std::memcpy(inline_, text.data(), text.size());
    inline_[text.size()] = '\0';
    size_ = text.size();
    return;
  }
  void* block = ::operator new(text.size() + 1, std::nothrow);
  if (block == nullptr) KERNEL_FAULT("could not allocate memory to hold the string");
  heap_ = static_cast<char*>(block);
  std::memcpy(heap_, text.data(), text.size());
  heap_[text.size()] = '\0';
  size_ = text.size();
}

}  // namespace kernel
