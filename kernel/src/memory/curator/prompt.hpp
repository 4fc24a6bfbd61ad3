#pragma once
// The consolidation prompt: the two messages the SDK sends to the
// consolidation model when the idle pipeline is triggered.
#include <string>
#include <vector>

#include "memory/curator/config.hpp"
#include "memory/curator/insight.hpp"
#include "records/message.hpp"

namespace kernel {

extern const std::string_view kConsolidationSystemText;

// A system message and a user message, both plain text. The existing
// memories are never shown, nor the text of a tool result.
std::vector<Message> build_consolidation_prompt(const PromptConfig& config, const std::vector<Trace>& traces,
                                                const std::vector<Insight>& rule_insights);

// The seed line text of one insight in the observations section.
std::string observation_text(const Insight& insight);

}  // namespace kernel
