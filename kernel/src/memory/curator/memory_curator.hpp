#pragma once
// The memory curator: the rule heuristics, the consolidation prompt and the
// curation of one idle cycle, under one fixed configuration.
#include <string_view>
#include <vector>

#include "memory/curator/config.hpp"
#include "memory/curator/curation.hpp"
#include "memory/curator/heuristics.hpp"
#include "memory/curator/insight.hpp"
#include "memory/curator/prompt.hpp"

namespace kernel {

struct CommitResult {
  CurationResult curation_result;
  IdleRunResult run_result;
};

class MemoryCurator {
 public:
  explicit MemoryCurator(CuratorConfig config) : config_(config) {}

  const CuratorConfig& config() const noexcept { return config_; }

  std::vector<Insight> extract_rule_insights(const std::vector<Trace>& traces) const {
    return kernel::extract_rule_insights(traces, config_.heuristics);
  }

  std::vector<Message> build_prompt(const std::vector<Trace>& traces, const std::vector<Insight>& rule_insights) const {
    return build_consolidation_prompt(config_.prompt, traces, rule_insights);
  }

  // The candidates are the rule insights followed by what the reply yields.
  CommitResult commit(const std::vector<Insight>& rule_insights, const std::vector<MemoryEntry>& existing,
                      uint64_t now_ms, uint64_t sessions_processed, std::string_view reply) const;

 private:
  CuratorConfig config_;
};

}  // namespace kernel
