/*
 * Joins the rule insights and those parsed from the model's reply into one candidate list, curates
 * it against the existing memories and reports the totals.
 */
#include "memory/curator/memory_curator.hpp"

#include <iterator>

namespace kernel {

CommitResult MemoryCurator::commit(const std::vector<Insight>& rule_insights, const std::vector<MemoryEntry>& existing,
                                   uint64_t now_ms, uint64_t sessions_processed, std::string_view reply) const {
  std::vector<Insight> synthesized = parse_synthesis_reply(reply);
  std::vector<Insight> candidates;
  candidates.reserve(rule_insights.size() + synthesized.size());
  // Rule insights go first, so curation keeps them over a similar synthesized one.
  candidates.insert(candidates.end(), rule_insights.begin(), rule_insights.end());
  candidates.insert(candidates.end(), std::make_move_iterator(synthesized.begin()),
                    std::make_move_iterator(synthesized.end()));
  CommitResult out;
  out.curation_result = curate_insights(candidates, existing, now_ms, config_.curation);
  // Counts every candidate, including those the curation dropped.
  out.run_result = IdleRunResult{sessions_processed, candidates.size()};
  return out;
}

}  // namespace kernel
