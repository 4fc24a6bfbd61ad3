/*
 * Turns session traces into candidate insights by three independent rules that append to one
 * output vector: tools that fail repeatedly, tool runs that ended in a plain answer without a
 * failure, and long assistant texts. Each rule reads the trace afresh and carries nothing over to
 * the next. While scanning they hold views into the trace, and strings are copied only into the
 * insights that are emitted. The config thresholds decide what is emitted, and the confidence is
 * then computed from the count or length.
 */
#include "memory/curator/heuristics.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "base/overloaded.hpp"
#include "text/keyed_hash.hpp"
#include "text/utf8.hpp"

namespace kernel {

namespace {

constexpr std::size_t kPatternChars = 200;
constexpr std::size_t kTaskChars = 100;
constexpr std::size_t kExcerptChars = 300;

// Null both for a part of another kind and for a result that did not fail, so callers need one
// test. The pointer borrows from the message.
const ToolResultPart* as_failure(const ContentPart& part) noexcept {
  const auto* r = std::get_if<ToolResultPart>(&part);
  return r && r->is_error ? r : nullptr;
}

struct Tally {
  std::string_view tool;
  std::string_view pattern;
  uint64_t count = 0;
};

void repeated_tool_errors(const Trace& trace, const HeuristicConfig& config, std::vector<Insight>& out) {
  // Call id -> tool name; a later call with the same id wins. Complete before
  // any failure is looked up, so a failure may name a later call.
  // The tables are sized once for every call: a large trace rehashes nothing.
  std::size_t calls = 0;
  for (const auto& m : trace.messages) {
    if (m.role == Role::Assistant) calls += m.tool_calls.size();
  }
  // Without a call no failure can be matched to a tool name.
  if (calls == 0) return;
  std::unordered_map<std::string_view, std::string_view, KeyedHash> names;
  names.reserve(calls);
  for (const auto& m : trace.messages) {
    if (m.role != Role::Assistant) continue;
    for (const auto& call : m.tool_calls) names.insert_or_assign(call.id.view(), call.name.view());
  }

  // Tallies are kept in the order of each tool's first counted failure, so
  // the insights come out in a fixed order.
  std::vector<Tally> tallies;
  std::unordered_map<std::string_view, std::size_t, KeyedHash> slot;
  slot.reserve(names.size());
  for (const auto& m : trace.messages) {
    if (m.role != Role::Tool || m.is_text()) continue;
    for (const auto& part : m.parts()) {
      const auto* failure = as_failure(part);
      if (!failure) continue;
      auto named = names.find(failure->call_id.view());
      // A failure whose id belongs to no assistant call is not counted.
      if (named == names.end()) continue;
      // A new tally's index is the current size, so the first tool gets slot 0 and the second slot
      // 1. A later failure finds its slot and leaves the stored pattern alone.
      auto [it, fresh] = slot.try_emplace(named->second, tallies.size());
      if (fresh) tallies.push_back(Tally{named->second, cut_chars(failure->output, kPatternChars), 0});
      ++tallies[it->second].count;
    }
  }
  for (const auto& t : tallies) {
    if (t.count < config.min_error_count) continue;
    // Five failures reach full confidence; 3 give 0.6.
    double confidence = std::min(static_cast<double>(t.count) / 5.0, 1.0);
    out.push_back(
        Insight{trace.session_id, RepeatedToolError{std::string(t.tool), std::string(t.pattern), t.count}, confidence});
  }
}

void successful_sequences(const Trace& trace, const HeuristicConfig& config, std::vector<Insight>& out) {
  std::string_view task;
  // The tools called since the last plain answer; a user message does not reset them.
  std::vector<std::string_view> run;
  bool failed = false;
  for (const auto& m : trace.messages) {
    switch (m.role) {
      case Role::User:
        if (m.is_text()) task = cut_chars(m.text(), kTaskChars);
        break;
      case Role::Tool:
        if (!m.is_text()) {
          // One failure marks the run until it closes, even if its call id matches no call.
          for (const auto& part : m.parts()) failed = failed || as_failure(part) != nullptr;
        }
        break;
      case Role::Assistant:
        if (!m.tool_calls.empty()) {
          for (const auto& call : m.tool_calls) run.push_back(call.name.view());
          break;
        }
        // A plain answer closes the run.
        if (!failed && run.size() >= config.min_sequence_len) {
          double n = static_cast<double>(run.size());
          // Length divided by ten, held within 0.5 to 0.9: 3 tools give 0.5, 7 give 0.7, 12 give
          // 0.9.
          double confidence = std::max(std::min(n / 10.0, 0.9), 0.5);
          SuccessfulSequence seq{std::vector<std::string>(run.begin(), run.end()), std::string(task)};
          out.push_back(Insight{trace.session_id, std::move(seq), confidence});
        }
        // Cleared for rejected runs too, so an earlier failure cannot spoil the next run.
        run.clear();
        failed = false;
        break;
      case Role::System:
        break;
    }
  }
}

void long_reasoning(const Trace& trace, const HeuristicConfig& config, std::vector<Insight>& out) {
  for (const auto& m : trace.messages) {
    if (m.role != Role::Assistant || !m.is_text()) continue;
    const std::string_view text = m.text().view();
    // Length is in bytes here, while the excerpt is cut in characters. For the confidence, 1000
    // bytes give 0.5, 800 or fewer 0.4, 1600 or more 0.8.
    if (text.size() < config.min_reasoning_len) continue;
    double b = static_cast<double>(text.size());
    double confidence = std::max(std::min(b / 2000.0, 0.8), 0.4);
    out.push_back(Insight{trace.session_id, LongReasoning{std::string(cut_chars(text, kExcerptChars))}, confidence});
  }
}

}  // namespace

std::vector<Insight> extract_rule_insights(const std::vector<Trace>& traces, const HeuristicConfig& config) {
  std::vector<Insight> out;
  for (const auto& trace : traces) {
    repeated_tool_errors(trace, config, out);
    successful_sequences(trace, config, out);
    long_reasoning(trace, config, out);
  }
  return out;
}

std::string_view insight_kind_name(const InsightKind& kind) noexcept {
  return std::visit(Overloaded{
                        [](const RepeatedToolError&) -> std::string_view { return "repeated_tool_error"; },
                        [](const SuccessfulSequence&) -> std::string_view { return "successful_sequence"; },
                        [](const LongReasoning&) -> std::string_view { return "long_reasoning"; },
                        [](const Synthesized&) -> std::string_view { return "synthesized"; },
                    },
                    kind);
}

}  // namespace kernel
