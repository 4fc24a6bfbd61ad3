// EvalPipeline and its results SkillCandidate and EvalPipelineAction: the
// evaluation cycle as seen from Python.
#include "frame/class_builder.hpp"
#include "frame/repr.hpp"
#include "harness/eval_values.hpp"

namespace {

using kernel::EvalPipeline;
using kernel::EvalPipelineActionValue;
using kernel::SkillCandidateValue;

constexpr const char* kActionDoc =
    "Tagged union returned by `EvalPipeline` methods. Inspect `kind`:\n"
    "- `\"evaluate\"` \u2192 `messages` (SDK must call evaluator LLM, then `feed_eval_result`)\n"
    "- `\"done\"`     \u2192 `passed`, `feedback`, optional `skill_candidate`";

constexpr const char* kPipelineDoc =
    "Kernel state machine for the evaluation cycle.\n"
    "\n"
    "Drive it like this:\n"
    "1. `feed_outcome(goal, criteria, result, attempt)` \u2192 `\"evaluate\"` action\n"
    "2. Call evaluator LLM with `action.messages`, collect the text response\n"
    "3. `feed_eval_result(text)` \u2192 `\"done\"` action\n"
    "4. Read `action.passed` / `action.feedback` / `action.skill_candidate`\n"
    "5. Call `reset()` before the next attempt";

std::string skill_repr(const SkillCandidateValue& v) { return frame::Repr("SkillCandidate").str("name", v.name); }
std::string action_repr(const EvalPipelineActionValue& v) {
  return frame::Repr("EvalPipelineAction").str("kind", v.kind).opt("passed", v.passed);
}

const frame::Registration skill_reg = frame::ClassBuilder<SkillCandidateValue>("SkillCandidate")
                                          .readonly<&SkillCandidateValue::name>("name")
                                          .readonly<&SkillCandidateValue::description>("description")
                                          .readonly<&SkillCandidateValue::when_to_use>("when_to_use")
                                          .readonly<&SkillCandidateValue::content>("content")
                                          .repr<&skill_repr>()
                                          .done();

const frame::Registration action_reg = frame::ClassBuilder<EvalPipelineActionValue>("EvalPipelineAction")
                                           .doc(kActionDoc)
                                           .readonly<&EvalPipelineActionValue::kind>("kind")
                                           .readonly<&EvalPipelineActionValue::messages>("messages")
                                           .readonly<&EvalPipelineActionValue::passed>("passed")
                                           .readonly<&EvalPipelineActionValue::feedback>("feedback")
                                           .readonly<&EvalPipelineActionValue::skill_candidate>("skill_candidate")
                                           .repr<&action_repr>()
                                           .done();

const frame::Registration pipeline_reg =
    frame::ClassBuilder<EvalPipeline>("EvalPipeline")
        .doc(kPipelineDoc)
        .constructor<&kernel::eval_new>(frame::opt("extract_skill_on_pass", true))
        .method<&kernel::eval_feed_outcome>("feed_outcome", {"goal", "criteria", "result", "attempt"})
        .method<&kernel::eval_feed_eval_result>("feed_eval_result", {"content"})
        .method_noargs<&kernel::eval_is_idle>("is_idle")
        .method_noargs<&kernel::eval_reset>("reset")
        .done();

}  // namespace
