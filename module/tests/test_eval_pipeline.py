"""EvalPipeline, EvalPipelineAction and SkillCandidate from Python: the class
surface, argument errors, borrows, copies and the cycle's states."""
import unittest

from orvalin import _kernel as k

from kernel_testing import CallingSequence

D8 = ("Tagged union returned by `EvalPipeline` methods. Inspect `kind`:\n"
      "- `\"evaluate\"` \u2192 `messages` (SDK must call evaluator LLM, then `feed_eval_result`)\n"
      "- `\"done\"`     \u2192 `passed`, `feedback`, optional `skill_candidate`")

D9 = ("Kernel state machine for the evaluation cycle.\n"
      "\n"
      "Drive it like this:\n"
      "1. `feed_outcome(goal, criteria, result, attempt)` \u2192 `\"evaluate\"` action\n"
      "2. Call evaluator LLM with `action.messages`, collect the text response\n"
      "3. `feed_eval_result(text)` \u2192 `\"done\"` action\n"
      "4. Read `action.passed` / `action.feedback` / `action.skill_candidate`\n"
      "5. Call `reset()` before the next attempt")

SKILL_REPLY = ('Verdict: {"passed": true, "feedback": "Clear and complete.", '
               '"skill": {"name": "summarise_report", "description": "Summarise a report.", '
               '"when_to_use": "long reports", "content": "# Steps\\n1. Read"}}')


def evaluate(p, goal="g", criteria=(), result="r", attempt=1):
    return p.feed_outcome(goal, list(criteria), result, attempt)


class ClassSurfaceTest(unittest.TestCase):
    def test_registered_last_in_order(self):
        self.assertEqual(k.__all__[-3:], ["SkillCandidate", "EvalPipelineAction", "EvalPipeline"])

    def test_docs_and_signatures(self):
        self.assertEqual(k.EvalPipeline.__doc__, D9)
        self.assertEqual(len(D9.split("\n")), 8)
        self.assertEqual(k.EvalPipeline.__text_signature__, "(extract_skill_on_pass=True)")
        self.assertEqual(k.EvalPipelineAction.__doc__, D8)
        self.assertIsNone(k.EvalPipelineAction.__text_signature__)
        self.assertIsNone(k.SkillCandidate.__doc__)
        self.assertIsNone(k.SkillCandidate.__text_signature__)
        methods = {
            "feed_outcome": "($self, goal, criteria, result, attempt)",
            "feed_eval_result": "($self, content)",
            "is_idle": "($self)",
            "reset": "($self)",
        }
        for name, sig in methods.items():
            with self.subTest(name):
                m = getattr(k.EvalPipeline, name)
                self.assertEqual(m.__text_signature__, sig)
                self.assertIsNone(m.__doc__)

    def test_result_classes_have_no_constructor(self):
        for cls in (k.SkillCandidate, k.EvalPipelineAction):
            with self.subTest(cls.__name__):
                with self.assertRaises(TypeError) as cm:
                    cls()
                self.assertEqual(str(cm.exception), "No constructor defined for " + cls.__name__)

    def test_pipeline_repr_is_the_default(self):
        p = k.EvalPipeline()
        self.assertRegex(repr(p), r"^<builtins\.EvalPipeline object at 0x[0-9a-f]+>$")

    def test_fields_are_read_only(self):
        p = k.EvalPipeline()
        ev = evaluate(p)
        done = p.feed_eval_result(SKILL_REPLY)
        skill = done.skill_candidate
        for obj, names in ((ev, ("kind", "messages", "passed", "feedback", "skill_candidate")),
                           (skill, ("name", "description", "when_to_use", "content"))):
            for name in names:
                with self.subTest(name):
                    with self.assertRaises(AttributeError):
                        setattr(obj, name, getattr(obj, name))
                    with self.assertRaises(AttributeError):
                        delattr(obj, name)
        with self.assertRaises(AttributeError):
            p.extra = 1
        with self.assertRaises(AttributeError):
            done.extra = 1


