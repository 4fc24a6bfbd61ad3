"""The record classes: constructors and defaults, setters, reprs."""
import math
import unittest

from orvalin import _kernel as k


class DefaultsTest(unittest.TestCase):
    def test_defaults(self):
        cases = [
            (k.ContentPartObj("text"), dict(type="text", text=None, url=None, data=None, media_type=None,
                                            detail=None, call_id=None, output=None, is_error=None)),
            (k.Message("user", "hi"), dict(role="user", content="hi", token_count=None, tool_calls=[],
                                           content_parts=None)),
            (k.ToolResult("c", "o"), dict(call_id="c", output="o", is_error=False, token_count=None)),
            (k.RuntimeTask("g"), dict(goal="g", criteria=[])),
            (k.RuntimeTask("g", None), dict(criteria=[])),
            (k.LoopPolicy(), dict(max_tokens=128000, max_turns=25, max_total_tokens=1000000, timeout_ms=None)),
            (k.SkillMetadata("s"), dict(name="s", description="", when_to_use=None, allowed_tools=[], effort=None,
                                        estimated_tokens=0)),
            (k.MemoryEntry("t"), dict(text="t", score=0.0, metadata="null")),
            (k.SessionData("s", "a", []), dict(session_id="s", agent_id="a", messages=[], metadata="null",
                                               created_at_ms=0.0, updated_at_ms=0.0)),
        ]
        for obj, fields in cases:
            for name, value in fields.items():
                with self.subTest(cls=type(obj).__name__, field=name):
                    got = getattr(obj, name)
                    self.assertEqual(got, value)
                    self.assertIs(type(got), type(value))

    def test_static_part_constructors(self):
        p = k.ContentPartObj.text_part("hi")
        self.assertEqual((p.type, p.text, p.url, p.is_error), ("text", "hi", None, None))
        p = k.ContentPartObj.image_url("http://x", "high")
        self.assertEqual((p.type, p.url, p.detail, p.data, p.media_type), ("image", "http://x", "high", None, None))
        self.assertIsNone(k.ContentPartObj.image_url("u").detail)
        p = k.ContentPartObj.audio("AAA", "audio/mp3")
        self.assertEqual((p.type, p.data, p.media_type, p.text), ("audio", "AAA", "audio/mp3", None))
        p = k.ContentPartObj("x").text_part("on instance")
        self.assertEqual(p.text, "on instance")


class SetterTest(unittest.TestCase):
    def test_optional_fields_take_none_required_refuse_it(self):
        cases = [
            (k.ContentPartObj("text"), "url", "u", True),
            (k.ContentPartObj("text"), "is_error", False, True),
            (k.ContentPartObj("text"), "type", "image", False),
            (k.Message("user", "x"), "token_count", 5, True),
            (k.Message("user", "x"), "content_parts", [], True),
            (k.Message("user", "x"), "content", "y", False),
            (k.ToolResult("c", "o"), "token_count", 0, True),
            (k.ToolResult("c", "o"), "is_error", True, False),
            (k.LoopPolicy(), "timeout_ms", 10, True),
            (k.LoopPolicy(), "max_turns", 0, False),
            (k.SkillMetadata("s"), "effort", 255, True),
            (k.SkillMetadata("s"), "when_to_use", "w", True),
            (k.SkillMetadata("s"), "allowed_tools", ["a"], False),
            (k.SkillMetadata("s"), "estimated_tokens", 4294967295, False),
            (k.RuntimeTask("g"), "criteria", ["a"], False),
            (k.MemoryEntry("t"), "metadata", "{}", False),
            (k.SessionData("s", "a", []), "messages", [k.Message("user", "m")], False),
        ]
        for obj, name, value, none_ok in cases:
            with self.subTest(cls=type(obj).__name__, field=name):
                setattr(obj, name, value)
                got = getattr(obj, name)
                if isinstance(value, list) and value and not isinstance(value[0], str):
                    self.assertEqual(len(got), len(value))
                else:
                    self.assertEqual(got, value)
                if none_ok:
                    setattr(obj, name, None)
                    self.assertIsNone(getattr(obj, name))
                else:
                    with self.assertRaises(TypeError) as cm:
                        setattr(obj, name, None)
                    self.assertTrue(str(cm.exception).startswith(f"argument '{name}': "), str(cm.exception))
                with self.assertRaisesRegex(AttributeError, "^can't delete attribute$"):
                    delattr(obj, name)

    def test_is_error_refuses_ints(self):
        p = k.ContentPartObj("tool_result")
        with self.assertRaisesRegex(TypeError, "^argument 'is_error': 'int' object cannot be converted to 'PyBool'$"):
            p.is_error = 1
        p.is_error = False
        self.assertIs(p.is_error, False)

    def test_copies_are_taken(self):
        call = k.ToolCall("1", "f", "{}")
        m = k.Message("assistant", "x", tool_calls=(call, call))
        call.name = "g"
        self.assertEqual([c.name for c in m.tool_calls], ["f", "f"])
        inner = k.Message("user", "m")
        s = k.SessionData("s", "a", [inner])
        inner.content = "changed"
        self.assertEqual(s.messages[0].content, "m")
        s.messages[0].content = "again"
        self.assertEqual(s.messages[0].content, "m")
        t = k.RuntimeTask("g", ["a"])
        t.criteria.append("b")
        self.assertEqual(t.criteria, ["a"])


