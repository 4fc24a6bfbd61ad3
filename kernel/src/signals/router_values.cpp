/*
 * Forwards to SignalRouter; ingest also turns the disposition into its name, and router_next
 * leaves the signal queued until commit() is called on the returned NextSignal, which must not
 * outlive the router.
 */
#include "signals/router_values.hpp"

namespace kernel {

SignalRouter router_new(uint64_t max_queue_size) { return SignalRouter(max_queue_size); }

std::string_view router_ingest(SignalRouter& router, const RuntimeSignalValue& signal, bool is_running) {
  return disposition_name(router.ingest(signal, is_running));
}

NextSignal router_next(SignalRouter& router) { return NextSignal(router); }

uint64_t router_depth(const SignalRouter& router) { return router.depth(); }

void router_clear_dedup(SignalRouter& router) { router.clear_dedup(); }

}  // namespace kernel
