#pragma once
// An immutable list shared by every copy: the parts and tool calls of a
// message, which every render hands out again. A copy is one reference count
// increment, atomic because the kernel library does not know the interpreter
// or its lock and must stay safe when several threads call it. An empty list
// holds no block. Changing a list means building a new one.
#include <atomic>
#include <cstddef>
#include <initializer_list>
#include <utility>
#include <vector>

namespace kernel {

template <class T>
class SharedList {
 public:
  using value_type = T;
  using const_iterator = typename std::vector<T>::const_iterator;
  using iterator = const_iterator;

  SharedList() noexcept = default;
  SharedList(std::vector<T> items)  // NOLINT: implicit by design
      : block_(items.empty() ? nullptr : new Block{{1}, std::move(items)}) {}
  // Built inside the block: GCC 12 reports a false free (-Wfree-nonheap-object) for a list moved in.
  SharedList(std::initializer_list<T> items)
      : block_(items.size() == 0 ? nullptr : new Block{{1}, std::vector<T>(items)}) {}
  SharedList(const SharedList& o) noexcept : block_(o.block_) {
    if (block_) block_->refs.fetch_add(1, std::memory_order_relaxed);
  }
  SharedList(SharedList&& o) noexcept : block_(std::exchange(o.block_, nullptr)) {}
  SharedList& operator=(const SharedList& o) noexcept {
    SharedList copy(o);
    std::swap(block_, copy.block_);
    return *this;
  }
  SharedList& operator=(SharedList&& o) noexcept {
    SharedList moved(std::move(o));
    std::swap(block_, moved.block_);
    return *this;
  }
  ~SharedList() {
    if (block_ && block_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete block_;
  }

  const std::vector<T>& items() const noexcept { return block_ ? block_->items : empty_items(); }
  operator const std::vector<T>&() const noexcept { return items(); }  // NOLINT
  std::size_t size() const noexcept { return block_ ? block_->items.size() : 0; }
  bool empty() const noexcept { return block_ == nullptr; }
  const T* data() const noexcept { return block_ ? block_->items.data() : nullptr; }
  const_iterator begin() const noexcept { return items().begin(); }
  const_iterator end() const noexcept { return items().end(); }
  const T& operator[](std::size_t i) const noexcept { return block_->items[i]; }
  const T& at(std::size_t i) const { return items().at(i); }
  const T& front() const noexcept { return block_->items.front(); }
  const T& back() const noexcept { return block_->items.back(); }
  // Asks for the block ahead of a copy, which writes its count.
  void prefetch() const noexcept {
    if (block_) __builtin_prefetch(block_, 1);
  }

  friend bool operator==(const SharedList& a, const SharedList& b) {
    return a.block_ == b.block_ || a.items() == b.items();
  }

 private:
  struct Block {
    std::atomic<std::size_t> refs;
    std::vector<T> items;
  };
  static const std::vector<T>& empty_items() noexcept {
    static const std::vector<T> none;
    return none;
  }
  Block* block_ = nullptr;
};

}  // namespace kernel