class ConstructorTest(unittest.TestCase):
    def system_text_length(self, p):
        return len(evaluate(p).messages[0].content.encode())

    def test_extract_skill_on_pass_reaches_the_prompt(self):
        cases = [((), {}, 360), ((True,), {}, 360), ((False,), {}, 170),
                 ((), {"extract_skill_on_pass": False}, 170)]
        for args, kwargs, size in cases:
            with self.subTest(args=args, kwargs=kwargs):
                self.assertEqual(self.system_text_length(k.EvalPipeline(*args, **kwargs)), size)

    def test_constructor_errors(self):
        cases = [
            ((1,), {}, TypeError, "argument 'extract_skill_on_pass': 'int' object cannot be converted to 'PyBool'"),
            ((None,), {}, TypeError,
             "argument 'extract_skill_on_pass': 'NoneType' object cannot be converted to 'PyBool'"),
            ((True, False), {}, TypeError,
             "EvalPipeline.__new__() takes from 0 to 1 positional arguments but 2 were given"),
            ((), {"extract": True}, TypeError, "EvalPipeline.__new__() got an unexpected keyword argument 'extract'"),
            ((True,), {"extract_skill_on_pass": True}, TypeError,
             "EvalPipeline.__new__() got multiple values for argument 'extract_skill_on_pass'"),
        ]
        for args, kwargs, exc, text in cases:
            with self.subTest(text):
                with self.assertRaises(exc) as cm:
                    k.EvalPipeline(*args, **kwargs)
                self.assertEqual(str(cm.exception), text)


class CycleTest(unittest.TestCase):
    def test_evaluate_action(self):
        p = k.EvalPipeline()
        a = p.feed_outcome("Write a haiku", ("A", "B"), "leaves fall", 3)
        self.assertIsInstance(a, k.EvalPipelineAction)
        self.assertEqual(a.kind, "evaluate")
        self.assertIsNone(a.passed)
        self.assertIsNone(a.feedback)
        self.assertIsNone(a.skill_candidate)
        self.assertEqual(repr(a), 'EvalPipelineAction(kind="evaluate", passed=None)')
        system, user = a.messages
        self.assertEqual([m.role for m in a.messages], ["system", "user"])
        self.assertTrue(system.content.startswith("You are an impartial evaluator."))
        self.assertEqual(user.content,
                         "## Goal\nWrite a haiku\n\n## Criteria\n1. A\n2. B\n\n## Agent Output (attempt 3)\nleaves fall")
        for m in a.messages:
            self.assertIsNone(m.token_count)
            self.assertEqual(m.tool_calls, [])
            self.assertIsNone(m.content_parts)

    def test_done_action_and_skill(self):
        p = k.EvalPipeline()
        evaluate(p)
        d = p.feed_eval_result(SKILL_REPLY)
        self.assertEqual(d.kind, "done")
        self.assertIsNone(d.messages)
        self.assertIs(d.passed, True)
        self.assertEqual(d.feedback, "Clear and complete.")
        self.assertEqual(repr(d), 'EvalPipelineAction(kind="done", passed=Some(true))')
        s = d.skill_candidate
        self.assertIsInstance(s, k.SkillCandidate)
        self.assertEqual((s.name, s.description, s.when_to_use, s.content),
                         ("summarise_report", "Summarise a report.", "long reports", "# Steps\n1. Read"))
        self.assertEqual(repr(s), 'SkillCandidate(name="summarise_report")')

    def test_done_reprs_and_default_verdict(self):
        cases = [
            ('{"passed": false, "feedback": "no"}', False, "no", 'EvalPipelineAction(kind="done", passed=Some(false))'),
            ("", False, "No feedback provided.", 'EvalPipelineAction(kind="done", passed=Some(false))'),
            ("{" * 100000, False, "No feedback provided.", 'EvalPipelineAction(kind="done", passed=Some(false))'),
            ('{"passed": true, "feedback": "caf\u00e9 \U0001F600 \\u00e9"}', True, "caf\u00e9 \U0001F600 \u00e9",
             'EvalPipelineAction(kind="done", passed=Some(true))'),
        ]
        for reply, passed, feedback, text in cases:
            with self.subTest(reply[:40]):
                d = k.EvalPipeline().feed_eval_result(reply)
                self.assertIs(d.passed, passed)
                self.assertEqual(d.feedback, feedback)
                self.assertIsNone(d.skill_candidate)
                self.assertEqual(repr(d), text)

    def test_skill_repr_uses_the_debug_form(self):
        reply = ('{"passed": true, "feedback": "", "skill": {"name": "say \\"hi\\"\\n\\\\ \\u0301x", '
                 '"description": "", "content": ""}}')
        s = k.EvalPipeline().feed_eval_result(reply).skill_candidate
        self.assertEqual(s.name, 'say "hi"\n\\ \u0301x')
        self.assertIsNone(s.when_to_use)
        self.assertEqual(repr(s), 'SkillCandidate(name="say \\"hi\\"\\n\\\\ \\u{301}x")')

    def test_reads_are_new_copies(self):
        p = k.EvalPipeline()
        a = evaluate(p, criteria=["c"])
        first, second = a.messages, a.messages
        self.assertIsNot(first, second)
        self.assertIsNot(first[0], second[0])
        first[0].content = "changed"
        first.append(first[1])
        self.assertEqual(len(a.messages), 2)
        self.assertTrue(a.messages[0].content.startswith("You are"))
        d = p.feed_eval_result(SKILL_REPLY)
        self.assertIsNot(d.skill_candidate, d.skill_candidate)
        self.assertEqual(d.skill_candidate.name, d.skill_candidate.name)

    def test_states(self):
        p = k.EvalPipeline()
        self.assertIs(p.is_idle(), True)
        evaluate(p)
        self.assertIs(p.is_idle(), False)
        self.assertEqual(evaluate(p, goal="again").kind, "evaluate")  # a second outcome is taken
        self.assertIs(p.is_idle(), False)
        self.assertEqual(p.feed_eval_result("{}").kind, "done")
        self.assertIs(p.is_idle(), False)
        self.assertEqual(p.feed_eval_result("{}").kind, "done")  # a reply after done is read again
        self.assertIsNone(p.reset())
        self.assertIs(p.is_idle(), True)
        # A reply on a pipeline never fed an outcome is read as well.
        fresh = k.EvalPipeline()
        self.assertEqual(fresh.feed_eval_result('{"passed": true}').passed, True)
        self.assertIs(fresh.is_idle(), False)

    def test_no_argument_methods_refuse_arguments(self):
        p = k.EvalPipeline()
        with self.assertRaises(TypeError):
            p.is_idle(1)
        with self.assertRaises(TypeError):
            p.reset(None)


