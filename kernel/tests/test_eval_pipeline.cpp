/*
 * Drives an evaluation pipeline through its two events and checks what comes back. An outcome
 * (goal, criteria, result, attempt) yields an Evaluate action with a system and a user message; an
 * evaluator's reply yields a Done action with the verdict and perhaps a skill. The tests compare
 * the prompt byte for byte, then the reading of replies from well formed to random, and last the
 * moves between idle, awaiting and done. The free functions that build the prompt and read the
 * verdict are checked against the same expected values as the pipeline.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "harness/eval_pipeline.hpp"

using namespace kernel;

namespace {

const std::string kSystemWithoutHint =
    "You are an impartial evaluator. Assess whether the agent's output meets the goal and criteria.\n"
    "Respond with JSON only:\n"
    "{\"passed\": bool, \"feedback\": \"concise explanation\"}";

const std::string kSystemWithHint =
    "You are an impartial evaluator. Assess whether the agent's output meets the goal and criteria.\n"
    "Respond with JSON only:\n"
    "{\"passed\": bool, \"feedback\": \"concise explanation\"\n"
    "If passed=true and the approach is reusable, add a \"skill\" field:\n"
    "{\"name\":\"snake_case\",\"description\":\"one sentence\",\"when_to_use\":\"optional hint\","
    "\"content\":\"markdown body (no frontmatter)\"}}";

// The dash is U+2014, three bytes.
const std::string kNoCriteria = "No explicit criteria \xE2\x80\x94 use general quality judgement.";

// Feeds an outcome and unwraps the action. The check is an EXPECT because ASSERT returns void and
// cannot stand in a function with a result; on a wrong action std::get then throws, so the test
// still stops.
EvalPipelineAction::Evaluate evaluate(EvalPipeline& p, std::string goal, std::vector<std::string> criteria,
                                      std::string result, uint32_t attempt) {
  auto action = p.feed(EvalEvent::Outcome{std::move(goal), std::move(criteria), std::move(result), attempt});
  EXPECT_TRUE(std::holds_alternative<EvalPipelineAction::Evaluate>(action.value));
  return std::get<EvalPipelineAction::Evaluate>(std::move(action.value));
}

// Counterpart of evaluate for a reply. It needs no earlier outcome, since the pipeline reads a
// reply in any state.
EvalPipelineAction::Done judge(EvalPipeline& p, std::string reply) {
  auto action = p.feed(EvalEvent::EvalResult{std::move(reply)});
  EXPECT_TRUE(std::holds_alternative<EvalPipelineAction::Done>(action.value));
  return std::get<EvalPipelineAction::Done>(std::move(action.value));
}

EvalPipelineAction::Done verdict(bool passed, std::string feedback, std::optional<SkillCandidate> skill = {}) {
  return EvalPipelineAction::Done{passed, std::move(feedback), std::move(skill)};
}

// What an unreadable reply gives. A readable object without usable "passed" and "feedback" members
// gives the same value, so this result alone does not tell the two apart.
EvalPipelineAction::Done default_verdict() { return verdict(false, "No feedback provided."); }

}  // namespace

// --- prompt -------------------------------------------------------------------

TEST(EvalPrompt, SystemTextsWholeWithAndWithoutSkillHint) {
  // The sizes guard the expected constants themselves: a slip in a literal shows up here and not
  // as a puzzling difference in the prompt.
  ASSERT_EQ(kSystemWithoutHint.size(), 170u);
  ASSERT_EQ(kSystemWithHint.size(), 360u);
  for (bool hint : {false, true}) {
    EvalPipeline p(hint);
    auto e = evaluate(p, "g", {}, "r", 1);
    ASSERT_EQ(e.messages.size(), 2u);
    EXPECT_EQ(e.messages[0].text(), hint ? kSystemWithHint : kSystemWithoutHint);
  }
  // Without an argument the pipeline asks for skills, seen both in the flag and in the prompt it
  // produces.
  EXPECT_EQ(EvalPipeline().extract_skill_on_pass(), true);
  EvalPipeline defaulted;
  EXPECT_EQ(evaluate(defaulted, "g", {}, "r", 1).messages[0].text(), kSystemWithHint);
}

// Criteria are numbered from 1 and joined by single newlines, with none at the end. An empty list
// gives a sentence in place of an empty section.
TEST(EvalPrompt, CriteriaText) {
  ASSERT_EQ(kNoCriteria.size(), 55u);
  struct Case {
    std::vector<std::string> criteria;
    std::string text;
  };
  std::vector<std::string> twelve;
  std::string twelve_text;
  // Twelve entries carry the numbering into two digits, which are not padded: "9. c9" is followed
  // by "10. c10".
  for (int i = 1; i <= 12; ++i) {
    // A char, not a one-letter literal, before the std::string: GCC 12 reports a false overlap (-Wrestrict).
    twelve.push_back('c' + std::to_string(i));
    if (i > 1) twelve_text += '\n';
    twelve_text += std::to_string(i) + ". c" + std::to_string(i);
  }
  const Case cases[] = {
      {{}, kNoCriteria},
      {{"A"}, "1. A"},
      {{"A", "B"}, "1. A\n2. B"},
      // Criteria are inserted unchanged: empty, multi-line, braces, quotes.
      {{"", "two\nlines", "{\"x\": \"}\"}"}, "1. \n2. two\nlines\n3. {\"x\": \"}\"}"},
      {twelve, twelve_text},
  };
  for (const auto& c : cases) EXPECT_EQ(eval_criteria_text(c.criteria), c.text);
}

TEST(EvalPrompt, UserTextWholeAndMessageShape) {
  struct Case {
    std::string goal;
    std::vector<std::string> criteria;
    std::string result;
    uint32_t attempt;
    std::string text;
  };
  // The inputs go into the template unescaped. A goal that itself contains "## Goal" is left as it
  // is, and the NUL inside the result survives because the string is built with its length, 3 + 1
  // + 4 = 8 bytes. Empty goal and result leave their headings in place, and attempts 0 and
  // 4294967295 print as plain unsigned numbers.
  const Case cases[] = {
      {"Write a haiku",
       {"A", "B"},
       "leaves fall",
       3,
       "## Goal\nWrite a haiku\n\n## Criteria\n1. A\n2. B\n\n## Agent Output (attempt 3)\nleaves fall"},
      {"", {}, "", 0, "## Goal\n\n\n## Criteria\n" + kNoCriteria + "\n\n## Agent Output (attempt 0)\n"},
      {"g\n## Goal",
       {"c"},
       "\"quoted\" \\ {\n}",
       4294967295u,
       "## Goal\ng\n## Goal\n\n## Criteria\n1. c\n\n## Agent Output (attempt 4294967295)\n\"quoted\" \\ {\n}"},
      {"\xC3\xA9t\xC3\xA9",
       {"\xF0\x9F\x98\x80"},
       std::string("nul\0byte", 8),
       7,
       "## Goal\n\xC3\xA9t\xC3\xA9\n\n## Criteria\n1. \xF0\x9F\x98\x80\n\n## Agent Output (attempt 7)\n" +
           std::string("nul\0byte", 8)},
  };
  for (const auto& c : cases) {
    EvalPipeline p;
    auto e = evaluate(p, c.goal, c.criteria, c.result, c.attempt);
    ASSERT_EQ(e.messages.size(), 2u);
    const Message& system = e.messages[0];
    const Message& user = e.messages[1];
    EXPECT_EQ(system.role, Role::System);
    EXPECT_EQ(user.role, Role::User);
    ASSERT_TRUE(user.is_text());
    EXPECT_EQ(user.text(), c.text);
    // The free function must build the same text as the pipeline. It takes the attempt before the
    // result, the reverse of the event's order.
    EXPECT_EQ(eval_user_text(c.goal, eval_criteria_text(c.criteria), c.attempt, c.result), c.text);
    for (const Message& m : e.messages) {
      EXPECT_TRUE(m.is_text());
      EXPECT_TRUE(m.tool_calls.empty());
      // The prompt messages come without a token count, so a caller that needs one has to set it.
      EXPECT_FALSE(m.token_count.has_value());
    }
  }
}

// --- verdict reading ------------------------------------------------------------

TEST(EvalVerdict, Replies) {
  struct Case {
    const char* label;
    std::string reply;
    EvalPipelineAction::Done expected;
  };
  // The reader cuts from the first "{" to the last "}" and parses that piece strictly as one JSON
  // value. Prose, code fences, an enclosing array or a byte order mark thus fall away, while two
  // objects or a stray "}" behind the object spoil the whole piece and give the default verdict.
  // Once parsed, the members are read one by one: only a JSON true passes, so "true" and 1 count
  // as false, and feedback that is not a string is replaced by the default sentence without
  // touching "passed". Empty feedback is a string and stays.
  const Case cases[] = {
      {"plain", R"({"passed": true, "feedback": "good"})", verdict(true, "good")},
      {"prose around", "Sure! Here it is:\n```json\n{\"passed\": true, \"feedback\": \"fine\"}\n```\nBye.",
       verdict(true, "fine")},
      {"passed false", R"({"passed": false, "feedback": "missing B"})", verdict(false, "missing B")},
      {"white space inside", " \t\r\n{ \"passed\" : true ,\n\"feedback\":\"x\" }\n", verdict(true, "x")},
      {"two objects", R"({"passed": true, "feedback": "a"} and {"passed": true})", default_verdict()},
      {"text between", R"({"passed": true} junk })", default_verdict()},
      {"close before open", "} then {\"passed\": true", default_verdict()},
      {"only open", "{", default_verdict()},
      {"only close", "}", default_verdict()},
      {"empty", "", default_verdict()},
      {"blank", "   ", default_verdict()},
      {"no json", "The output passed.", default_verdict()},
      {"empty object", "{}", default_verdict()},
      // Only the braces delimit: an array around the object is cut away.
      {"array around object", "[{\"passed\": true, \"feedback\": \"a\"}]", verdict(true, "a")},
      {"array root without object", "[true, \"a\"]", default_verdict()},
      {"single quotes", "{'passed': true}", default_verdict()},
      {"trailing comma", R"({"passed": true, "feedback": "a",})", default_verdict()},
      {"passed as string", R"({"passed": "true", "feedback": "a"})", verdict(false, "a")},
      {"passed as number", R"({"passed": 1, "feedback": "a"})", verdict(false, "a")},
      {"passed null", R"({"passed": null, "feedback": "a"})", verdict(false, "a")},
      {"passed missing", R"({"feedback": "a"})", verdict(false, "a")},
      {"key case differs", R"({"Passed": true, "Feedback": "a"})", default_verdict()},
      {"feedback empty kept", R"({"passed": true, "feedback": ""})", verdict(true, "")},
      {"feedback number", R"({"passed": true, "feedback": 3})", verdict(true, "No feedback provided.")},
      {"feedback null", R"({"passed": true, "feedback": null})", verdict(true, "No feedback provided.")},
      {"feedback object", R"({"passed": true, "feedback": {"a": 1}})", verdict(true, "No feedback provided.")},
      {"feedback escapes", R"({"passed": true, "feedback": "line\nquote\" \u00e9 \ud83d\ude00"})",
       verdict(true, "line\nquote\" \xC3\xA9 \xF0\x9F\x98\x80")},
      {"duplicate key, later wins", R"({"passed": true, "passed": false, "feedback": "a"})", verdict(false, "a")},
      {"extra members ignored", R"({"score": 9, "passed": true, "feedback": "a", "notes": [1, {}]})",
       verdict(true, "a")},
      {"brace inside feedback string", R"(x {"passed": true, "feedback": "use {} here"} y)",
       verdict(true, "use {} here")},
      // The last "}" belongs to the prose, so the cut text is not one value.
      {"brace in trailing prose", R"({"passed": true, "feedback": "a"} (see {note}))", default_verdict()},
      {"invalid utf16 escape", R"({"passed": true, "feedback": "\ud800"})", default_verdict()},
      {"raw control char", "{\"passed\": true, \"feedback\": \"a\tb\"}", default_verdict()},
      {"byte order mark", "\xEF\xBB\xBF{\"passed\": true, \"feedback\": \"a\"}", verdict(true, "a")},
  };
  for (const auto& c : cases) {
    EvalPipeline p;
    // Each reply goes through a fresh pipeline and through the free function, which must agree on
    // the verdict.
    EXPECT_EQ(judge(p, c.reply), c.expected) << c.label;
    EXPECT_EQ(read_verdict(c.reply), c.expected) << c.label;
  }
}

TEST(EvalVerdict, SkillCandidates) {
  // Inserts the skill as raw JSON, so that a case can also supply null, a string or an array in
  // place of an object.
  auto with_skill = [](const std::string& skill, const char* passed = "true") {
    return std::string("{\"passed\": ") + passed + ", \"feedback\": \"f\", \"skill\": " + skill + "}";
  };
  const SkillCandidate full{"parse_csv", "Parse CSV files.", "when given csv", "# Steps\n1. read"};
  struct Case {
    const char* label;
    std::string reply;
    std::optional<SkillCandidate> skill;
  };
  // A candidate needs a non-empty name and string values for description and content, which may
  // both be empty; otherwise it is dropped whole. when_to_use is weaker: missing, empty or of the
  // wrong type, it becomes nullopt and the candidate stays. A failed verdict keeps its skill too.
  const Case cases[] = {
      {"full",
       with_skill(R"({"name":"parse_csv","description":"Parse CSV files.","when_to_use":"when given csv",)"
                  R"("content":"# Steps\n1. read"})"),
       full},
      {"passed false keeps skill",
       with_skill(R"({"name":"parse_csv","description":"Parse CSV files.","when_to_use":"when given csv",)"
                  R"("content":"# Steps\n1. read"})",
                  "false"),
       full},
      {"no when_to_use", with_skill(R"({"name":"n","description":"d","content":"c"})"),
       SkillCandidate{"n", "d", std::nullopt, "c"}},
      {"empty when_to_use", with_skill(R"({"name":"n","description":"d","when_to_use":"","content":"c"})"),
       SkillCandidate{"n", "d", std::nullopt, "c"}},
      {"when_to_use number", with_skill(R"({"name":"n","description":"d","when_to_use":5,"content":"c"})"),
       SkillCandidate{"n", "d", std::nullopt, "c"}},
      {"empty description and content", with_skill(R"({"name":"n","description":"","content":""})"),
       SkillCandidate{"n", "", std::nullopt, ""}},
      {"extra members ignored", with_skill(R"({"name":"n","description":"d","content":"c","tags":["x"]})"),
       SkillCandidate{"n", "d", std::nullopt, "c"}},
      {"empty name", with_skill(R"({"name":"","description":"d","content":"c"})"), std::nullopt},
      {"name missing", with_skill(R"({"description":"d","content":"c"})"), std::nullopt},
      {"name number", with_skill(R"({"name":1,"description":"d","content":"c"})"), std::nullopt},
      {"description missing", with_skill(R"({"name":"n","content":"c"})"), std::nullopt},
      {"description null", with_skill(R"({"name":"n","description":null,"content":"c"})"), std::nullopt},
      {"content number", with_skill(R"({"name":"n","description":"d","content":5})"), std::nullopt},
      {"content missing", with_skill(R"({"name":"n","description":"d"})"), std::nullopt},
      {"key case differs", with_skill(R"({"Name":"n","description":"d","content":"c"})"), std::nullopt},
      {"skill is a string", with_skill(R"("parse_csv")"), std::nullopt},
      {"skill is an array", with_skill(R"([{"name":"n","description":"d","content":"c"}])"), std::nullopt},
      {"skill null", with_skill("null"), std::nullopt},
  };
  // The flag shapes only the prompt. A skill in the reply is read the same way with it off, so
  // both settings share one table.
  for (bool extract : {true, false}) {
    for (const auto& c : cases) {
      EvalPipeline p(extract);
      auto v = judge(p, c.reply);
      // A dropped skill leaves the rest of the verdict as read.
      EXPECT_EQ(v.feedback, "f") << c.label;
      // The expected value hangs on the label text, so renaming that case breaks the check. The
      // string_view makes the comparison one of characters and not of pointers.
      EXPECT_EQ(v.passed, std::string_view(c.label) != "passed false keeps skill") << c.label;
      EXPECT_EQ(v.skill_candidate, c.skill) << c.label << " extract=" << extract;
    }
  }
}

TEST(EvalVerdict, NestingLimit) {
  // The verdict object is level 1; 126 more arrays reach 127 levels, one more fails.
  auto nested = [](int arrays) {
    // "passed" and "feedback" stand before the nested part, so a reader that kept what it had seen
    // before hitting the limit would return "deep". The default verdict shows that the reply is
    // refused as a whole.
    return "{\"passed\": true, \"feedback\": \"deep\", \"x\": " + std::string(arrays, '[') + std::string(arrays, ']') +
           "}";
  };
  EXPECT_EQ(read_verdict(nested(126)), verdict(true, "deep"));
  EXPECT_EQ(read_verdict(nested(127)), default_verdict());
  // Far past the limit, with objects and with arrays.
  std::string deep;
  for (int i = 0; i < 200'000; ++i) deep += "{\"a\":";
  // The braces balance, so the text is well formed and depth is the only reason to refuse it.
  deep += "1" + std::string(200'000, '}');
  EXPECT_EQ(read_verdict(deep), default_verdict());
  EXPECT_EQ(read_verdict("{\"a\":" + std::string(500'000, '[')), default_verdict());
}

TEST(EvalVerdict, HugeReplies) {
  const std::string prose(4'000'000, 'x');
  const std::string big_feedback(2'000'000, 'y');
  // The surrounding prose has no braces, so the cut still finds the object between two runs of
  // four million characters, and feedback of two million characters comes back uncut.
  EXPECT_EQ(read_verdict(prose + R"({"passed": true, "feedback": ")" + big_feedback + "\"}" + prose),
            verdict(true, big_feedback));
  EXPECT_EQ(read_verdict(prose), default_verdict());
  // The last "}" lies before the only "{", so there is no piece to cut out, however long the
  // reply.
  EXPECT_EQ(read_verdict(std::string(3'000'000, '}') + "{"), default_verdict());
}

TEST(EvalVerdict, RandomRepliesNeverThrowAndKeepSkillRules) {
  // Mutations of a verdict with a skill: whatever comes out, a candidate keeps
  // its invariants and the default verdict is exact.
  const std::string base = R"(ok {"passed": true, "feedback": "fb", "skill": {"name": "n", "description": "d", )"
                           R"("when_to_use": "w", "content": "c"}} done)";
  // Mostly JSON punctuation and the letters and digits of its literals, so edits often hit the
  // syntax. The control character and the two bytes of an e-acute, inserted one at a time, also
  // produce forbidden characters and broken UTF-8.
  const std::string alphabet = "{}[]\":,\\ntrufalse0123456789 .e-\x01\xC3\xA9";
  // With a fixed seed and plain remainders in place of library distributions, the same replies are
  // made on each run.
  std::mt19937 rng(12345);
  for (int i = 0; i < 20000; ++i) {
    std::string reply = base;
    const int edits = 1 + static_cast<int>(rng() % 4);
    // The emptiness test keeps the remainder below from dividing by zero, as erasures shorten the
    // reply.
    for (int e = 0; e < edits && !reply.empty(); ++e) {
      const std::size_t at = rng() % reply.size();
      const char ch = alphabet[rng() % alphabet.size()];
      // One edit in three overwrites a byte, one erases it, and one inserts before it, so the
      // length can shift either way.
      switch (rng() % 3) {
        case 0:
          reply[at] = ch;
          break;
        case 1:
          reply.erase(at, 1);
          break;
        default:
          reply.insert(at, 1, ch);
          break;
      }
    }
    EvalPipelineAction::Done v;
    ASSERT_NO_THROW(v = read_verdict(reply)) << reply;
    if (v.skill_candidate) {
      // Damage may drop the candidate or change its text, but one that is returned must still have
      // a name, and a when_to_use that is present must not be empty.
      EXPECT_FALSE(v.skill_candidate->name.empty()) << reply;
      if (v.skill_candidate->when_to_use) {
        EXPECT_FALSE(v.skill_candidate->when_to_use->empty()) << reply;
      }
    }
  }
}

// --- states -------------------------------------------------------------------

TEST(EvalStates, TableAndReset) {
  using S = EvalState;
  EvalPipeline p;
  EXPECT_TRUE(p.is_idle());
  EXPECT_TRUE(std::holds_alternative<S::Idle>(p.state().value));

  evaluate(p, "goal one", {"a"}, "r1", 1);
  EXPECT_FALSE(p.is_idle());
  // The waiting state keeps only the goal and the attempt; the criteria and the result live on in
  // the messages alone. The extra parentheses keep the macro from splitting its arguments at the
  // comma inside the braces.
  EXPECT_EQ(std::get<S::AwaitingEvalResult>(p.state().value), (S::AwaitingEvalResult{"goal one", 1}));

  // A second outcome replaces the pending goal and attempt.
  evaluate(p, "goal two", {}, "r2", 2);
  EXPECT_EQ(std::get<S::AwaitingEvalResult>(p.state().value), (S::AwaitingEvalResult{"goal two", 2}));

  judge(p, R"({"passed": true, "feedback": "ok"})");
  EXPECT_FALSE(p.is_idle());
  EXPECT_TRUE(std::holds_alternative<S::Done>(p.state().value));

  // A reply after "done" is read again and the pipeline stays done.
  EXPECT_EQ(judge(p, R"({"passed": false, "feedback": "again"})"), verdict(false, "again"));
  EXPECT_TRUE(std::holds_alternative<S::Done>(p.state().value));

  // An outcome after "done" starts a new cycle.
  auto e = evaluate(p, "goal three", {}, "r3", 3);
  // The 18 bytes are the 8 of the heading with its newline plus the 10 of "goal three", which
  // shows that the new prompt holds nothing of the earlier goals.
  EXPECT_EQ(e.messages[1].text().view().substr(0, 18), "## Goal\ngoal three");
  EXPECT_EQ(std::get<S::AwaitingEvalResult>(p.state().value), (S::AwaitingEvalResult{"goal three", 3}));

  p.reset();
  EXPECT_TRUE(p.is_idle());
  // Resetting an idle pipeline changes nothing.
  p.reset();
  EXPECT_TRUE(p.is_idle());
}

// Runs both events and a reset from each of the three states. An event's effect does not depend on
// the state it arrives in: a reply always ends in done, an outcome in awaiting with its own goal
// and attempt.
TEST(EvalStates, NoEventRefusedInAnyState) {
  struct Start {
    const char* label;
    // A plain function pointer is enough, since the lambdas below capture nothing. Each brings a
    // new pipeline into the starting state and ignores the returned action.
    void (*enter)(EvalPipeline&);
  };
  const Start starts[] = {
      {"idle", [](EvalPipeline&) {}},
      {"awaiting",
       [](EvalPipeline& p) {
         p.feed(EvalEvent::Outcome{"g", {}, "r", 0});
       }},
      {"done", [](EvalPipeline& p) { p.feed(EvalEvent::EvalResult{"{}"}); }},
  };
  for (const auto& s : starts) {
    {
      // Each check builds its own pipeline, because the event it feeds would otherwise change the
      // starting state of the next one.
      EvalPipeline p;
      s.enter(p);
      EXPECT_EQ(judge(p, R"({"passed": true, "feedback": "f"})"), verdict(true, "f")) << s.label;
      EXPECT_TRUE(std::holds_alternative<EvalState::Done>(p.state().value)) << s.label;
    }
    {
      // Built without the skill hint to show that the setting holds from any starting state,
      // including after a finished cycle.
      EvalPipeline p(false);
      s.enter(p);
      auto e = evaluate(p, "G", {"c"}, "R", 9);
      EXPECT_EQ(e.messages[0].text(), kSystemWithoutHint) << s.label;
      EXPECT_EQ(std::get<EvalState::AwaitingEvalResult>(p.state().value), (EvalState::AwaitingEvalResult{"G", 9}))
          << s.label;
    }
    {
      EvalPipeline p;
      s.enter(p);
      p.reset();
      EXPECT_TRUE(p.is_idle()) << s.label;
    }
  }
}
