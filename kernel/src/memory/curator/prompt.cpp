/*
 * Assembles the consolidation request as a fixed system message and one user message grown in a
 * single string: the traces, the rule observations if there are any, then the task with its reply
 * schema. Trace messages are added one by one until a budget shared by all sessions is spent;
 * system messages are left out.
 */
#include "memory/curator/prompt.hpp"

#include <algorithm>
#include <string_view>

#include "text/utf8.hpp"

namespace kernel {

const std::string_view kConsolidationSystemText =
    "You are a memory consolidation engine for an AI agent runtime. Your role is to read recent agent session "
    "traces and extract durable, actionable insights that will help the agent perform better in future sessions. "
    "Think like a senior engineer running a retrospective: identify patterns, anti-patterns, and best practices. "
    "Respond only with structured JSON \u2014 no prose, no markdown fences.";

namespace {

constexpr std::size_t kLineChars = 400;
constexpr std::size_t kObservationChars = 100;
constexpr std::string_view kEllipsis = "\u2026";
constexpr std::string_view kToolLine = "[TOOL] [tool results]";
constexpr std::string_view kTruncated = "...[truncated]\n";

// The ellipsis comes on top of the limit, so a cut text adds one character more than `limit`.
void append_cut(std::string& line, std::string_view text, std::size_t limit) {
  std::string_view head = cut_chars(text, limit);
  line += head;
  if (head.size() < text.size()) line += kEllipsis;
}

// The message's line, or nothing for a system message.
bool message_line(const Message& m, std::size_t limit, std::string& line) {
  // A message made of parts has no text here, so a user message of that kind leaves only its
  // label.
  const std::string_view text = m.is_text() ? m.text().view() : std::string_view();
  switch (m.role) {
    case Role::System:
      return false;
    case Role::User:
      line = "[USER] ";
      append_cut(line, text, limit);
      return true;
    case Role::Assistant:
      // Tool calls take precedence: text in the same message is dropped, and the names are listed
      // whole, whatever the limit.
      if (!m.tool_calls.empty()) {
        line = "[ASST] \u2192 tools: ";
        for (std::size_t i = 0; i < m.tool_calls.size(); ++i) {
          if (i) line += ", ";
          line += m.tool_calls[i].name.view();
        }
      } else {
        line = "[ASST] ";
        append_cut(line, text, limit);
      }
      return true;
    case Role::Tool:
      line = kToolLine;
      return true;
  }
  return false;
}

void append_traces(std::string& out, const PromptConfig& config, const std::vector<Trace>& traces) {
  uint64_t count = 0;
  std::string line;
  for (const auto& trace : traces) {
    out += "### Session ";
    out += trace.session_id;
    out += '\n';
    for (const auto& m : trace.messages) {
      // Tested before each message only: the last line may overshoot.
      if (count >= config.trace_budget) {
        out += kTruncated;
        // Leaves out all remaining sessions, headings included.
        return;
      }
      // The subtraction cannot wrap: the test above leaves `count` below the budget.
      uint64_t limit = std::min<uint64_t>(kLineChars, config.trace_budget - count);
      if (!message_line(m, static_cast<std::size_t>(limit), line)) continue;
      out += line;
      out += '\n';
      count += line.size();
    }
    out += '\n';
  }
}

void join(std::string& out, const std::vector<std::string>& items, std::string_view sep) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += sep;
    out += items[i];
  }
}

}  // namespace

std::string observation_text(const Insight& insight) {
  std::string text;
  std::visit(
      [&](const auto& k) {
        using T = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<T, RepeatedToolError>) {
          text = "'" + k.tool + "' errored " + std::to_string(k.count) + " times: " + k.pattern;
        } else if constexpr (std::is_same_v<T, SuccessfulSequence>) {
          text = "Sequence [";
          join(text, k.tools, "\u2192");
          text += "] succeeded for: ";
          text += k.task;
        } else if constexpr (std::is_same_v<T, LongReasoning>) {
          // Cut again from the stored excerpt, this time without an ellipsis.
          text = cut_chars(k.excerpt, kObservationChars);
        } else {
          text = cut_chars(k.text, kObservationChars);
        }
      },
      insight.kind);
  return text;
}

std::vector<Message> build_consolidation_prompt(const PromptConfig& config, const std::vector<Trace>& traces,
                                                const std::vector<Insight>& rule_insights) {
  std::string user = "## Recent Session Traces\n\n";
  append_traces(user, config, traces);

  if (!rule_insights.empty()) {
    user += "## Rule-Based Observations (synthesize and elevate these)\n\n";
    for (const auto& insight : rule_insights) {
      user += "- [";
      user += insight_kind_name(insight.kind);
      user += "] ";
      user += observation_text(insight);
      user += '\n';
    }
    user += '\n';
  }

  // The key names in this schema are the ones parse_synthesis_reply looks up, so the two must
  // change together. An element without a confidence is skipped there. The number of insights is
  // only requested: the parser does not enforce it.
  user += "## Task\n\nAnalyze the traces above and extract up to ";
  user += std::to_string(config.max_insights);
  user +=
      " actionable, durable insights that will help this agent perform better in future sessions.\n"
      "\n"
      "Respond ONLY with valid JSON matching this exact schema \u2014 no prose, no fences:\n"
      "{\"insights\":[{\"text\":\"...\",\"confidence\":0.0},...]}\n"
      "\n"
      "Rules:\n"
      "- text: concise and actionable (max 200 chars)\n"
      "- confidence: 0.0\u20131.0 based on evidence strength\n"
      "- Focus on patterns, anti-patterns, and best practices\n"
      "- Do not copy seed observations verbatim; synthesize or elevate them";

  std::vector<Message> out;
  out.reserve(2);
  out.push_back(Message::text_message(Role::System, std::string(kConsolidationSystemText)));
  out.push_back(Message::text_message(Role::User, std::move(user)));
  return out;
}

}  // namespace kernel
