"""The module frame: import, registration, class objects, argument matching,
conversions, borrows and faults."""
import sys
import unittest
import weakref

from orvalin import _kernel as k
from kernel_testing import ALL_CLASSES, HOOKS, run_python


class ModuleTest(unittest.TestCase):
    def test_all_lists_the_classes_in_registration_order(self):
        self.assertIsInstance(k.__all__, list)
        self.assertEqual(k.__all__, ALL_CLASSES)
        for name in k.__all__:
            self.assertIs(getattr(k, name), getattr(k, name))
            self.assertIsInstance(getattr(k, name), type)

    def test_module_holds_only_doc_all_and_classes(self):
        self.assertEqual(k.__doc__, "")
        public = {n for n in dir(k) if not n.startswith("_")}
        self.assertEqual(public, set(k.__all__))

    def test_classes_report_builtins(self):
        for name in k.__all__:
            cls = getattr(k, name)
            with self.subTest(name):
                self.assertEqual(cls.__module__, "builtins")
                self.assertEqual(cls.__qualname__, name)
                self.assertEqual(cls.__name__, name)
                self.assertEqual(repr(cls), f"<class 'builtins.{name}'>")

    def test_reimport_gives_the_same_module_and_classes(self):
        before = sys.modules.pop("orvalin._kernel")
        try:
            import importlib
            again = importlib.import_module("orvalin._kernel")
            self.assertIs(again, before)
            self.assertIs(again.Message, k.Message)
        finally:
            sys.modules["orvalin._kernel"] = before

    @unittest.skipUnless(HOOKS, "needs the test-hook build")
    def test_failed_first_import_then_retry_reuses_types(self):
        r = run_python(
            "import sys\n"
            "try:\n"
            "    from orvalin import _kernel\n"
            "except RuntimeError as e:\n"
            "    print('first', e, '|', type(e.__cause__).__name__, e.__cause__)\n"
            "print('kept', 'orvalin._kernel' in sys.modules)\n"
            "from orvalin import _kernel\n"
            "print('second', len(_kernel.__all__), _kernel._test_hook('type_creations'))\n",
            {"ORVALIN_KERNEL_TEST_FAIL_CLASS": "ToolResult"})
        self.assertIn("first An error occurred while initializing class ToolResult | ValueError "
                      "class doc cannot contain nul bytes", r.stdout, r.stderr)
        self.assertIn("kept False", r.stdout)
        # every class type created exactly once across both attempts
        self.assertIn(f"second {len(ALL_CLASSES)} {len(ALL_CLASSES)}", r.stdout, r.stderr)

    def test_interpreter_refusal_in_both_orders(self):
        # Whichever interpreter imports first keeps the module; the other is
        # refused with a message that is true for either of them.
        first_main = run_python(
            "import _testcapi\n"
            "from orvalin import _kernel\n"
            "rc = _testcapi.run_in_subinterp('from orvalin import _kernel')\n"
            "print('rc', rc)\n"
            "print('main ok', _kernel.Message('user', 'x').content)\n")
        first_sub = run_python(
            "import _testcapi\n"
            "rc = _testcapi.run_in_subinterp('from orvalin import _kernel; print(\"sub ok\", len(_kernel.__all__))')\n"
            "print('rc', rc)\n"
            "try:\n"
            "    from orvalin import _kernel\n"
            "except ImportError as e:\n"
            "    print('main refused:', e)\n"
            "else:\n"
            "    print('main imported')\n")
        self.assertEqual(first_main.returncode, 0, first_main.stderr)
        self.assertEqual(first_sub.returncode, 0, first_sub.stderr)
        self.assertIn("rc -1", first_main.stdout)
        self.assertIn("main ok x", first_main.stdout)
        self.assertIn(f"sub ok {len(ALL_CLASSES)}\nrc 0\n", first_sub.stdout)
        refused = [line for line in first_sub.stdout.splitlines() if line.startswith("main refused: ")]
        self.assertEqual(len(refused), 1, first_sub.stdout)
        text = refused[0][len("main refused: "):]
        self.assertIn("does not support sub-interpreters", text)
        self.assertNotIn("main interpreter", text)
        self.assertIn(f"ImportError: {text}\n", first_main.stderr)

    def test_import_creates_no_kernel_object(self):
        r = run_python("import gc\nfrom orvalin import _kernel as k\n"
                       "print(sum(type(o).__module__ == 'builtins' and type(o).__name__ in k.__all__ "
                       "for o in gc.get_objects()))\n")
        self.assertEqual(r.stdout.strip(), "0", r.stderr)


