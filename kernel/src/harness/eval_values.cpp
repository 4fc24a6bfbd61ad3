/*
 * Flattens each pipeline action into a kind string plus the optional fields that go with it, and
 * wraps the pipeline's operations as free functions that move their arguments into an event, run
 * one step and convert its action.
 */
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
      // Reads m, so it must come before the next line moves from it.
      KERNEL_CHECK(m.is_text());
      messages.push_back(from_core(std::move(m)));
    }
    v.messages = std::move(messages);
    return v;
  }
  // With Evaluate ruled out only Done remains; a third alternative would make std::get throw here.
  auto& done = std::get<EvalPipelineAction::Done>(action.value);
  v.kind = "done";
  v.passed = done.passed;
  v.feedback = std::move(done.feedback);
  v.skill_candidate = std::move(done.skill_candidate);
  return v;
}

EvalPipeline eval_new(bool extract_skill_on_pass) { return EvalPipeline(extract_skill_on_pass); }

EvalPipelineActionValue eval_feed_outcome(EvalPipeline& p, std::string goal, std::vector<std::string> criteria,
                                          std::string result, uint32_t attempt) {
  return from_core(p.feed(EvalEvent::Outcome{std::move(goal), std::move(criteria), std::move(result), attempt}));
}

EvalPipelineActionValue eval_feed_eval_result(EvalPipeline& p, std::string content) {
  return from_core(p.feed(EvalEvent::EvalResult{std::move(content)}));
}

bool eval_is_idle(const EvalPipeline& p) { return p.is_idle(); }

// Only the state returns to Idle; the flag given to eval_new is kept.
void eval_reset(EvalPipeline& p) { p.reset(); }

}  // namespace kernel
