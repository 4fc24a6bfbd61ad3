/*
 * Names dispositions and derives one from a signal's urgency, the running flag mattering only for
 * high and critical.
 */
#include "signals/signal_policy.hpp"

#include <array>

namespace kernel {

std::string_view disposition_name(Disposition d) noexcept {
  // The order must follow the enumerators' values, which serve as indices; a value past the end
  // reads as "ignore".
  static constexpr std::array<std::string_view, 7> kNames{"ignore",    "observe",       "queue",  "run",
                                                          "interrupt", "interrupt_now", "dropped"};
  auto i = static_cast<std::size_t>(d);
  return i < kNames.size() ? kNames[i] : kNames[0];
}

Disposition DefaultSignalPolicy::route(const SignalRecord& signal, bool is_running) const {
  switch (signal.urgency) {
    case Urgency::Low:
      return Disposition::Observe;
    case Urgency::Normal:
      return Disposition::Queue;
    case Urgency::High:
      return is_running ? Disposition::Interrupt : Disposition::Run;
    case Urgency::Critical:
      return is_running ? Disposition::InterruptNow : Disposition::Run;
  }
  // An urgency not listed above is queued, like Normal.
  return Disposition::Queue;
}

}  // namespace kernel
