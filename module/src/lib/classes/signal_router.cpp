// SignalRouter: classifies runtime signals and keeps the queued ones.
#include "frame/def.hpp"
#include "signals/signal_router.hpp"

namespace {

using kernel::RuntimeSignalValue;
using kernel::SignalRouter;

// These names are written by hand, while ingest() returns whatever disposition_name gives, so a
// change to one must be carried to the other.
constexpr const char* kIngestDoc =
    "Ingest a signal. Returns disposition string:\n"
    "\"ignore\" | \"observe\" | \"queue\" | \"run\" | \"interrupt\" | \"interrupt_now\" | \"dropped\"";
constexpr const char* kNextDoc = "Pull the next queued signal (highest priority first).";

// A Python object already built by the method body.
struct Built {
  PyObject* object;  // new reference, or nullptr with the error set
};

// Conv<uint64_t> refuses negative and larger than 64-bit sizes before this runs; 0 is passed on as
// it is.
SignalRouter make_router(uint64_t max_queue_size) { return SignalRouter(max_queue_size); }

// The signal arrives as a copy of the Python object's record, so nothing done to it here reaches
// the caller's object.
std::string_view ingest(SignalRouter& router, RuntimeSignalValue signal, bool is_running) {
  return kernel::disposition_name(router.ingest(signal, is_running));
}

// The object is made before the signal leaves the queue, so a failed
// allocation loses no signal.
Built next(SignalRouter& router) {
  const kernel::SignalRecord* first = router.peek();
  if (first == nullptr) return Built{Py_NewRef(Py_None)};
  PyObject* object = frame::into_py_object<RuntimeSignalValue>(kernel::from_core(*first));
  if (object != nullptr) router.pop();
  return Built{object};
}

uint64_t depth(const SignalRouter& router) { return router.depth(); }

void clear_dedup(SignalRouter& router) { router.clear_dedup(); }

}  // namespace

template <>
struct frame::Conv<Built> {
  static PyObject* to(Built b) { return b.object; }
};

namespace {

const frame::Registration reg = frame::ClassBuilder<SignalRouter>("SignalRouter")
                                    .constructor<&make_router>("max_queue_size")
                                    .method<&ingest>("ingest", {"signal", "is_running"}, kIngestDoc)
                                    .method_noargs<&next>("next", kNextDoc)
                                    .method_noargs<&depth>("depth")
                                    .method_noargs<&clear_dedup>("clear_dedup")
                                    .done();

}  // namespace
