#pragma once
// Names of the tools the SDK has blocked. Written by Governance only; nothing
// in the kernel consults it.
#include <cstddef>
#include <string_view>
#include <unordered_set>

#include "text/inline_string.hpp"

namespace kernel {

class BlockedTools {
 public:
  // Exact text; a name already held leaves the set unchanged.
  void add(std::string_view name) { names_.emplace(name); }
  bool contains(std::string_view name) const { return names_.count(InlineString(name)) != 0; }
  std::size_t size() const noexcept { return names_.size(); }

 private:
  std::unordered_set<InlineString> names_;
};

}  // namespace kernel