class ClassObjectTest(unittest.TestCase):
    def test_docs_and_text_signatures(self):
        self.assertEqual(k.LoopPolicy.__text_signature__,
                         "(max_tokens=128000, max_turns=25, max_total_tokens=1000000, timeout_ms=None)")
        self.assertEqual(k.LoopPolicy.__doc__, "")
        self.assertEqual(k.MemoryEntry.__doc__, "A long-term memory entry as stored by the agent.")
        self.assertEqual(k.ContentPartObj.text_part.__text_signature__, "(text)")
        self.assertEqual(k.ContentPartObj.image_base64.__text_signature__, "(data, media_type, detail=None)")
        self.assertIsNone(k.ContentPartObj.text_part.__doc__)
        self.assertEqual(k.ToolCall.arguments.__doc__,
                         "Arguments encoded as a JSON string. Python: `json.dumps(args)`.")
        self.assertIsNone(k.ToolCall.id.__doc__)
        self.assertEqual(k.SessionData.metadata.__doc__, "JSON-encoded metadata blob.")

    # Record constructors: the signature shows each field's default, and an
    # object made without the argument holds exactly that default.
    RECORD_SIGNATURES = [
        (k.Message, "(role, content, token_count=None, tool_calls=None, content_parts=None)",
         ("user", "hi"), {"tool_calls": []}),
        (k.ToolResult, "(call_id, output, is_error=False, token_count=None)", ("c", "out"), {}),
        (k.RuntimeTask, "(goal, criteria=None)", ("g",), {"criteria": []}),
        (k.LoopPolicy, "(max_tokens=128000, max_turns=25, max_total_tokens=1000000, timeout_ms=None)", (), {}),
        (k.SkillMetadata,
         "(name, description=..., when_to_use=None, allowed_tools=None, effort=None, estimated_tokens=0)",
         ("s",), {"description": "", "allowed_tools": []}),
        (k.SessionData, "(session_id, agent_id, messages, metadata=..., created_at_ms=0.0, updated_at_ms=0.0)",
         ("s", "a", []), {"metadata": "null"}),
        (k.MemoryEntry, "(text, score=0.0, metadata=...)", ("t",), {"metadata": "null"}),
        (k.ContentPartObj,
         "(type, text=None, url=None, data=None, media_type=None, detail=None, call_id=None, output=None, "
         "is_error=None)", ("text",), {}),
        (k.RuntimeSignal,
         '(source, urgency, summary, signal_type="event", payload="null", dedupe_key=None, timestamp_ms=0.0)',
         ("s", "low", "x"), {}),
    ]

    def test_record_signatures_show_the_defaults_objects_get(self):
        for cls, sig, required, held in self.RECORD_SIGNATURES:
            with self.subTest(cls=cls.__name__):
                self.assertEqual(cls.__text_signature__, sig)
                obj = cls(*required)
                for param in sig[1:-1].split(", "):
                    if "=" not in param:
                        continue
                    name, shown = param.split("=", 1)
                    expected = held[name] if name in held else eval(shown)
                    got = getattr(obj, name)
                    self.assertEqual((name, got, type(got)), (name, expected, type(expected)))

    def test_no_subclass_no_dict_no_weakref(self):
        with self.assertRaises(TypeError):
            type("Sub", (k.Message,), {})
        m = k.Message("user", "hi")
        with self.assertRaises(AttributeError):
            m.extra = 1
        with self.assertRaises(TypeError):
            weakref.ref(m)
        other = k.Message("user", "hi")
        self.assertNotEqual(m, other)
        self.assertEqual(m, m)
        self.assertIsInstance(hash(m), int)

    def test_classes_are_immutable(self):
        # Replacing or removing a class's constructor, repr, methods or
        # attributes, or adding one, is refused and leaves the class as it was.
        def replacement(*args):
            return None

        for name in k.__all__:
            cls = getattr(k, name)
            members = [n for n in vars(cls) if not n.startswith("__")]
            with self.subTest(name):
                self.assertTrue(members)
                before = dict(vars(cls))
                for attr in ["__new__", "__repr__", "__init__", "__doc__", "extra", *members]:
                    for value in (staticmethod(replacement), property(replacement), replacement):
                        with self.assertRaisesRegex(TypeError, f"immutable type 'builtins.{name}'"):
                            setattr(cls, attr, value)
                    with self.assertRaisesRegex(TypeError, f"immutable type 'builtins.{name}'"):
                        delattr(cls, attr)
                self.assertEqual(dict(vars(cls)), before)
        m = k.Message("user", "hi")
        self.assertEqual((m.role, repr(m)), ("user", 'Message(role="user", content="hi", tokens=None)'))

    def test_patched_constructor_reproducer_exits_cleanly(self):
        r = run_python(
            "from orvalin import _kernel as k\n"
            "for name in ('LoopAction', 'Message', 'LoopStateMachine', 'MemoryEntry', 'SignalRouter'):\n"
            "    cls = getattr(k, name)\n"
            "    try:\n"
            "        cls.__new__ = staticmethod(lambda c, *a: object.__new__(c))\n"
            "    except TypeError:\n"
            "        print('refused', name)\n"
            "    for make in (lambda: cls.__new__(cls), lambda: object.__new__(cls)):\n"
            "        try:\n"
            "            o = make()\n"
            "            print('made', name, o.kind if name == 'LoopAction' else repr(o))\n"
            "        except TypeError:\n"
            "            print('no object', name)\n"
            "print('done')\n")
        self.assertEqual(r.returncode, 0, r.stderr)
        expected = "".join(f"refused {n}\nno object {n}\nno object {n}\n"
                           for n in ("LoopAction", "Message", "LoopStateMachine", "MemoryEntry", "SignalRouter"))
        self.assertEqual(r.stdout, expected + "done\n", r.stderr)

    def test_attribute_rules(self):
        m = k.Message("user", "hi")
        with self.assertRaisesRegex(AttributeError, "^can't delete attribute$"):
            del m.role
        with self.assertRaises(AttributeError):
            m.tool_calls = []
        with self.assertRaises(AttributeError):
            del m.tool_calls
        m.role = "wizard"
        self.assertEqual(m.role, "wizard")

    def test_reads_are_new_objects(self):
        m = k.Message("assistant", "x", tool_calls=[k.ToolCall("1", "f", "{}")],
                      content_parts=[k.ContentPartObj.text_part("a")])
        a, b = m.tool_calls, m.tool_calls
        self.assertIsNot(a, b)
        self.assertIsNot(a[0], b[0])
        a.append(k.ToolCall("2", "g", "{}"))
        a[0].name = "changed"
        self.assertEqual([c.name for c in m.tool_calls], ["f"])
        parts = m.content_parts
        parts[0].text = "changed"
        self.assertEqual(m.content_parts[0].text, "a")


