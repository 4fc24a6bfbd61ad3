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

// Every session is converted (also those the cycle will not use); the first
// bad one is the failure and the pipeline is not fed.
Outcome<idle::Trigger> trigger_from_values(const std::vector<SessionDataValue>& sessions,
                                           const std::vector<MemoryEntryValue>& existing_memories, double now_ms);

Outcome<IdlePipelineActionValue> feed_trigger(IdlePipeline& pipeline, const std::vector<SessionDataValue>& sessions,
                                              const std::vector<MemoryEntryValue>& existing_memories, double now_ms);
IdlePipelineActionValue feed_synthesis_result(IdlePipeline& pipeline, std::string content);
// The first half of feed_synthesis_result: the action, the pipeline left as it
// is until IdlePipeline::end_cycle.
IdlePipelineActionValue synthesis_action(const IdlePipeline& pipeline, std::string_view content);

}  // namespace kernel
