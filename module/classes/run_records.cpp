// RuntimeTask and LoopPolicy: what starts and bounds a run.
#include "frame/class_builder.hpp"
#include "records/values.hpp"

namespace {

using kernel::LoopPolicyValue;
using kernel::RuntimeTaskValue;

const frame::Registration task_reg =
    frame::ClassBuilder<RuntimeTaskValue>("RuntimeTask")
        .constructor_fields(frame::arg<&RuntimeTaskValue::goal>("goal"),
                            frame::arg<&RuntimeTaskValue::criteria>("criteria", frame::none))
        .field<&RuntimeTaskValue::goal>("goal")
        .field<&RuntimeTaskValue::criteria>("criteria")
        .done();

const frame::Registration policy_reg =
    frame::ClassBuilder<LoopPolicyValue>("LoopPolicy")
        .constructor_fields(frame::arg<&LoopPolicyValue::max_tokens>("max_tokens", frame::kept),
                            frame::arg<&LoopPolicyValue::max_turns>("max_turns", frame::kept),
                            frame::arg<&LoopPolicyValue::max_total_tokens>("max_total_tokens", frame::kept),
                            frame::arg<&LoopPolicyValue::timeout_ms>("timeout_ms", frame::kept))
        .field<&LoopPolicyValue::max_tokens>("max_tokens")
        .field<&LoopPolicyValue::max_turns>("max_turns")
        .field<&LoopPolicyValue::max_total_tokens>("max_total_tokens")
        .field<&LoopPolicyValue::timeout_ms>("timeout_ms")
        .done();

}  // namespace