class ArgumentMatchingTest(unittest.TestCase):
    def test_argument_list_errors(self):
        cases = [
            (lambda: k.ToolCall(), "ToolCall.__new__() missing 3 required positional arguments: "
                                   "'id', 'name', and 'arguments'"),
            (lambda: k.ToolCall("a"), "ToolCall.__new__() missing 2 required positional arguments: "
                                      "'name' and 'arguments'"),
            (lambda: k.ToolCall("a", "b"), "ToolCall.__new__() missing 1 required positional argument: "
                                           "'arguments'"),
            (lambda: k.ToolCall(name="n", arguments="{}"), "ToolCall.__new__() missing 1 required positional "
                                                           "argument: 'id'"),
            (lambda: k.ToolCall(1, 2, 3, 4), "ToolCall.__new__() takes 3 positional arguments but 4 were given"),
            (lambda: k.LoopPolicy(1, 2, 3, 4, 5),
             "LoopPolicy.__new__() takes from 0 to 4 positional arguments but 5 were given"),
            (lambda: k.ContentPartObj.audio("d"), "ContentPartObj.audio() missing 1 required positional "
                                                  "argument: 'media_type'"),
            (lambda: k.ContentPartObj.text_part("a", "b"),
             "ContentPartObj.text_part() takes 1 positional arguments but 2 were given"),
            (lambda: k.ToolCall("a", "b", "c", x=1), "ToolCall.__new__() got an unexpected keyword argument 'x'"),
            (lambda: k.ToolCall("a", "b", "c", id="d"), "ToolCall.__new__() got multiple values for argument 'id'"),
            (lambda: k.ContentPartObj.image_url("u", url="v"),
             "ContentPartObj.image_url() got multiple values for argument 'url'"),
        ]
        for call, text in cases:
            with self.subTest(text):
                with self.assertRaises(TypeError) as cm:
                    call()
                self.assertEqual(str(cm.exception), text)

    def test_keywords_in_any_order(self):
        c = k.ToolCall(arguments="{}", id="i", name="n")
        self.assertEqual((c.id, c.name, c.arguments), ("i", "n", "{}"))
        p = k.ContentPartObj.image_base64(media_type="image/png", data="AAAA")
        self.assertEqual((p.type, p.data, p.media_type, p.detail), ("image", "AAAA", "image/png", None))


