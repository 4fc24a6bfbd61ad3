#include "signals/signal_router.hpp"

#include <utility>

namespace kernel {

bool queued_before(const QueuedSignal& a, const QueuedSignal& b) noexcept {
  if (a.urgency != b.urgency) return a.urgency > b.urgency;
  if (a.timestamp_ms != b.timestamp_ms) return a.timestamp_ms < b.timestamp_ms;
  return a.record.id > b.record.id;
}

SignalRouter::SignalRouter(uint64_t max_queue_size)
    : max_queue_size_(max_queue_size), policy_(std::make_unique<DefaultSignalPolicy>()) {}

Disposition SignalRouter::ingest(const RuntimeSignalValue& signal, bool is_running) {
  return ingest(to_core(signal), is_running);
}

Disposition SignalRouter::ingest(SignalRecord record, bool is_running) {
  if (record.dedupe_key) {
    // The key stays recorded whatever the policy and the bound decide.
    if (!seen_.insert(record.dedupe_key->view())) return Disposition::Ignore;
  }
  Disposition d = policy_->route(record, is_running);
  if (d != Disposition::Queue) return d;
  // A full queue refuses the newcomer; nothing queued is evicted.
  if (queue_.size() >= max_queue_size_) return Disposition::Dropped;
  Urgency urgency = record.urgency;
  uint64_t time = record.timestamp_ms;
  push(QueuedSignal{urgency, time, std::move(record)});
  return Disposition::Queue;
}

void SignalRouter::push(QueuedSignal item) {
  queue_.push_back(std::move(item));
  // Sift up through a hole: parents move down until the newcomer fits.
  std::size_t i = queue_.size() - 1;
  if (i == 0 || !queued_before(queue_[i], queue_[(i - 1) / 2])) return;
  QueuedSignal moving = std::move(queue_[i]);
  do {
    std::size_t parent = (i - 1) / 2;
    queue_[i] = std::move(queue_[parent]);
    i = parent;
  } while (i > 0 && queued_before(moving, queue_[(i - 1) / 2]));
  queue_[i] = std::move(moving);
}

void SignalRouter::pop() {
  if (queue_.empty()) return;
  QueuedSignal last = std::move(queue_.back());
  queue_.pop_back();
  const std::size_t n = queue_.size();
  if (n == 0) return;
  // Sift the former last element down from the root through a hole.
  std::size_t i = 0;
  for (;;) {
    std::size_t child = 2 * i + 1;
    if (child >= n) break;
    if (child + 1 < n && queued_before(queue_[child + 1], queue_[child])) ++child;
    if (!queued_before(queue_[child], last)) break;
    queue_[i] = std::move(queue_[child]);
    i = child;
  }
  queue_[i] = std::move(last);
}

}  // namespace kernel
