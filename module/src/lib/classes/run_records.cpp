// RuntimeTask and LoopPolicy: what starts and bounds a run.
#include "frame/def.hpp"
#include "types/values.hpp"

namespace {

using kernel::LoopPolicyValue;
using kernel::RuntimeTaskValue;

// Names, Arg entries and slots are paired by position, so the two lists must stay in the same
// order. Only goal is required. For criteria, both absence and None keep the field's initial
// value, so RuntimeTask("x", None) equals RuntimeTask("x"); assigning None to the attribute later
// goes through the field's conversion instead.
const frame::Registration task_reg = frame::ClassBuilder<RuntimeTaskValue>("RuntimeTask")
                                         .constructor_fields<frame::Arg<&RuntimeTaskValue::goal>,
                                                             frame::Arg<&RuntimeTaskValue::criteria, true>>("(goal, criteria=None)", {"goal", "criteria"}, 1)
                                         .field<&RuntimeTaskValue::goal>("goal")
                                         .field<&RuntimeTaskValue::criteria>("criteria")
                                         .done();

// With 0 required, LoopPolicy() is valid and keeps the record's own initial values. The numbers in
// the signature are text only, so a changed default has to be changed in LoopPolicyValue as well.
const frame::Registration policy_reg =
    frame::ClassBuilder<LoopPolicyValue>("LoopPolicy")
        .constructor_fields<frame::Arg<&LoopPolicyValue::max_tokens>, frame::Arg<&LoopPolicyValue::max_turns>,
                            frame::Arg<&LoopPolicyValue::max_total_tokens>, frame::Arg<&LoopPolicyValue::timeout_ms>>("(max_tokens=128000, max_turns=25, max_total_tokens=1000000, timeout_ms=None)",
                                   {"max_tokens", "max_turns", "max_total_tokens", "timeout_ms"}, 0)
        .field<&LoopPolicyValue::max_tokens>("max_tokens")
        .field<&LoopPolicyValue::max_turns>("max_turns")
        .field<&LoopPolicyValue::max_total_tokens>("max_total_tokens")
        .field<&LoopPolicyValue::timeout_ms>("timeout_ms")
        .done();

}  // namespace