class ConversionTest(unittest.TestCase):
    def test_conversion_errors(self):
        class Str(str):
            pass

        class Idx:
            def __index__(self):
                return 7

        cases = [
            (lambda: k.ToolCall(1, "n", "{}"), TypeError,
             "argument 'id': 'int' object cannot be converted to 'PyString'"),
            (lambda: k.ToolCall(None, "n", "{}"), TypeError,
             "argument 'id': 'NoneType' object cannot be converted to 'PyString'"),
            (lambda: k.ToolResult("c", "o", is_error=1), TypeError,
             "argument 'is_error': 'int' object cannot be converted to 'PyBool'"),
            (lambda: k.ToolResult("c", "o", is_error=None), TypeError,
             "argument 'is_error': 'NoneType' object cannot be converted to 'PyBool'"),
            (lambda: k.ToolResult("c", "o", token_count=-1), OverflowError,
             "out of range integral type conversion attempted"),
            (lambda: k.ToolResult("c", "o", token_count=2**32), OverflowError,
             "out of range integral type conversion attempted"),
            (lambda: k.SkillMetadata("s", effort=256), OverflowError,
             "out of range integral type conversion attempted"),
            (lambda: k.ToolResult("c", "o", token_count=2**64), OverflowError, None),
            (lambda: k.LoopPolicy(max_total_tokens=-1), OverflowError, None),
            (lambda: k.LoopPolicy(max_total_tokens=2**64), OverflowError, None),
            (lambda: k.LoopPolicy(max_tokens=2.0), TypeError, "argument 'max_tokens': "),
            (lambda: k.LoopPolicy(max_tokens=None), TypeError, "argument 'max_tokens': "),
            (lambda: k.MemoryEntry("t", score="x"), TypeError, "argument 'score': "),
            (lambda: k.MemoryEntry("t", score=None), TypeError, "argument 'score': "),
            (lambda: k.MemoryEntry("t", score=10**400), OverflowError, None),
            (lambda: k.RuntimeTask("g", "a,b"), TypeError, "argument 'criteria': "),
            (lambda: k.RuntimeTask("g", {"a"}), TypeError,
             "argument 'criteria': 'set' object cannot be converted to 'Sequence'"),
            (lambda: k.RuntimeTask("g", ["a", 1]), TypeError,
             "argument 'criteria': 'int' object cannot be converted to 'PyString'"),
            (lambda: k.Message("user", "x", tool_calls=[k.ContentPartObj("text")]), TypeError,
             "argument 'tool_calls': 'ContentPartObj' object cannot be converted to 'ToolCall'"),
            (lambda: k.SessionData("s", "a", "msgs"), TypeError, "argument 'messages': "),
            (lambda: k.ToolCall("\ud800", "n", "{}"), UnicodeEncodeError, None),
        ]
        for call, exc, text in cases:
            with self.subTest(text=text, exc=exc):
                with self.assertRaises(exc) as cm:
                    call()
                if text is not None:
                    self.assertTrue(str(cm.exception).startswith(text), str(cm.exception))
                if exc is OverflowError:
                    self.assertNotIn("argument", str(cm.exception))
        # accepted forms
        self.assertEqual(k.LoopPolicy(max_tokens=True).max_tokens, 1)
        self.assertEqual(k.LoopPolicy(max_turns=Idx()).max_turns, 7)
        self.assertEqual(k.LoopPolicy(max_total_tokens=2**64 - 1).max_total_tokens, 2**64 - 1)
        self.assertEqual(k.ToolCall(Str("a"), "n", "{}").id, "a")
        self.assertEqual(k.MemoryEntry("t", score=1).score, 1.0)
        self.assertEqual(k.RuntimeTask("g", ("a", "b")).criteria, ["a", "b"])

    def test_flags_accept_numpy_bool_scalars_only(self):
        def scalar_type(name, module):
            return type(name, (), {"__module__": module, "__bool__": lambda self: True})

        for name in ("bool_", "bool"):
            self.assertIs(k.ToolResult("c", "o", is_error=scalar_type(name, "numpy")()).is_error, True)
        for name, module in (("bool_", "fakenumpy"), ("boolean", "numpy")):
            with self.assertRaisesRegex(TypeError, f"^argument 'is_error': '{name}' object cannot be converted "
                                                   "to 'PyBool'$"):
                k.ToolResult("c", "o", is_error=scalar_type(name, module)())

    def test_type_error_cause_is_kept(self):
        class Bad:
            def __index__(self):
                try:
                    raise KeyError("inner")
                except KeyError as e:
                    raise TypeError("boom") from e

        with self.assertRaises(TypeError) as cm:
            k.LoopPolicy(max_turns=Bad())
        self.assertEqual(str(cm.exception), "argument 'max_turns': boom")
        self.assertIsInstance(cm.exception.__cause__, KeyError)

    def test_non_type_errors_pass_unchanged(self):
        class Bad:
            def __index__(self):
                raise ZeroDivisionError("x")

        with self.assertRaises(ZeroDivisionError):
            k.LoopPolicy(max_turns=Bad())

    def test_sequences_that_raise_or_lie_about_length(self):
        class Seq:
            def __len__(self):
                raise RuntimeError("no len")

            def __getitem__(self, i):
                if i < 2:
                    return f"c{i}"
                raise IndexError

        self.assertEqual(k.RuntimeTask("g", Seq()).criteria, ["c0", "c1"])

        class Broken:
            def __len__(self):
                return 1

            def __getitem__(self, i):
                raise ValueError("broken item")

        with self.assertRaisesRegex(ValueError, "broken item"):
            k.RuntimeTask("g", Broken())

    def test_setter_converts_before_borrowing(self):
        m = k.Message("user", "hi")
        seen = []

        class Parts:
            def __len__(self):
                return 1

            def __getitem__(self, i):
                if i == 0:
                    seen.append(repr(m))  # the message is not borrowed yet
                    return k.ContentPartObj.text_part("p")
                raise IndexError

        m.content_parts = Parts()
        self.assertEqual(seen, ['Message(role="user", content="hi", tokens=None)'])
        self.assertEqual(len(m.content_parts), 1)

    def test_failed_setter_leaves_value(self):
        m = k.Message("user", "hi", token_count=3)
        with self.assertRaises(OverflowError):
            m.token_count = 2**32
        self.assertEqual(m.token_count, 3)
        t = k.RuntimeTask("g", ["a"])
        with self.assertRaises(TypeError):
            t.criteria = ["b", 2]
        self.assertEqual(t.criteria, ["a"])


