#pragma once
// Governance facts recorded by the SDK: blocked tools and the current time.
// A write-only store: the Python class offers no way to read it back.
#include <cstdint>
#include <string_view>

#include "governance/blocked_tools.hpp"

namespace kernel {

class Governance {
 public:
  // Replaces the time; it may move backwards.
  void set_time(uint64_t now_ms) noexcept { now_ms_ = now_ms; }
  void block_tool(std::string_view name) { blocked_tools_.add(name); }

  uint64_t now_ms() const noexcept { return now_ms_; }
  const BlockedTools& blocked_tools() const noexcept { return blocked_tools_; }

 private:
  BlockedTools blocked_tools_;
  uint64_t now_ms_ = 0;
};

}  // namespace kernel
