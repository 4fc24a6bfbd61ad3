// RuntimeTask and LoopPolicy: what starts and bounds a run.
#include "frame/def.hpp"
#include "types/values.hpp"

namespace {

using kernel::LoopPolicyValue;
using kernel::RuntimeTaskValue;

RuntimeTaskValue make_task(std::string goal, std::optional<std::vector<std::string>> criteria) {
  RuntimeTaskValue v;
  v.goal = std::move(goal);
  if (criteria) v.criteria = std::move(*criteria);
  return v;
}

LoopPolicyValue make_policy(frame::Maybe<uint32_t> max_tokens, frame::Maybe<uint32_t> max_turns,
                            frame::Maybe<uint64_t> max_total_tokens, std::optional<uint64_t> timeout_ms) {
  LoopPolicyValue p;
  if (max_tokens) p.max_tokens = *max_tokens;
  if (max_turns) p.max_turns = *max_turns;
  if (max_total_tokens) p.max_total_tokens = *max_total_tokens;
  p.timeout_ms = timeout_ms;
  return p;
}

const frame::Registration task_reg = frame::ClassBuilder<RuntimeTaskValue>(6, "RuntimeTask")
                                         .constructor<&make_task>("(goal, criteria=None)", {"goal", "criteria"}, 1)
                                         .field<&RuntimeTaskValue::goal>("goal")
                                         .field<&RuntimeTaskValue::criteria>("criteria")
                                         .done();

const frame::Registration policy_reg =
    frame::ClassBuilder<LoopPolicyValue>(7, "LoopPolicy")
        .constructor<&make_policy>("(max_tokens=128000, max_turns=25, max_total_tokens=1000000, timeout_ms=None)",
                                   {"max_tokens", "max_turns", "max_total_tokens", "timeout_ms"}, 0)
        .field<&LoopPolicyValue::max_tokens>("max_tokens")
        .field<&LoopPolicyValue::max_turns>("max_turns")
        .field<&LoopPolicyValue::max_total_tokens>("max_total_tokens")
        .field<&LoopPolicyValue::timeout_ms>("timeout_ms")
        .done();

}  // namespace
