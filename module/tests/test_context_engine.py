"""ContextEngine: the stand-alone context engine as Python sees it."""
import unittest

from orvalin import _kernel as k

from kernel_testing import CallingSequence

DASHBOARD = ("[DASHBOARD]\nrho=0.000 budget=0 errors=0 depth=0 interrupt=false\ngoal_progress: \nplan:\n(none)\n"
             "active_questions: (none)\nscratchpad: ")
RANGE = "out of range integral type conversion attempted"


def fields(messages):
    """What a rendered list says, as plain tuples."""
    return [(m.role, m.content, m.token_count, m.content_parts, len(m.tool_calls)) for m in messages]


class ClassSurfaceTest(unittest.TestCase):
    def test_signatures_docstrings_and_method_order(self):
        cls = k.ContextEngine
        self.assertEqual(cls.__text_signature__, "(max_tokens)")
        self.assertEqual(cls.__doc__, "")
        methods = [n for n, v in vars(cls).items() if callable(v) and not n.startswith("__")]
        self.assertEqual(methods, ["add_system_message", "add_user_message", "add_assistant_message", "pressure",
                                   "total_tokens", "compress", "render", "set_available_skills"])
        signatures = {
            "add_system_message": "($self, content, tokens)", "add_user_message": "($self, content, tokens)",
            "add_assistant_message": "($self, content, tokens)", "pressure": "($self)", "total_tokens": "($self)",
            "compress": "($self)", "render": "($self, _budget)", "set_available_skills": "($self, skills)",
        }
        for name, sig in signatures.items():
            with self.subTest(name):
                self.assertEqual(getattr(cls, name).__text_signature__, sig)
        self.assertEqual(cls.compress.__doc__,
                         "Run compression at the level the current pressure recommends.\nReturns tokens saved.")
        self.assertEqual(cls.set_available_skills.__doc__,
                         "Replace the available-skills set. The kernel auto-injects the `skill`\n"
                         "meta-tool into every `CallLLM` action when skills are registered.")
        for name in ("add_system_message", "pressure", "render", "total_tokens"):
            self.assertIsNone(getattr(cls, name).__doc__)

    def test_default_repr_and_no_attributes(self):
        e = k.ContextEngine(10)
        self.assertTrue(repr(e).startswith("<builtins.ContextEngine object at 0x"), repr(e))
        with self.assertRaises(AttributeError):
            e.max_tokens = 5
        with self.assertRaises(AttributeError):
            e.max_tokens  # noqa: B018


class ArgumentTest(unittest.TestCase):
    def test_constructor_arguments(self):
        self.assertEqual(k.ContextEngine(max_tokens=4294967295).total_tokens(), 20)
        for bad in (-1, 4294967296):
            with self.subTest(bad), self.assertRaisesRegex(OverflowError, f"^{RANGE}$"):
                k.ContextEngine(bad)
        with self.assertRaises(OverflowError):
            k.ContextEngine(2 ** 64)
        with self.assertRaisesRegex(TypeError, "^argument 'max_tokens': 'str' object cannot be"):
            k.ContextEngine("100")
        with self.assertRaisesRegex(TypeError, r"^ContextEngine.__new__\(\) missing 1 required positional "
                                               r"argument: 'max_tokens'$"):
            k.ContextEngine()

    def test_bad_message_arguments_change_nothing(self):
        e = k.ContextEngine(1000)
        e.add_user_message("kept", 7)
        cases = [
            (lambda: e.add_user_message("x", -1), OverflowError, f"^{RANGE}$"),
            (lambda: e.add_assistant_message("x", 4294967296), OverflowError, f"^{RANGE}$"),
            (lambda: e.add_system_message(b"x", 5), TypeError, "^argument 'content': 'bytes' object cannot be "
                                                              "converted to 'PyString'$"),
            (lambda: e.add_user_message("x", 5.0), TypeError, "^argument 'tokens': "),
            (lambda: e.add_user_message("x", None), TypeError, "^argument 'tokens': "),
            (lambda: e.add_user_message("x"), TypeError, r"^ContextEngine.add_user_message\(\) missing 1 required "
                                                         r"positional argument: 'tokens'$"),
            (lambda: e.add_user_message("x", 1, tokens=2), TypeError, "got multiple values for argument 'tokens'"),
            (lambda: e.render(-1), OverflowError, f"^{RANGE}$"),
            (lambda: e.render("5"), TypeError, "^argument '_budget': "),
            (lambda: e.render(), TypeError, "missing 1 required positional argument: '_budget'"),
            (lambda: e.set_available_skills("abc"), TypeError, "^argument 'skills': Can't convert a `str` into a list$"),
            (lambda: e.set_available_skills(5), TypeError, "^argument 'skills': 'int' object cannot be converted to "
                                                           "'Sequence'$"),
            (lambda: e.set_available_skills([k.SkillMetadata("a"), "b"]), TypeError,
             "^argument 'skills': 'str' object cannot be converted to 'SkillMetadata'$"),
        ]
        for call, exc, pattern in cases:
            with self.subTest(pattern), self.assertRaisesRegex(exc, pattern):
                call()
        self.assertEqual(e.total_tokens(), 27)
        self.assertEqual(fields(e.render(0)), [("system", DASHBOARD, None, None, 0), ("user", "kept", 7, None, 0)])

    def test_keywords_are_matched_by_name(self):
        e = k.ContextEngine(max_tokens=1000)
        e.add_assistant_message(tokens=3, content="a")
        self.assertEqual(fields(e.render(_budget=1))[1], ("assistant", "a", 3, None, 0))


