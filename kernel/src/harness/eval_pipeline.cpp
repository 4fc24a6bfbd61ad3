/*
 * Has an agent's output judged in two feeds. The first event brings the goal, criteria and result
 * and becomes a system and a user message for the evaluator; the second brings the evaluator's
 * reply, which is read into a verdict. A reply that cannot be parsed still gives a verdict, with
 * stock feedback, and not a failure. The state records the stage and the goal being judged, but
 * feed chooses its path by the kind of event alone.
 */
#include "harness/eval_pipeline.hpp"

#include <charconv>
#include <cstring>
#include <utility>

#include "json/json.hpp"

namespace kernel {
namespace {

// The head ends after "concise explanation" and its quote; the hint opens with
// the line feed before its first line; one brace closes either form.
constexpr std::string_view kSystemHead =
    "You are an impartial evaluator. Assess whether the agent's output meets the goal and criteria.\n"
    "Respond with JSON only:\n"
    "{\"passed\": bool, \"feedback\": \"concise explanation\"";
constexpr std::string_view kSkillHint =
    "\nIf passed=true and the approach is reusable, add a \"skill\" field:\n"
    "{\"name\":\"snake_case\",\"description\":\"one sentence\",\"when_to_use\":\"optional hint\","
    "\"content\":\"markdown body (no frontmatter)\"}";
constexpr std::string_view kNoCriteria = "No explicit criteria \u2014 use general quality judgement.";

// Sizes are in bytes, not characters: the dash in kNoCriteria takes three in UTF-8. An edit that
// changes a text's length must change its number here too, or the build stops.
static_assert(kSystemHead.size() == 169);
static_assert(kSkillHint.size() == 190);
static_assert(kNoCriteria.size() == 55);

void append_decimal(std::string& out, uint64_t n) {
  // A 64-bit number has at most 20 decimal digits, so to_chars cannot run out of room and its
  // error code is not read.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, n);
  out.append(buf, r.ptr);
}

// Position of the last `c`, or npos. string_view::rfind walks back one byte
// at a time; replies can be megabytes of prose.
std::size_t last_of(std::string_view text, char c) noexcept {
#if defined(__GLIBC__)
  const void* p = ::memrchr(text.data(), c, text.size());
  return p ? static_cast<std::size_t>(static_cast<const char*>(p) - text.data()) : std::string_view::npos;
#else
  return text.rfind(c);
#endif
}

// Null for a missing key and for a value that is not a string, so callers treat both alike. The
// pointer leads into obj and must not outlive it.
const std::string* string_member(const JsonObject& obj, std::string_view key) {
  const JsonValue* v = obj.find(key);
  return v && v->is_string() ? &v->as_string() : nullptr;
}

std::optional<SkillCandidate> read_skill(const JsonObject& verdict) {
  const JsonValue* skill = verdict.find("skill");
  if (!skill || !skill->is_object()) return std::nullopt;
  const JsonObject& obj = skill->as_object();
  const std::string* name = string_member(obj, "name");
  const std::string* description = string_member(obj, "description");
  const std::string* content = string_member(obj, "content");
  // All or nothing: one missing or mistyped field drops the whole candidate. The name must also be
  // non-empty, while description and content may be empty strings.
  if (!name || name->empty() || !description || !content) return std::nullopt;
  SkillCandidate c;
  c.name = *name;
  c.description = *description;
  if (const std::string* when = string_member(obj, "when_to_use"); when && !when->empty()) c.when_to_use = *when;
  c.content = *content;
  return c;
}

}  // namespace

std::string eval_criteria_text(const std::vector<std::string>& criteria) {
  if (criteria.empty()) return std::string(kNoCriteria);
  std::size_t size = 0;
  // The 24 covers up to 20 digits, the dot, the space and the line feed, so the appends below
  // never outgrow the reservation.
  for (const auto& c : criteria) size += c.size() + 24;
  std::string out;
  out.reserve(size);
  uint64_t position = 0;
  for (const auto& c : criteria) {
    // The position is still 0 at the first item, so line feeds stand between items and none
    // follows the last. Two criteria come out numbered 1 and 2.
    if (position) out.push_back('\n');
    append_decimal(out, ++position);
    out += ". ";
    out += c;
  }
  return out;
}

std::string eval_system_text(bool with_skill_hint) {
  std::string out;
  out.reserve(kSystemHead.size() + kSkillHint.size() + 1);
  out += kSystemHead;
  if (with_skill_hint) out += kSkillHint;
  out.push_back('}');
  return out;
}

std::string eval_user_text(std::string_view goal, std::string_view criteria_text, uint32_t attempt,
                           std::string_view result) {
  constexpr std::string_view kGoal = "## Goal\n";
  constexpr std::string_view kCriteria = "\n\n## Criteria\n";
  constexpr std::string_view kOutput = "\n\n## Agent Output (attempt ";
  std::string out;
  // The 12 is ten digits for the largest 32-bit attempt plus the closing bracket and its line
  // feed.
  out.reserve(kGoal.size() + goal.size() + kCriteria.size() + criteria_text.size() + kOutput.size() + 12 +
              result.size());
  out += kGoal;
  out += goal;
  out += kCriteria;
  out += criteria_text;
  out += kOutput;
  append_decimal(out, attempt);
  out += ")\n";
  out += result;
  return out;
}

EvalPipelineAction::Done read_verdict(std::string_view reply) {
  // The evaluator may wrap its object in prose: read from the first opening
  // brace through the last closing one.
  std::string_view text = reply;
  const std::size_t open = reply.find('{');
  const std::size_t close = last_of(reply, '}');
  // A closing brace that comes before the first opening one would make the length below wrap. For
  // "} {" the positions are 0 and 2, so the whole reply goes to the parser as it stands.
  if (open != std::string_view::npos && close != std::string_view::npos && close > open) {
    text = reply.substr(open, close - open + 1);
  }

  EvalPipelineAction::Done verdict;
  // Set before parsing, so that each early return below already carries feedback.
  verdict.feedback = std::string(kNoFeedback);
  auto parsed = JsonValue::parse_strict(text);
  if (!parsed) return verdict;
  const JsonValue& root = parsed.value();
  if (!root.is_object()) return verdict;
  const JsonObject& obj = root.as_object();

  // A member of the wrong type is passed over: "passed" given as the string "true" leaves the
  // default in place, and the other members are still read.
  if (const JsonValue* passed = obj.find("passed"); passed && passed->is_bool()) verdict.passed = passed->as_bool();
  if (const std::string* feedback = string_member(obj, "feedback")) verdict.feedback = *feedback;
  // Read whenever present: whether to ask for one is the prompt's business,
  // whether to keep one is the caller's.
  verdict.skill_candidate = read_skill(obj);
  return verdict;
}

EvalPipelineAction EvalPipeline::feed(EvalEvent event) {
  if (auto* outcome = std::get_if<EvalEvent::Outcome>(&event.value)) {
    const std::string criteria = eval_criteria_text(outcome->criteria);
    EvalPipelineAction::Evaluate evaluate;
    evaluate.messages.reserve(2);
    evaluate.messages.push_back(Message::text_message(Role::System, eval_system_text(extract_skill_on_pass_)));
    // The prompt copies the goal, so it must be built before the goal is moved into the state
    // below.
    evaluate.messages.push_back(
        Message::text_message(Role::User, eval_user_text(outcome->goal, criteria, outcome->attempt, outcome->result)));
    // A pending goal is dropped: the newest outcome is the one being judged.
    state_.value = EvalState::AwaitingEvalResult{std::move(outcome->goal), outcome->attempt};
    return EvalPipelineAction{std::move(evaluate)};
  }
  // Whatever is not an Outcome has to be an EvalResult; std::get throws on any other kind.
  auto& result = std::get<EvalEvent::EvalResult>(event.value);
  state_.value = EvalState::Done{};
  return EvalPipelineAction{read_verdict(result.content)};
}

}  // namespace kernel
