#include "harness/eval_values.hpp"

#include <utility>
#include <variant>

#include "base/fault.hpp"

namespace kernel {

EvalPipelineActionValue from_core(EvalPipelineAction&& action) {
  EvalPipelineActionValue v;
  if (auto* evaluate = std::get_if<EvalPipelineAction::Evaluate>(&action.value)) {
    v.kind = "evaluate";
    // The user text holds the whole agent output: it moves over, not copied.
    std::vector<MessageValue> messages;
    messages.reserve(evaluate->messages.size());
    for (Message& m : evaluate->messages) {
      KERNEL_CHECK(m.is_text());
      messages.push_back(from_core(std::move(m)));
    }
    v.messages = std::move(messages);
    return v;
  }
  auto& done = std::get<EvalPipelineAction::Done>(action.value);
  v.kind = "done";
  v.passed = done.passed;
  v.feedback = std::move(done.feedback);
  v.skill_candidate = std::move(done.skill_candidate);
  return v;
}

}  // namespace kernel
