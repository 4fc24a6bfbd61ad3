// RuntimeSignal: an incoming runtime event, stored as given until a router
// takes it in.
#include "frame/class_builder.hpp"
#include "frame/hooks.hpp"
#include "frame/repr.hpp"
#include "records/signal_record.hpp"
#include "records/uuid.hpp"

namespace {

using kernel::RuntimeSignalValue;

std::string repr(const RuntimeSignalValue& v) {
  return frame::Repr("RuntimeSignal").str("urgency", v.urgency).str("summary", v.summary);
}

const frame::Registration reg =
    frame::ClassBuilder<RuntimeSignalValue>("RuntimeSignal")
        .constructor<&kernel::make_runtime_signal>("source", "urgency", "summary", frame::opt("signal_type", "event"),
                                                   frame::opt("payload", "null"), frame::opt("dedupe_key", frame::none),
                                                   frame::opt("timestamp_ms", 0.0))
        .field<&RuntimeSignalValue::id>("id")
        .field<&RuntimeSignalValue::source>("source")
        .field<&RuntimeSignalValue::signal_type>("signal_type")
        .field<&RuntimeSignalValue::urgency>("urgency")
        .field<&RuntimeSignalValue::summary>("summary")
        .field<&RuntimeSignalValue::payload>("payload")
        .field<&RuntimeSignalValue::dedupe_key>("dedupe_key")
        .field<&RuntimeSignalValue::timestamp_ms>("timestamp_ms")
        .repr<&repr>()
        .done();

#ifdef KERNEL_TEST_HOOKS
// _test_hook("random_source_failure", errno): the random source reports that
// error until called again with 0.
void random_source_failure(long long error_number) {
  kernel::test_hooks::set_random_source_failure(static_cast<int>(error_number));
}
const bool hook_registered = [] {
  frame::hooks::register_hook("random_source_failure", random_source_failure);
  return true;
}();
#endif

}  // namespace
