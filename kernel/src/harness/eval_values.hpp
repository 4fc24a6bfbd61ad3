#pragma once
// The values held by the Python result classes of the evaluation cycle, and
// their building from the pipeline's actions.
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

}  // namespace kernel
