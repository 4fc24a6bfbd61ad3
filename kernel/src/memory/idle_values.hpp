#pragma once
// The values of the Python result classes of the idle pipeline, and the
// pipeline's operations on Python-side values (conversion in, action out).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/outcome.hpp"
#include "memory/idle_pipeline.hpp"
#include "records/values.hpp"

namespace kernel {

struct CurationStatsValue {
  uint32_t insights_processed = 0;
  uint32_t duplicates_removed = 0;
  uint32_t conflicts_resolved = 0;
  uint32_t entries_added = 0;
};

struct CurationResultValue {
  std::vector<MemoryEntryValue> to_add;
  std::vector<uint32_t> to_remove_indices;
  CurationStatsValue stats;
};

struct IdleRunResultValue {
  uint32_t sessions_processed = 0;
  uint32_t insights_extracted = 0;
};

struct IdlePipelineActionValue {
  std::string kind;  // "synthesize_insights", "commit_memories", "noop", "aborted"
  std::optional<std::vector<MessageValue>> messages;
  std::optional<std::string> agent_id;
  std::optional<CurationResultValue> curation_result;
  std::optional<IdleRunResultValue> run_result;
};

// Counters and indices are narrowed to their low 32 bits.
CurationStatsValue from_core(const CurationStats& stats);
CurationResultValue from_core(const CurationResult& result);
IdleRunResultValue from_core(const IdleRunResult& result);
IdlePipelineActionValue from_core(const IdlePipelineAction& action);

// What `feed_synthesis_result` answers: the action for the reply, made against
// the pending cycle without ending it, and the end of the cycle. The caller
// makes what it hands out from value() first and calls commit() only once that
// exists, so a caller that fails to hand the action on keeps the cycle pending
// for the same reply again.
class SynthesisAnswer {
 public:
  SynthesisAnswer(IdlePipeline& pipeline, std::string content) noexcept
      : pipeline_(&pipeline), content_(std::move(content)) {}
  bool empty() const noexcept { return false; }
  IdlePipelineActionValue value() const { return from_core(pipeline_->answer(content_)); }
  void commit() noexcept { pipeline_->end_cycle(); }

 private:
  IdlePipeline* pipeline_;
  std::string content_;
};

// The pipeline's operations as its Python class offers them.
IdlePipeline idle_new(std::string agent_id);
Outcome<IdlePipelineActionValue> idle_feed_trigger(IdlePipeline& pipeline,
                                                   const std::vector<SessionDataValue>& sessions,
                                                   const std::vector<MemoryEntryValue>& existing_memories,
                                                   double now_ms);
SynthesisAnswer idle_feed_synthesis_result(IdlePipeline& pipeline, std::string content);
bool idle_is_idle(const IdlePipeline& pipeline);
void idle_reset(IdlePipeline& pipeline);

}  // namespace kernel
