#pragma once
// Dispositions and the routing policy interface of the signal router.
#include <cstdint>
#include <string_view>

#include "records/signal_record.hpp"

namespace kernel {

enum class Disposition : uint8_t {
  Ignore = 0,
  Observe = 1,
  Queue = 2,
  Run = 3,
  Interrupt = 4,
  InterruptNow = 5,
  Dropped = 6,
};

// "ignore", "observe", "queue", "run", "interrupt", "interrupt_now", "dropped".
std::string_view disposition_name(Disposition d) noexcept;

// Classifies one signal that passed the duplicate filter. Held by the router
// through an owned pointer; the router acts on Queue only.
class SignalPolicy {
 public:
  virtual ~SignalPolicy() = default;
  virtual Disposition route(const SignalRecord& signal, bool is_running) const = 0;
};

// Urgency and is_running alone decide: low observes, normal queues, high and
// critical run when idle and interrupt (critical: at once) a run in progress.
class DefaultSignalPolicy final : public SignalPolicy {
 public:
  Disposition route(const SignalRecord& signal, bool is_running) const override;
};

}  // namespace kernel
