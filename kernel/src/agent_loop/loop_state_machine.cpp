/*
 * Drives one agent run: start pins the task text and asks for a model call, and step hands each
 * later event to a handler that answers with the next action. A reply with tool calls joins the
 * history and asks for their execution; the results join it too, count a turn and lead to the next
 * model call. Reaching a turn or token limit does not end the run at once: pending_termination
 * withholds the tools from the next call, and the reply to it closes the run with that reason. A
 * timeout ends the run directly.
 */
#include "agent_loop/loop_state_machine.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "agent_loop/meta_tools.hpp"
#include "base/numeric.hpp"
#include "base/overloaded.hpp"

namespace kernel {

std::string_view termination_name(Termination t) noexcept {
  switch (t) {
    case Termination::Completed:
      return "completed";
    case Termination::MaxTurns:
      return "max_turns";
    case Termination::TokenBudget:
      return "token_budget";
    case Termination::Timeout:
      return "timeout";
  }
  // Reached only by a value outside the enumerators, since every case returns.
  return "completed";
}

std::string task_text(const RuntimeTask& task) {
  if (task.criteria.empty()) return task.goal;
  std::string out = task.goal;
  out += "\n\nCriteria:\n";
  for (std::size_t i = 0; i < task.criteria.size(); ++i) {
    if (i) out += '\n';
    out += std::to_string(i + 1);
    out += ". ";
    out += task.criteria[i];
  }
  return out;
}

namespace {

// A tool result's output as one text.
SharedText output_text(const MessageContent& content) {
  if (const auto* s = std::get_if<SharedText>(&content)) return *s;
  std::string out;
  bool first = true;
  for (const auto& p : std::get<SharedList<ContentPart>>(content)) {
    // Parts that are not text are skipped. The flag, unlike a test for empty output, keeps the
    // newline after an empty first text: "" and "b" give "\nb".
    if (const auto* t = std::get_if<TextPart>(&p)) {
      if (!first) out += '\n';
      out += t->text.view();
      first = false;
    }
  }
  return SharedText(out);
}

}  // namespace

LoopStateMachine::LoopStateMachine(const LoopPolicy& p) : policy(p), context(p.max_tokens) {}

LoopAction LoopStateMachine::start(const RuntimeTask& task) {
  observations.clear();
  // Count 0: the task message always renders and never weighs on the budget.
  context.pinned_zone.push(Message::text_message(Role::User, task_text(task), 0u));
  state = LoopState::AwaitingLlm;
  return call_llm_action();
}

LoopAction LoopStateMachine::step(LoopEvent event) {
  observations.clear();
  return std::visit(Overloaded{
                        [&](LoopEvent::LlmResponse& e) { return on_reply(std::move(e.message)); },
                        [&](LoopEvent::ToolResults& e) { return on_results(std::move(e.results)); },
                        [&](LoopEvent::Timeout&) { return on_timeout(); },
                    },
                    event.value);
}

// The inputs are taken in only once everything that can fail to allocate has
// been done, so that a failed allocation leaves the machine as it was.
LoopAction LoopStateMachine::on_reply(Message reply) {
  const uint32_t t = reply.tokens();
  // Saturates because a wrapped total would drop back under the token budget.
  const uint64_t total = saturating_add(total_tokens_used, t);
  if (pending_termination || reply.tool_calls.empty()) {
    // A pending limit wins over Completed, and tool calls in such a reply are not run.
    const Termination why = pending_termination.value_or(Termination::Completed);
    LoopAction done{LoopAction::Done{LoopResult{std::move(reply), total, turns, why}}};
    total_tokens_used = total;
    pending_termination.reset();
    state = LoopState::Terminated;
    return done;
  }
  // Taken before the push below moves the reply away.
  LoopAction::ExecuteTools exec{reply.tool_calls.items()};
  reply.token_count = t;
  context.history_zone.push(std::move(reply));
  total_tokens_used = total;
  state = LoopState::AwaitingTools;
  return LoopAction{std::move(exec)};
}

LoopAction LoopStateMachine::on_results(std::vector<ToolResult> results) {
  std::vector<Message> batch;
  batch.reserve(results.size());
  uint64_t total = total_tokens_used;
  for (auto& r : results) {
    // A result without a count is charged as 0.
    const uint32_t t = r.token_count.value_or(0);
    total = saturating_add(total, t);
    Message m;
    m.role = Role::Tool;
    m.content = std::vector<ContentPart>{ToolResultPart{output_text(r.output), std::move(r.call_id), r.is_error}};
    m.token_count = t;
    batch.push_back(std::move(m));
  }
  // Room first, so that the pushes below allocate nothing for the list.
  context.history_zone.reserve_more(batch.size());
  for (auto& m : batch) context.history_zone.push(std::move(m));
  total_tokens_used = total;
  // Turns count batches of results, even an empty one, not replies; a new machine whose first
  // reply has no tool calls ends with 0.
  turns = wrapping_add(turns, 1);

  state = LoopState::AwaitingLlm;
  // With max_turns 3, the third batch sets the pending reason and the next reply ends the run.
  // When both limits are reached at once, MaxTurns is reported. Either return skips compression.
  if (turns >= policy.max_turns) {
    pending_termination = Termination::MaxTurns;
    return call_llm_action();
  }
  if (total_tokens_used >= policy.max_total_tokens) {
    pending_termination = Termination::TokenBudget;
    return call_llm_action();
  }
  const CompressionLevel level = CompressionLevel::for_pressure(context.pressure());
  if (level != CompressionLevel::None) {
    context.compress_at_level(level);
    // The pressure is read again here, so the record holds the value after compression, not the
    // one that chose the level.
    observations.push_back(LoopObservation{context.pressure(), level});
  }
  return call_llm_action();
}

// Reports the totals reached so far and gives Timeout as the reason even when a limit is pending.
LoopAction LoopStateMachine::on_timeout() {
  state = LoopState::Terminated;
  return LoopAction{LoopAction::Done{LoopResult{std::nullopt, total_tokens_used, turns, Termination::Timeout}}};
}

LoopAction LoopStateMachine::call_llm_action() const {
  return LoopAction{LoopAction::CallLLM{context.render_snapshot(context.render_budget), offered_tools()}};
}

std::vector<ToolSchema> LoopStateMachine::offered_tools() const {
  std::vector<ToolSchema> out;
  if (pending_termination) return out;
  // Room for the three tools that may be added below.
  out.reserve(tools.size() + 3);
  out.insert(out.end(), tools.begin(), tools.end());
  if (!context.available_skills.empty()) {
    // Pointers into the context's own entries, used only within this block while the context stays
    // unchanged.
    std::vector<const SkillMetadata*> skills;
    skills.reserve(context.available_skills.size());
    for (const auto& entry : context.available_skills) skills.push_back(&entry.second);
    out.push_back(skill_tool(skills));
  }
  if (context.memory_enabled) out.push_back(memory_tool());
  if (context.knowledge_enabled) out.push_back(knowledge_tool());
  return out;
}

}  // namespace kernel