class ReprTest(unittest.TestCase):
    def test_reprs(self):
        cases = [
            (k.ContentPartObj.text_part("hi"), 'ContentPart(type="text")'),
            (k.ContentPartObj('vi"deo'), 'ContentPart(type="vi\\"deo")'),
            (k.Message("user", "hi"), 'Message(role="user", content="hi", tokens=None)'),
            (k.Message("user", "hi", token_count=5, content_parts=[]),
             'Message(role="user", content="hi", tokens=Some(5), parts=0)'),
            (k.Message("a\\b", "l1\nl2\t\r\0'"), 'Message(role="a\\\\b", content="l1\\nl2\\t\\r\\0\'", tokens=None)'),
            (k.Message("user", "e\u0301 \u00a0\u200b\U0001F600"),
             'Message(role="user", content="e\\u{301} \\u{a0}\\u{200b}\U0001F600", tokens=None)'),
            (k.ToolCall("c1", "search", "{}"), 'ToolCall(id="c1", name="search")'),
            (k.ToolCall("c\n1", "s", "{}"), 'ToolCall(id="c\\n1", name="s")'),
            (k.SkillMetadata("s"), 'SkillMetadata(name="s", effort=None, est_tokens=0)'),
            (k.SkillMetadata('q"\n', effort=3, estimated_tokens=1200),
             'SkillMetadata(name="q\\"\\n", effort=Some(3), est_tokens=1200)'),
            (k.MemoryEntry("t"), 'MemoryEntry(text="t", score=0)'),
            (k.MemoryEntry("t", 2.5), 'MemoryEntry(text="t", score=2.5)'),
            (k.MemoryEntry("t", 1e20), 'MemoryEntry(text="t", score=100000000000000000000)'),
            (k.MemoryEntry("t", 1e-7), 'MemoryEntry(text="t", score=0.0000001)'),
            (k.MemoryEntry("t", -0.0), 'MemoryEntry(text="t", score=-0)'),
            (k.MemoryEntry("t", math.nan), 'MemoryEntry(text="t", score=NaN)'),
            (k.MemoryEntry("t", -math.inf), 'MemoryEntry(text="t", score=-inf)'),
            (k.SessionData("s\t1", "a", []), 'SessionData(session_id="s\\t1", agent_id="a")'),
        ]
        for obj, text in cases:
            with self.subTest(text):
                self.assertEqual(repr(obj), text)

    def test_classes_without_repr_use_the_default(self):
        for obj in (k.ToolResult("c", "o"), k.ToolSchema("n", "d", "{}"), k.RuntimeTask("g"), k.LoopPolicy()):
            name = type(obj).__name__
            self.assertRegex(repr(obj), rf"^<builtins\.{name} object at 0x[0-9a-f]+>$")

    def test_repr_follows_setters(self):
        m = k.Message("user", "hi", content_parts=[k.ContentPartObj.text_part("a")])
        self.assertTrue(repr(m).endswith("parts=1)"))
        m.content_parts = None
        self.assertEqual(repr(m), 'Message(role="user", content="hi", tokens=None)')


if __name__ == "__main__":
    unittest.main()
