#pragma once
// The values held by the Python result classes of the evaluation cycle, their
// building from the pipeline's actions, and the pipeline's operations on values.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "harness/eval_pipeline.hpp"
#include "records/values.hpp"

namespace kernel {

// The Python class holds the four fields unchanged.
using SkillCandidateValue = SkillCandidate;

// Which fields are set depends on `kind`: "evaluate" sets `messages` only,
// "done" sets `passed`, `feedback` and, when one was read, `skill_candidate`.
struct EvalPipelineActionValue {
  std::string kind;
  std::optional<std::vector<MessageValue>> messages;
  std::optional<bool> passed;
  std::optional<std::string> feedback;
  std::optional<SkillCandidateValue> skill_candidate;
};

EvalPipelineActionValue from_core(EvalPipelineAction&& action);

// The pipeline's operations as its Python class offers them.
EvalPipeline eval_new(bool extract_skill_on_pass);
EvalPipelineActionValue eval_feed_outcome(EvalPipeline& p, std::string goal, std::vector<std::string> criteria,
                                          std::string result, uint32_t attempt);
EvalPipelineActionValue eval_feed_eval_result(EvalPipeline& p, std::string content);
bool eval_is_idle(const EvalPipeline& p);
void eval_reset(EvalPipeline& p);

}  // namespace kernel