class EngineTest(unittest.TestCase):
    def test_new_engine(self):
        e = k.ContextEngine(1000)
        self.assertEqual(e.total_tokens(), 20)
        self.assertEqual(e.pressure(), 0.02)
        self.assertEqual(e.compress(), 0)
        rendered = e.render(0)
        self.assertEqual(fields(rendered), [("system", DASHBOARD, None, None, 0)])
        self.assertEqual(len(rendered[0].content.encode()), 130)
        # the argument is not used: every render spends the engine's own budget
        self.assertEqual(fields(e.render(5)), fields(rendered))
        self.assertEqual(fields(e.render(999999)), fields(rendered))

    def test_budget_zero(self):
        e = k.ContextEngine(0)
        e.add_system_message("s", 5)
        e.add_user_message("u", 4000)
        self.assertEqual(e.total_tokens(), 4025)
        self.assertEqual(e.pressure(), 0.0)
        self.assertEqual(e.compress(), 0)
        self.assertEqual(e.total_tokens(), 4025)
        self.assertEqual(e.render(0), [])

    def test_messages_render_by_zone_with_their_roles(self):
        e = k.ContextEngine(1000)
        e.add_user_message("u1", 10)
        e.add_system_message("s1", 20)
        e.add_assistant_message("a1", 30)
        e.add_user_message("zero", 0)  # adds nothing and is never rendered
        e.add_system_message("s2", 40)
        self.assertEqual(e.total_tokens(), 120)
        self.assertEqual(e.pressure(), 0.12)
        self.assertEqual(fields(e.render(0)), [
            ("system", "s1", 20, None, 0), ("system", "s2", 40, None, 0), ("system", DASHBOARD, None, None, 0),
            ("user", "u1", 10, None, 0), ("assistant", "a1", 30, None, 0)])

    def test_compress_answers(self):
        # (max_tokens, system counts, history counts, answer, total after, rendered history after)
        cases = [
            ("collapse drops the oldest", 1000, [], [500, 400], 500, 420, [("user", "m1", 400, None, 0)]),
            ("auto compacts", 1000, [], [960], 950, 30, [("user", "[1 messages compressed]", 10, None, 0)]),
            # the note counts more than the message it replaced; the dashboard no longer fits after the system zone
            ("the answer never goes below 0", 30, [10], [5], 0, 40, [("user", "[1 messages compressed]", 10, None, 0)]),
            ("snip finds no long text", 1000, [], [750], 0, 770, [("user", "m0", 750, None, 0)]),
            ("0.7 is not enough", 1000, [], [680], 0, 700, [("user", "m0", 680, None, 0)]),
        ]
        for name, budget, system, history, answer, total, after in cases:
            with self.subTest(name):
                e = k.ContextEngine(budget)
                for i, t in enumerate(system):
                    e.add_system_message(f"s{i}", t)
                for i, t in enumerate(history):
                    e.add_user_message(f"m{i}", t)
                self.assertEqual(e.compress(), answer)
                self.assertEqual(e.total_tokens(), total)
                rendered = fields(e.render(0))
                self.assertEqual([m for m in rendered if m[0] == "system"],
                                 [("system", f"s{i}", t, None, 0) for i, t in enumerate(system)]
                                 + ([("system", DASHBOARD, None, None, 0)] if budget - sum(system) >= 32 else []))
                self.assertEqual([m for m in rendered if m[0] != "system"], after)

    def test_snip_through_the_engine(self):
        e = k.ContextEngine(1000)
        e.add_assistant_message("é" * 2000, 750)  # 4000 bytes
        self.assertEqual(e.compress(), 750 - int(750 * (2015 / 4000)))
        content = e.render(0)[1].content
        self.assertEqual(content, "é" * 1000 + "... [truncated]")

    def test_rendered_messages_are_copies(self):
        e = k.ContextEngine(1000)
        e.add_user_message("hello", 3)
        first = e.render(0)
        first[1].content = "changed"
        first[1].token_count = 99
        first.clear()
        second = e.render(0)
        self.assertEqual(fields(second)[1], ("user", "hello", 3, None, 0))
        self.assertIsNot(second[1], e.render(0)[1])

    def test_set_available_skills(self):
        e = k.ContextEngine(1000)
        self.assertIsNone(e.set_available_skills([k.SkillMetadata("a", "d"), k.SkillMetadata("a", "e")]))
        self.assertIsNone(e.set_available_skills((k.SkillMetadata("b"),)))
        self.assertIsNone(e.set_available_skills([]))
        self.assertEqual(e.total_tokens(), 20)  # skills are not part of the context's size

    def test_calls_back_into_the_engine_meet_its_borrow(self):
        e = k.ContextEngine(1000)
        seen = []

        e.set_available_skills(
            CallingSequence(k.SkillMetadata("a"), e.total_tokens, e.compress, lambda: e.render(0), seen=seen))
        self.assertEqual(seen, ["Already mutably borrowed", "Already borrowed", "Already mutably borrowed"])
        self.assertEqual(e.total_tokens(), 20)


if __name__ == "__main__":
    unittest.main()
