#pragma once
// The evaluation cycle: an outcome goes in and comes back as the two messages
// for the evaluator model; the evaluator's reply goes in and comes back as a
// verdict with an optional skill proposal. No event is refused in any state.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "records/message.hpp"

namespace kernel {

// A reusable skill proposed by the evaluator. `name` is never empty, and
// `when_to_use` is never an empty text when present.
struct SkillCandidate {
  std::string name;
  std::string description;
  std::optional<std::string> when_to_use;
  std::string content;
  friend bool operator==(const SkillCandidate&, const SkillCandidate&) = default;
};

struct EvalState {
  struct Idle {
    friend bool operator==(const Idle&, const Idle&) = default;
  };
  // The goal and attempt are kept for the pending cycle only; no step reads them.
  struct AwaitingEvalResult {
    std::string goal;
    uint32_t attempt = 0;
    friend bool operator==(const AwaitingEvalResult&, const AwaitingEvalResult&) = default;
  };
  struct Done {
    friend bool operator==(const Done&, const Done&) = default;
  };
  std::variant<Idle, AwaitingEvalResult, Done> value;
};

struct EvalEvent {
  struct Outcome {
    std::string goal;
    std::vector<std::string> criteria;
    std::string result;
    uint32_t attempt = 0;
  };
  struct EvalResult {
    std::string content;
  };
  std::variant<Outcome, EvalResult> value;

  EvalEvent(Outcome o) : value(std::move(o)) {}     // NOLINT: an event is one of its kinds
  EvalEvent(EvalResult r) : value(std::move(r)) {}  // NOLINT
};

struct EvalPipelineAction {
  struct Evaluate {
    std::vector<Message> messages;  // system, then user
  };
  struct Done {
    bool passed = false;
    std::string feedback;
    std::optional<SkillCandidate> skill_candidate;
    friend bool operator==(const Done&, const Done&) = default;
  };
  std::variant<Evaluate, Done> value;
};

class EvalPipeline {
 public:
  explicit EvalPipeline(bool extract_skill_on_pass = true) noexcept : extract_skill_on_pass_(extract_skill_on_pass) {}

  // One step; consumes the event.
  EvalPipelineAction feed(EvalEvent event);

  bool is_idle() const noexcept { return std::holds_alternative<EvalState::Idle>(state_.value); }
  void reset() noexcept { state_.value = EvalState::Idle{}; }

  const EvalState& state() const noexcept { return state_; }
  bool extract_skill_on_pass() const noexcept { return extract_skill_on_pass_; }

 private:
  EvalState state_;
  bool extract_skill_on_pass_;
};

// --- the evaluator prompt -----------------------------------------------------

// Numbered criteria lines, or the fixed text for none.
std::string eval_criteria_text(const std::vector<std::string>& criteria);
// The system text, asking for a skill object when `with_skill_hint`.
std::string eval_system_text(bool with_skill_hint);
std::string eval_user_text(std::string_view goal, std::string_view criteria_text, uint32_t attempt,
                           std::string_view result);

// --- the verdict --------------------------------------------------------------

inline constexpr std::string_view kNoFeedback = "No feedback provided.";

// Reads the evaluator's reply; never fails: anything unreadable gives
// passed false, the fixed feedback and no skill.
EvalPipelineAction::Done read_verdict(std::string_view reply);

}  // namespace kernel
