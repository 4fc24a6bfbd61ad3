#include "harness/eval_values.hpp"

#include <utility>
#include <variant>

#include "base/fault.hpp"
#include "text/debug_form.hpp"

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

std::string repr(const SkillCandidateValue& v) {
  std::string out = "SkillCandidate(name=";
  append_debug_str(out, v.name);
  out.push_back(')');
  return out;
}

std::string repr(const EvalPipelineActionValue& v) {
  std::string out = "EvalPipelineAction(kind=";
  append_debug_str(out, v.kind);
  out += ", passed=";
  out += debug_opt(v.passed);
  out.push_back(')');
  return out;
}

}  // namespace kernel
