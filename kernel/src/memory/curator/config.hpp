#pragma once
// The curator's fixed settings. An IdlePipeline builds them once; nothing
// changes them afterwards.
#include <cstdint>

namespace kernel {

struct PromptConfig {
  uint64_t trace_budget = 8000;  // bytes of message lines over all traces
  uint64_t max_insights = 10;    // only printed into the task text
};

struct CurationConfig {
  double similarity_threshold = 0.65;  // at or above counts as similar
  uint64_t max_memories = 500;
  double min_confidence = 0.3;  // below is skipped
};

struct HeuristicConfig {
  uint64_t min_error_count = 2;
  uint64_t min_sequence_len = 2;
  uint64_t min_reasoning_len = 500;  // UTF-8 bytes
};

struct CuratorConfig {
  PromptConfig prompt;
  CurationConfig curation;
  HeuristicConfig heuristics;
};

}  // namespace kernel
