// EvalPipeline and its results SkillCandidate and EvalPipelineAction: the
// evaluation cycle as seen from Python.
#include "frame/class_builder.hpp"
#include "frame/repr.hpp"
#include "harness/eval_values.hpp"

namespace {

using kernel::EvalEvent;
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

EvalPipeline make_pipeline(bool extract_skill_on_pass) { return EvalPipeline(extract_skill_on_pass); }

EvalPipelineActionValue feed_outcome(EvalPipeline& p, std::string goal, std::vector<std::string> criteria,
                                     std::string result, uint32_t attempt) {
  return kernel::from_core(
      p.feed(EvalEvent::Outcome{std::move(goal), std::move(criteria), std::move(result), attempt}));
}

EvalPipelineActionValue feed_eval_result(EvalPipeline& p, std::string content) {
  return kernel::from_core(p.feed(EvalEvent::EvalResult{std::move(content)}));
}

bool is_idle(const EvalPipeline& p) { return p.is_idle(); }

void reset(EvalPipeline& p) { p.reset(); }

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
        .constructor<&make_pipeline>(frame::opt("extract_skill_on_pass", true))
        .method<&feed_outcome>("feed_outcome", {"goal", "criteria", "result", "attempt"})
        .method<&feed_eval_result>("feed_eval_result", {"content"})
        .method_noargs<&is_idle>("is_idle")
        .method_noargs<&reset>("reset")
        .done();

}  // namespace
