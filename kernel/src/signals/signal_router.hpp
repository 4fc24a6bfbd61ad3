#pragma once
// The signal router: duplicate filter, routing policy, and a bounded priority
// queue of the signals the policy queues.
#include <cstdint>
#include <memory>
#include <vector>

#include "records/signal_record.hpp"
#include "signals/dedupe_set.hpp"
#include "signals/signal_policy.hpp"

namespace kernel {

// A queue element: copies of the two leading sort keys beside the record, so
// comparisons stay within the element's first bytes.
struct QueuedSignal {
  Urgency urgency;
  uint64_t timestamp_ms;
  SignalRecord record;
};

// True when `a` is handed out before `b`: higher urgency, then the earlier
// integer time, then the greater identifier.
bool queued_before(const QueuedSignal& a, const QueuedSignal& b) noexcept;

class SignalRouter {
 public:
  explicit SignalRouter(uint64_t max_queue_size);

  // Converts the value (fresh identity) and routes it. Throws Fault, with
  // nothing changed, when the random source fails.
  Disposition ingest(const RuntimeSignalValue& signal, bool is_running);
  Disposition ingest(SignalRecord record, bool is_running);

  // The first queued signal in queue order, or nullptr.
  const SignalRecord* peek() const noexcept { return queue_.empty() ? nullptr : &queue_.front().record; }
  // Removes the first queued signal (no-op on an empty queue).
  void pop();

  uint64_t depth() const noexcept { return queue_.size(); }
  uint64_t max_queue_size() const noexcept { return max_queue_size_; }
  // Forgets every recorded key; the queue is untouched.
  void clear_dedup() noexcept { seen_.clear(); }
  const DedupeKeySet& dedupe_keys() const noexcept { return seen_; }

 private:
  void push(QueuedSignal item);

  std::vector<QueuedSignal> queue_;  // binary max-heap by queued_before
  uint64_t max_queue_size_;
  DedupeKeySet seen_;
  std::unique_ptr<SignalPolicy> policy_;
};

}  // namespace kernel