class ArgumentErrorTest(unittest.TestCase):
    GOOD = ("goal", ["c"], "result", 1)

    def test_feed_outcome_accepts_sequences_and_the_attempt_range(self):
        class Index:
            def __index__(self):
                return 4294967295

        class Seq:
            def __len__(self):
                return 2

            def __getitem__(self, i):
                if i >= 2:
                    raise IndexError(i)
                return "s%d" % i

        cases = [(("A", "B"), 0, "1. A\n2. B", "(attempt 0)"),
                 ([], 4294967295, "No explicit criteria \u2014 use general quality judgement.", "(attempt 4294967295)"),
                 (Seq(), Index(), "1. s0\n2. s1", "(attempt 4294967295)")]
        for criteria, attempt, criteria_text, heading in cases:
            with self.subTest(criteria_text):
                user = k.EvalPipeline().feed_outcome("g", criteria, "r", attempt).messages[1].content
                self.assertIn("## Criteria\n" + criteria_text + "\n\n", user)
                self.assertIn("## Agent Output " + heading + "\n", user)

    def test_feed_outcome_errors_leave_the_pipeline_unchanged(self):
        str_to_list = "Can't convert a `str` into a list"
        cases = [
            ({"goal": 1}, TypeError, "argument 'goal': 'int' object cannot be converted to 'PyString'"),
            ({"goal": None}, TypeError, "argument 'goal': 'NoneType' object cannot be converted to 'PyString'"),
            ({"criteria": "abc"}, TypeError, "argument 'criteria': " + str_to_list),
            ({"criteria": None}, TypeError, "argument 'criteria': 'NoneType' object cannot be converted to 'Sequence'"),
            ({"criteria": {"a"}}, TypeError, "argument 'criteria': 'set' object cannot be converted to 'Sequence'"),
            ({"criteria": ["a", 2]}, TypeError, "argument 'criteria': 'int' object cannot be converted to 'PyString'"),
            ({"result": b"x"}, TypeError, "argument 'result': 'bytes' object cannot be converted to 'PyString'"),
            ({"attempt": -1}, OverflowError, "out of range integral type conversion attempted"),
            ({"attempt": 4294967296}, OverflowError, "out of range integral type conversion attempted"),
            ({"attempt": -(2 ** 63)}, OverflowError, "out of range integral type conversion attempted"),
            ({"attempt": 2 ** 63}, OverflowError, "Python int too large to convert to C long"),
            ({"attempt": 1.0}, TypeError, "argument 'attempt': 'float' object cannot be interpreted as an integer"),
            ({"attempt": "1"}, TypeError, "argument 'attempt': 'str' object cannot be interpreted as an integer"),
            ({"attempt": None}, TypeError,
             "argument 'attempt': 'NoneType' object cannot be interpreted as an integer"),
            # The first failing argument, in parameter order, is the one reported.
            ({"goal": 1, "attempt": -1}, TypeError, "argument 'goal': 'int' object cannot be converted to 'PyString'"),
            ({"criteria": "x", "result": 2}, TypeError, "argument 'criteria': " + str_to_list),
        ]
        names = ("goal", "criteria", "result", "attempt")
        for changes, exc, text in cases:
            with self.subTest(changes=changes):
                args = dict(zip(names, self.GOOD), **changes)
                for p, idle in self.pipelines():
                    with self.assertRaises(exc) as cm:
                        p.feed_outcome(*(args[n] for n in names))
                    self.assertEqual(str(cm.exception), text)
                    with self.assertRaises(exc):
                        p.feed_outcome(**args)
                    self.assertIs(p.is_idle(), idle)

    def test_lone_surrogate_gives_the_encoding_error(self):
        for p, idle in self.pipelines():
            with self.assertRaises(UnicodeEncodeError):
                p.feed_outcome("\ud800", [], "r", 0)
            with self.assertRaises(UnicodeEncodeError):
                p.feed_eval_result("{\ud800}")
            self.assertIs(p.is_idle(), idle)

    def test_argument_list_errors(self):
        p = k.EvalPipeline()
        cases = [
            (lambda: p.feed_outcome("g", [], "r"),
             "EvalPipeline.feed_outcome() missing 1 required positional argument: 'attempt'"),
            (lambda: p.feed_outcome("g"),
             "EvalPipeline.feed_outcome() missing 3 required positional arguments: 'criteria', 'result', and 'attempt'"),
            (lambda: p.feed_outcome("g", [], "r", 1, 2),
             "EvalPipeline.feed_outcome() takes 4 positional arguments but 5 were given"),
            (lambda: p.feed_outcome("g", [], "r", 1, goal="x"),
             "EvalPipeline.feed_outcome() got multiple values for argument 'goal'"),
            (lambda: p.feed_outcome(goal="g", criteria=[], result="r", attempts=1),
             "EvalPipeline.feed_outcome() got an unexpected keyword argument 'attempts'"),
            (lambda: p.feed_eval_result(),
             "EvalPipeline.feed_eval_result() missing 1 required positional argument: 'content'"),
            (lambda: p.feed_eval_result("a", "b"),
             "EvalPipeline.feed_eval_result() takes 1 positional arguments but 2 were given"),
            (lambda: p.feed_eval_result(5),
             "argument 'content': 'int' object cannot be converted to 'PyString'"),
            (lambda: p.feed_eval_result(text="{}"),
             "EvalPipeline.feed_eval_result() got an unexpected keyword argument 'text'"),
        ]
        for call, text in cases:
            with self.subTest(text):
                with self.assertRaises(TypeError) as cm:
                    call()
                self.assertEqual(str(cm.exception), text)
                self.assertIs(p.is_idle(), True)
        self.assertEqual(p.feed_eval_result(content="{}").kind, "done")

    def pipelines(self):
        """A pipeline in each state, with the is_idle() answer it must keep."""
        awaiting = k.EvalPipeline()
        evaluate(awaiting)
        done = k.EvalPipeline()
        done.feed_eval_result("{}")
        return [(k.EvalPipeline(), True), (awaiting, False), (done, False)]