class OutsideTextInErrorsTest(unittest.TestCase):
    def test_error_texts_keep_nul_characters(self):
        # A text from outside stands whole in the error it causes, NULs
        # included, on every road that converts a message or names a type.
        class Odd:
            pass

        Odd.__qualname__ = "od\x00d"
        roles = ("assis\x00tant", "\x00", "user\x00")

        def via_reply(role):
            k.LoopStateMachine(k.LoopPolicy()).feed_llm_response(k.Message(role, "x"))

        def via_reply_after_setter(role):
            msg = k.Message("assistant", "x", tool_calls=[k.ToolCall("c", "f", "{}")])
            msg.role = role
            self.assertEqual(msg.role, role)
            k.LoopStateMachine(k.LoopPolicy()).feed_llm_response(msg)

        def via_session(role):
            sessions = [k.SessionData("s1", "a", [k.Message("user", "ok")]),
                        k.SessionData("s2", "a", [k.Message("user", "ok"), k.Message(role, "x")])]
            k.IdlePipeline("a").feed_trigger(sessions, [], 0.0)

        cases = [(road, role, ValueError, "invalid role: " + role)
                 for road in (via_reply, via_reply_after_setter, via_session) for role in roles]
        cases += [
            (lambda _: k.Message(Odd(), "x"), None, TypeError,
             "argument 'role': 'od\x00d' object cannot be converted to 'PyString'"),
            (lambda _: setattr(k.Message("user", "x"), "content", Odd()), None, TypeError,
             "argument 'content': 'od\x00d' object cannot be converted to 'PyString'"),
            (lambda _: k.LoopStateMachine(Odd()), None, TypeError,
             "argument 'policy': 'od\x00d' object cannot be converted to 'LoopPolicy'"),
            (lambda _: k.Message("user", "x", **{"to\x00ken": 1}), None, TypeError,
             "Message.__new__() got an unexpected keyword argument 'to\x00ken'"),
        ]
        for road, arg, exc, text in cases:
            with self.subTest(road=getattr(road, "__name__", road), text=text):
                with self.assertRaises(exc) as cm:
                    road(arg)
                self.assertEqual(str(cm.exception), text)


@unittest.skipUnless(HOOKS, "needs the test-hook build")
class FaultTest(unittest.TestCase):
    def test_fault_reaches_python_as_internal_fault(self):
        r = run_python(
            "from orvalin import _kernel as k\n"
            "k._test_hook('fault_next_call')\n"
            "try:\n"
            "    k.ToolCall('a', 'b', 'c')\n"
            "except Exception:\n"
            "    print('caught as Exception')\n"
            "except BaseException as e:\n"
            "    t = type(e)\n"
            "    print('fault', t.__name__, t.__module__, issubclass(t, Exception), t.__bases__[0].__name__, e)\n"
            "print('after', k.ToolCall('a', 'b', 'c').id)\n")
        self.assertIn("fault InternalFault _kernel False BaseException test fault injected", r.stdout, r.stderr)
        self.assertIn("test fault injected into a kernel call", r.stderr)
        self.assertIn("after a", r.stdout)


if __name__ == "__main__":
    unittest.main()
