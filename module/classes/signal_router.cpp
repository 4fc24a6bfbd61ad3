// SignalRouter: classifies runtime signals and keeps the queued ones.
#include "frame/class_builder.hpp"
#include "signals/router_values.hpp"

namespace {

using kernel::SignalRouter;

constexpr const char* kIngestDoc =
    "Ingest a signal. Returns disposition string:\n"
    "\"ignore\" | \"observe\" | \"queue\" | \"run\" | \"interrupt\" | \"interrupt_now\" | \"dropped\"";
constexpr const char* kNextDoc = "Pull the next queued signal (highest priority first).";

// next hands out a handoff: the signal leaves the queue only once its object
// is made, so a failed allocation loses no signal.
const frame::Registration reg = frame::ClassBuilder<SignalRouter>("SignalRouter")
                                    .constructor<&kernel::router_new>("max_queue_size")
                                    .method<&kernel::router_ingest>("ingest", {"signal", "is_running"}, kIngestDoc)
                                    .method_noargs<&kernel::router_next>("next", kNextDoc)
                                    .method_noargs<&kernel::router_depth>("depth")
                                    .method_noargs<&kernel::router_clear_dedup>("clear_dedup")
                                    .done();

}  // namespace
