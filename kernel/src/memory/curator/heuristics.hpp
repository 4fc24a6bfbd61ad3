#pragma once
// Rule-based insights: what the kernel finds in session traces by itself,
// before any model is asked.
#include <vector>

#include "memory/curator/config.hpp"
#include "memory/curator/insight.hpp"

namespace kernel {

// For each trace in order: its repeated tool errors (in the order of each
// tool's first counted failure), then its successful sequences (in the order
// their runs closed), then its long reasoning (in message order).
std::vector<Insight> extract_rule_insights(const std::vector<Trace>& traces, const HeuristicConfig& config);

}  // namespace kernel
