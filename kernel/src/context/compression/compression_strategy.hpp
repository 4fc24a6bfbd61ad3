#pragma once
// The interface of the compression strategies and its four implementations.
// Each rewrites one zone in place, its messages and its running sum.
#include <cstdint>

#include "context/message_zone.hpp"

namespace kernel {

class CompressionStrategy {
 public:
  virtual ~CompressionStrategy() = default;
  virtual void compress(MessageZone& zone, uint32_t target_tokens) const = 0;
};

// Cuts every single-text message longer than max_bytes at a character
// boundary, appends "... [truncated]" and rescales its count by the change of length.
class SnipCompact final : public CompressionStrategy {
 public:
  explicit SnipCompact(uint64_t max_bytes) noexcept : max_bytes_(max_bytes) {}
  void compress(MessageZone& zone, uint32_t target_tokens) const override;
  uint64_t max_bytes() const noexcept { return max_bytes_; }

 private:
  uint64_t max_bytes_;
};

// Replaces every message holding a tool result by "[tool result cached: {call_id}]", counting 5.
class MicroCompact final : public CompressionStrategy {
 public:
  void compress(MessageZone& zone, uint32_t target_tokens) const override;
};

// Drops the oldest messages while the zone's sum exceeds the target.
class ContextCollapse final : public CompressionStrategy {
 public:
  void compress(MessageZone& zone, uint32_t target_tokens) const override;
};

// Replaces the whole zone by one "[{n} messages compressed]" note counting 10.
class AutoCompact final : public CompressionStrategy {
 public:
  void compress(MessageZone& zone, uint32_t target_tokens) const override;
};

}  // namespace kernel