class BorrowTest(unittest.TestCase):
    def test_calls_made_while_the_arguments_are_converted(self):
        p = k.EvalPipeline()
        cases = [(p.is_idle, "Already mutably borrowed"), (p.reset, "Already borrowed"),
                 (lambda: p.feed_eval_result("{}"), "Already borrowed")]
        for call, text in cases:
            with self.subTest(text):
                with self.assertRaises(RuntimeError) as cm:
                    p.feed_outcome("g", CallingSequence("c", call), "r", 0)
                self.assertEqual(str(cm.exception), text)
                self.assertIs(p.is_idle(), True)  # the failed call left it idle
        # Borrows are released on every path: the pipeline works afterwards.
        self.assertEqual(p.feed_outcome("g", CallingSequence("c", lambda: None), "r", 0).kind, "evaluate")
        self.assertIs(p.is_idle(), False)

    def test_attempt_index_hook_cannot_reenter(self):
        p = k.EvalPipeline()
        seen = []

        class Attempt:
            def __index__(self):
                try:
                    p.is_idle()
                except RuntimeError as e:
                    seen.append(str(e))
                return 2

        self.assertEqual(p.feed_outcome("g", [], "r", Attempt()).kind, "evaluate")
        self.assertEqual(seen, ["Already mutably borrowed"])


if __name__ == "__main__":
    unittest.main()
