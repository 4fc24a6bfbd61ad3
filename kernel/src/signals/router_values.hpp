#pragma once
// SignalRouter's operations as its Python class offers them: signal values
// in, dispositions and signal values out.
#include <cstdint>
#include <string_view>

#include "records/signal_record.hpp"
#include "signals/signal_router.hpp"

namespace kernel {

// What `next` answers: the first queued signal, and the pop that takes it off
// the queue. The caller makes what it hands out from value() first and calls
// commit() only once that exists, so a caller that fails to hand the signal
// on leaves it queued.
class NextSignal {
 public:
  explicit NextSignal(SignalRouter& router) noexcept : router_(&router), first_(router.peek()) {}
  bool empty() const noexcept { return first_ == nullptr; }
  RuntimeSignalValue value() const { return from_core(*first_); }
  void commit() { router_->pop(); }

 private:
  SignalRouter* router_;
  const SignalRecord* first_;  // nullptr: the queue is empty
};

SignalRouter router_new(uint64_t max_queue_size);
// The disposition's name: "ignore", "observe", "queue", "run", "interrupt",
// "interrupt_now" or "dropped".
std::string_view router_ingest(SignalRouter& router, const RuntimeSignalValue& signal, bool is_running);
NextSignal router_next(SignalRouter& router);
uint64_t router_depth(const SignalRouter& router);
void router_clear_dedup(SignalRouter& router);

}  // namespace kernel
