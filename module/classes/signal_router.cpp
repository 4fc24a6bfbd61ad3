// SignalRouter: classifies runtime signals and keeps the queued ones.
#include "signals/signal_router.hpp"

#include "frame/class_builder.hpp"
#include "frame/results.hpp"

namespace {

using kernel::RuntimeSignalValue;
using kernel::SignalRouter;

constexpr const char* kIngestDoc =
    "Ingest a signal. Returns disposition string:\n"
    "\"ignore\" | \"observe\" | \"queue\" | \"run\" | \"interrupt\" | \"interrupt_now\" | \"dropped\"";
constexpr const char* kNextDoc = "Pull the next queued signal (highest priority first).";

SignalRouter make_router(uint64_t max_queue_size) { return SignalRouter(max_queue_size); }

std::string_view ingest(SignalRouter& router, RuntimeSignalValue signal, bool is_running) {
  return kernel::disposition_name(router.ingest(signal, is_running));
}

// The signal leaves the queue only once its object is made, so a failed
// allocation loses no signal.
auto next(SignalRouter& router) {
  return frame::Commit(
      router.peek(), [](const kernel::SignalRecord& first) { return kernel::from_core(first); },
      [&router] { router.pop(); });
}

uint64_t depth(const SignalRouter& router) { return router.depth(); }

void clear_dedup(SignalRouter& router) { router.clear_dedup(); }

const frame::Registration reg = frame::ClassBuilder<SignalRouter>("SignalRouter")
                                    .constructor<&make_router>("max_queue_size")
                                    .method<&ingest>("ingest", {"signal", "is_running"}, kIngestDoc)
                                    .method_noargs<&next>("next", kNextDoc)
                                    .method_noargs<&depth>("depth")
                                    .method_noargs<&clear_dedup>("clear_dedup")
                                    .done();

}  // namespace
