"""LoopStateMachine and its results as the SDK sees them: the class surface,
conversions and their errors, borrows, reprs, snapshots, and whole runs."""
import json
import unittest

from orvalin import _kernel as k

from kernel_testing import CallingSequence

DASH = "[DASHBOARD]"

D1 = ("Tagged union for `LoopAction`. Inspect `kind` then read the matching field:\n"
      "- `kind == \"call_llm\"`      \u2192 `messages`, `tools` (includes `skill` meta-tool when skills registered)\n"
      "- `kind == \"execute_tools\"` \u2192 `calls`\n"
      "- `kind == \"done\"`          \u2192 `result`")
D2 = "Tagged union for `LoopObservation`. Inspect `kind`:\n- `kind == \"compressed\"` \u2192 `action`, `rho_after`"

SKILL_PARAMS = ('{"properties":{"name":{"description":"The name of the skill to load.","type":"string"}},'
                '"required":["name"],"type":"object"}')
MEMORY_PARAMS = ('{"properties":{"query":{"description":"Natural-language description of what you want to recall.",'
                 '"type":"string"},"top_k":{"description":"Maximum number of memory entries to return. Defaults to 5.",'
                 '"type":"integer"}},"required":["query"],"type":"object"}')
KNOWLEDGE_PARAMS = ('{"properties":{"query":{"description":"What you want to look up.","type":"string"},'
                    '"top_k":{"description":"Maximum number of results to return. Defaults to 5.","type":"integer"}},'
                    '"required":["query"],"type":"object"}')


def machine(**policy):
    return k.LoopStateMachine(k.LoopPolicy(**policy))


def reply(tokens=None, calls=(), content="ok"):
    return k.Message("assistant", content, tokens, [k.ToolCall(*c) for c in calls])


def results(*items):
    return [k.ToolResult(cid, out, token_count=t) for cid, out, t in items]


class ClassSurfaceTest(unittest.TestCase):
    def test_docs_and_signatures(self):
        self.assertEqual(k.LoopStateMachine.__text_signature__, "(policy)")
        self.assertEqual(k.LoopStateMachine.__doc__, "")
        self.assertEqual(k.LoopAction.__doc__, D1)
        self.assertEqual(k.LoopObservation.__doc__, D2)
        self.assertIsNone(k.LoopResult.__doc__)
        for cls in (k.LoopAction, k.LoopObservation, k.LoopResult):
            self.assertIsNone(getattr(cls, "__text_signature__", None))
        methods = [
            ("set_available_skills", "($self, skills)", "Convenience: forward to inner ContextManager for skill "
             "registration\nwithout making the user juggle two objects."),
            ("set_memory_enabled", "($self, enabled)", "Enable the `memory` meta-tool. Call with `True` when a "
             "DreamStore and agent_id\nare configured \u2014 the SDK layer intercepts `memory` tool calls and runs "
             "the search."),
            ("set_knowledge_enabled", "($self, enabled)", "Enable the `knowledge` meta-tool. Call with `True` when a "
             "KnowledgeSource\nis configured \u2014 the SDK layer intercepts `knowledge` tool calls and runs "
             "retrieval."),
            ("set_tools", "($self, tools)", None), ("start", "($self, task)", None),
            ("feed_llm_response", "($self, message)", None), ("feed_tool_results", "($self, results)", None),
            ("feed_timeout", "($self)", None), ("is_terminal", "($self)", None), ("turn", "($self)", None),
            ("pressure", "($self)", None), ("take_observations", "($self)", None),
            ("render", "($self)", "Read-only access to the rendered context for inspection / LLM call building."),
        ]
        for name, sig, doc in methods:
            with self.subTest(name):
                fn = getattr(k.LoopStateMachine, name)
                self.assertEqual(fn.__text_signature__, sig)
                self.assertEqual(fn.__doc__, doc)

    def test_result_classes_cannot_be_built_or_changed(self):
        for cls in (k.LoopResult, k.LoopAction, k.LoopObservation):
            with self.subTest(cls.__name__):
                with self.assertRaises(TypeError) as cm:
                    cls()
                self.assertEqual(str(cm.exception), "No constructor defined for " + cls.__name__)
        a = machine().start(k.RuntimeTask("g"))
        for attr in ("kind", "messages", "tools", "calls", "result"):
            with self.subTest(attr), self.assertRaises(AttributeError):
                setattr(a, attr, None)

    def test_reprs(self):
        m = machine()
        self.assertEqual(repr(m.start(k.RuntimeTask("g"))), 'LoopAction(kind="call_llm")')
        self.assertEqual(repr(m.feed_llm_response(reply(1, [("a", "f", "{}")]))), 'LoopAction(kind="execute_tools")')
        done = m.feed_timeout()
        self.assertEqual(repr(done), 'LoopAction(kind="done")')
        self.assertTrue(repr(m).startswith("<builtins.LoopStateMachine object at "))
        self.assertTrue(repr(done.result).startswith("<builtins.LoopResult object at "))

    def test_constructor(self):
        with self.assertRaises(TypeError) as cm:
            k.LoopStateMachine()
        self.assertEqual(str(cm.exception), "LoopStateMachine.__new__() missing 1 required positional argument: "
                                            "'policy'")
        with self.assertRaises(TypeError) as cm:
            k.LoopStateMachine(k.RuntimeTask("g"))
        self.assertEqual(str(cm.exception), "argument 'policy': 'RuntimeTask' object cannot be converted to "
                                            "'LoopPolicy'")
        # The policy is copied: a later change does not reach the machine.
        p = k.LoopPolicy(max_turns=1)
        m = k.LoopStateMachine(policy=p)
        p.max_turns = 100
        m.start(k.RuntimeTask("g"))
        self.assertEqual(m.feed_tool_results([]).tools, [])


class NewMachineTest(unittest.TestCase):
    def test_fresh_state(self):
        m = machine()
        self.assertEqual(m.turn(), 0)
        self.assertEqual(m.pressure(), 20 / 128000)
        self.assertFalse(m.is_terminal())
        self.assertEqual(m.take_observations(), [])
        rendered = m.render()
        self.assertEqual(len(rendered), 1)
        self.assertEqual(rendered[0].role, "system")
        self.assertTrue(rendered[0].content.startswith(DASH))
        self.assertIsNone(rendered[0].token_count)

    def test_timeout_on_a_new_machine(self):
        m = machine()
        a = m.feed_timeout()
        self.assertEqual(a.kind, "done")
        self.assertIsNone(a.messages)
        self.assertIsNone(a.tools)
        self.assertIsNone(a.calls)
        r = a.result
        self.assertEqual((r.termination, r.final_message, r.turns_used, r.total_tokens_used), ("timeout", None, 0, 0))
        self.assertTrue(m.is_terminal())


class RunTest(unittest.TestCase):
    def test_start_action(self):
        m = machine()
        task = k.RuntimeTask("Find x", ["fast", "cheap"])
        a = m.start(task=task)
        self.assertEqual(a.kind, "call_llm")
        self.assertIsNone(a.calls)
        self.assertIsNone(a.result)
        self.assertEqual(a.tools, [])
        first = a.messages[0]
        self.assertEqual((first.role, first.content, first.token_count),
                         ("user", "Find x\n\nCriteria:\n1. fast\n2. cheap", 0))
        self.assertTrue(a.messages[1].content.startswith(DASH))
        # The task was copied in.
        task.goal = "changed"
        self.assertEqual(m.render()[0].content.split("\n")[0], "Find x")
        self.assertEqual([x.content for x in m.render()], [x.content for x in a.messages])

    def test_whole_run(self):
        m = machine()
        m.set_tools([k.ToolSchema("search", "Searches.", '{ "type" : "object", "a": [1, 2.50, 1E2] }')])
        a = m.start(k.RuntimeTask("g"))
        self.assertEqual([(t.name, t.description, t.parameters) for t in a.tools],
                         [("search", "Searches.", '{"a":[1,2.5,100.0],"type":"object"}')])

        a = m.feed_llm_response(reply(12, [("c1", "search", '{"q": "x", "b": null}'), ("c2", "search", "[]")]))
        self.assertEqual(a.kind, "execute_tools")
        self.assertIsNone(a.messages)
        self.assertEqual([(c.id, c.name, c.arguments) for c in a.calls],
                         [("c1", "search", '{"b":null,"q":"x"}'), ("c2", "search", "[]")])
        self.assertFalse(m.is_terminal())

        a = m.feed_tool_results([k.ToolResult("c1", "found", False, 7), k.ToolResult("c2", "boom", True)])
        self.assertEqual(a.kind, "call_llm")
        self.assertEqual(m.turn(), 1)
        self.assertEqual(m.pressure(), (20 + 12 + 7) / 128000)
        # History: the reply (12 tokens) and the first result (7); the result
        # without a count is kept with 0 and so is not rendered.
        history = a.messages[2:]
        self.assertEqual([(x.role, x.token_count) for x in history], [("assistant", 12), ("tool", 7)])
        self.assertEqual([(c.id, c.arguments) for c in history[0].tool_calls], [("c1", '{"b":null,"q":"x"}'),
                                                                               ("c2", "[]")])
        part = history[1].content_parts
        self.assertEqual(len(part), 1)
        self.assertEqual((part[0].type, part[0].call_id, part[0].output, part[0].is_error),
                         ("tool_result", "c1", "found", False))

        final = k.Message("assistant", "the answer")
        a = m.feed_llm_response(final)
        self.assertEqual(a.kind, "done")
        r = a.result
        self.assertEqual((r.termination, r.turns_used, r.total_tokens_used), ("completed", 1, 19))
        self.assertEqual((r.final_message.role, r.final_message.content, r.final_message.token_count),
                         ("assistant", "the answer", None))
        self.assertTrue(m.is_terminal())

    def test_limits(self):
        m = machine(max_turns=2)
        m.set_tools([k.ToolSchema("t", "d", "{}")])
        m.set_memory_enabled(True)
        m.start(k.RuntimeTask("g"))
        offered = []
        for _ in range(2):
            m.feed_llm_response(reply(1, [("c", "t", "{}")]))
            offered.append(len(m.feed_tool_results(results(("c", "x", 1))).tools))
        self.assertEqual(offered, [2, 0])
        a = m.feed_llm_response(reply(1, [("c", "t", "{}")]))
        self.assertEqual((a.kind, a.result.termination, a.result.turns_used), ("done", "max_turns", 2))
        self.assertEqual(len(a.result.final_message.tool_calls), 1)

        m = machine(max_total_tokens=10)
        m.feed_llm_response(reply(9, [("c", "t", "{}")]))
        self.assertEqual(m.feed_tool_results(results(("c", "x", 1))).tools, [])
        self.assertEqual(m.feed_llm_response(reply()).result.termination, "token_budget")

    def test_inputs_after_done_are_taken(self):
        m = machine()
        self.assertEqual(m.feed_llm_response(reply(2)).kind, "done")
        self.assertTrue(m.is_terminal())
        self.assertEqual(m.feed_llm_response(reply(3, [("c", "t", "1")])).kind, "execute_tools")
        self.assertFalse(m.is_terminal())
        self.assertEqual(m.feed_tool_results([]).kind, "call_llm")
        self.assertEqual(m.turn(), 1)
        self.assertEqual(m.feed_llm_response(reply(4)).result.total_tokens_used, 9)

    def test_results_are_snapshots(self):
        m = machine()
        a = m.start(k.RuntimeTask("g"))
        first, second = a.messages, a.messages
        self.assertIsNot(first, second)
        self.assertIsNot(first[0], second[0])
        first.append(None)
        first[0].content = "changed"
        self.assertEqual(a.messages[0].content, "g")
        self.assertEqual(len(a.messages), 2)
        self.assertIsNot(a.tools, a.tools)

        done = m.feed_llm_response(reply(5))
        r1, r2 = done.result, done.result
        self.assertIsNot(r1, r2)
        self.assertEqual((r1.termination, r1.turns_used, r1.total_tokens_used),
                         (r2.termination, r2.turns_used, r2.total_tokens_used))
        self.assertIsNot(r1.final_message, r1.final_message)
        # The machine goes on; the action keeps what it was given.
        m.feed_llm_response(reply(5, [("c", "t", "{}")]))
        self.assertEqual(done.kind, "done")
        self.assertEqual(done.result.total_tokens_used, 5)


class MetaToolTest(unittest.TestCase):
    def test_meta_tools_in_order_with_exact_texts(self):
        m = machine()
        m.set_tools([k.ToolSchema("memory", "mine", "null")])
        m.set_available_skills([k.SkillMetadata("beta", "b"), k.SkillMetadata("alpha", "a <x>&"),
                                k.SkillMetadata("Alpha", "")])
        m.set_memory_enabled(True)
        m.set_knowledge_enabled(True)
        tools = m.start(k.RuntimeTask("g")).tools
        self.assertEqual([t.name for t in tools], ["memory", "skill", "memory", "knowledge"])
        self.assertEqual((tools[0].description, tools[0].parameters), ("mine", "null"))
        self.assertEqual(tools[1].description,
                         "Load a skill into your context to access specialized instructions for a task.\n\n"
                         "<available_skills>\n"
                         "  <skill>\n    <name>Alpha</name>\n    <description></description>\n  </skill>\n"
                         "  <skill>\n    <name>alpha</name>\n    <description>a <x>&</description>\n  </skill>\n"
                         "  <skill>\n    <name>beta</name>\n    <description>b</description>\n  </skill>\n"
                         "</available_skills>")
        self.assertEqual([t.parameters for t in tools[1:]], [SKILL_PARAMS, MEMORY_PARAMS, KNOWLEDGE_PARAMS])
        # The texts are compact JSON with sorted keys, as json would write them.
        for t in tools[1:]:
            self.assertEqual(t.parameters, json.dumps(json.loads(t.parameters), sort_keys=True,
                                                      separators=(",", ":"), ensure_ascii=False))

    def test_switches_and_skills_change_the_next_action(self):
        m = machine()
        names = lambda: [t.name for t in m.feed_tool_results([]).tools]  # noqa: E731
        self.assertEqual(names(), [])
        m.set_knowledge_enabled(True)
        self.assertEqual(names(), ["knowledge"])
        m.set_available_skills([k.SkillMetadata("s")])
        self.assertEqual(names(), ["skill", "knowledge"])
        m.set_available_skills([])
        m.set_knowledge_enabled(False)
        self.assertEqual(names(), [])

    def test_switch_takes_a_bool_only(self):
        m = machine()
        for bad in (1, 0, None, "yes"):
            with self.subTest(bad), self.assertRaises(TypeError) as cm:
                m.set_memory_enabled(bad)
            self.assertEqual(str(cm.exception), f"argument 'enabled': '{type(bad).__name__}' object cannot be "
                                                "converted to 'PyBool'")
        self.assertEqual(m.start(k.RuntimeTask("g")).tools, [])


class ConversionErrorTest(unittest.TestCase):
    def _compressed(self):
        m = machine(max_tokens=100)
        self.assertEqual(m.feed_tool_results(results(("c", "x", 76))).kind, "call_llm")
        return m

    def test_bad_reply_changes_nothing(self):
        cases = [
            (k.Message("bot", "x", 5), "invalid role: bot"),
            (k.Message("Assistant", "x", 5, [k.ToolCall("a", "f", "{")]), "invalid role: Assistant"),
            (k.Message("assistant", "x", 5, [k.ToolCall("a", "f", "{}"), k.ToolCall("b", "f", "")]),
             "invalid JSON arguments: EOF while parsing a value at line 1 column 0"),
            (k.Message("assistant", "x", 5, [k.ToolCall("a", "f", "{")]),
             "invalid JSON arguments: EOF while parsing an object at line 1 column 1"),
            (k.Message("assistant", "x", 5, [k.ToolCall("a", "f", "NaN")]),
             "invalid JSON arguments: expected value at line 1 column 1"),
        ]
        for msg, text in cases:
            with self.subTest(text):
                m = self._compressed()
                before = (m.turn(), m.pressure(), len(m.render()))
                with self.assertRaises(ValueError) as cm:
                    m.feed_llm_response(msg)
                self.assertEqual(str(cm.exception), text)
                self.assertEqual((m.turn(), m.pressure(), len(m.render())), before)
                obs = m.take_observations()
                self.assertEqual([(o.kind, o.action, o.rho_after) for o in obs], [("compressed", "auto_compact", 0.3)])
                # Nothing was counted: the run total holds only the batch's 76.
                self.assertEqual(m.feed_llm_response(reply()).result.total_tokens_used, 76)

    def test_wrong_argument_types(self):
        m = self._compressed()
        cases = [
            (lambda: m.feed_llm_response("hi"), "argument 'message': 'str' object cannot be converted to 'Message'"),
            (lambda: m.feed_tool_results("abc"), "argument 'results': Can't convert a `str` into a list"),
            (lambda: m.feed_tool_results(5), "argument 'results': 'int' object cannot be converted to 'Sequence'"),
            (lambda: m.feed_tool_results([k.ToolResult("a", "b"), k.ToolSchema("a", "b", "c")]),
             "argument 'results': 'ToolSchema' object cannot be converted to 'ToolResult'"),
            (lambda: m.set_tools("abc"), "argument 'tools': Can't convert a `str` into a list"),
            (lambda: m.set_tools([k.ToolSchema("a", "b", "not json"), 3]),
             "argument 'tools': 'int' object cannot be converted to 'ToolSchema'"),
            (lambda: m.set_available_skills("abc"), "argument 'skills': Can't convert a `str` into a list"),
            (lambda: m.set_available_skills([None]), "argument 'skills': 'NoneType' object cannot be converted to "
                                                     "'SkillMetadata'"),
            (lambda: m.start("goal"), "argument 'task': 'str' object cannot be converted to 'RuntimeTask'"),
            (lambda: m.start(), "LoopStateMachine.start() missing 1 required positional argument: 'task'"),
            (lambda: m.start(k.RuntimeTask("g"), 1), "LoopStateMachine.start() takes 1 positional arguments but 2 "
                                                     "were given"),
            (lambda: m.start(goal=k.RuntimeTask("g")), "LoopStateMachine.start() got an unexpected keyword argument "
                                                       "'goal'"),
        ]
        for call, text in cases:
            with self.subTest(text):
                with self.assertRaises(TypeError) as cm:
                    call()
                self.assertEqual(str(cm.exception), text)
                self.assertEqual(m.turn(), 1)
        self.assertEqual(len(m.take_observations()), 1, "no failed call emptied the observations")
        with self.assertRaises(TypeError):
            m.feed_timeout(1)

    def test_set_tools_keeps_the_old_tools_on_failure(self):
        m = machine()
        good = k.ToolSchema("a" * 30, "long name", '{"z": 1, "a": [true]}')
        m.set_tools([good])
        cases = [
            ([good, k.ToolSchema("b", "d", "")],
             "invalid JSON parameters: EOF while parsing a value at line 1 column 0"),
            ([k.ToolSchema("b", "d", "{} x"), k.ToolSchema("c", "d", "[")],
             "invalid JSON parameters: trailing characters at line 1 column 4"),
        ]
        for tools, text in cases:
            with self.subTest(text):
                with self.assertRaises(ValueError) as cm:
                    m.set_tools(tools)
                self.assertEqual(str(cm.exception), text)
                self.assertEqual([(t.name, t.parameters) for t in m.feed_tool_results([]).tools],
                                 [("a" * 30, '{"a":[true],"z":1}')])
        # Arrays, numbers and null are accepted as parameters.
        m.set_tools([k.ToolSchema("x", "", "[1]"), k.ToolSchema("y", "", " 3 "), k.ToolSchema("z", "", "null")])
        self.assertEqual([t.parameters for t in m.feed_tool_results([]).tools], ["[1]", "3", "null"])
        m.set_tools([])
        self.assertEqual(m.feed_tool_results([]).tools, [])
        # Changing a registered schema object afterwards changes nothing.
        s = k.ToolSchema("n", "d", "{}")
        m.set_tools((s,))
        s.name = "other"
        self.assertEqual([t.name for t in m.feed_tool_results([]).tools], ["n"])

    def test_sequence_calling_back_meets_the_borrow(self):
        m = machine()
        seen = []

        m.set_tools(CallingSequence(k.ToolSchema("t", "d", "{}"), m.turn, seen=seen))
        m.set_tools(CallingSequence(k.ToolSchema("t", "d", "{}"), lambda: m.set_tools([]), seen=seen))
        self.assertEqual(seen, ["Already mutably borrowed", "Already borrowed"])
        self.assertEqual([t.name for t in m.start(k.RuntimeTask("g")).tools], ["t"])


class ObservationTest(unittest.TestCase):
    def test_taken_once_and_emptied_by_every_call(self):
        def compressed():
            m = machine(max_tokens=100)
            m.feed_tool_results(results(("c", "x", 61)))
            return m

        m = compressed()
        obs = m.take_observations()
        self.assertEqual(len(obs), 1)
        o = obs[0]
        self.assertEqual((o.kind, o.action, o.rho_after), ("compressed", "micro_compact", 0.25))
        self.assertEqual(m.take_observations(), [])
        for step in (lambda m: m.start(k.RuntimeTask("g")), lambda m: m.feed_llm_response(reply()),
                     lambda m: m.feed_tool_results([]), lambda m: m.feed_timeout()):
            m = compressed()
            step(m)
            self.assertEqual(m.take_observations(), [])

    def test_pressure_thresholds(self):
        # max_tokens 100: one result of t tokens gives the pressure (20 + t) / 100.
        cases = [(50, None), (51, "snip_compact"), (61, "micro_compact"), (75, "context_collapse"),
                 (76, "auto_compact")]
        for t, action in cases:
            with self.subTest(t):
                m = machine(max_tokens=100)
                m.feed_tool_results(results(("c", "x", t)))
                obs = m.take_observations()
                self.assertEqual([o.action for o in obs], [action] if action else [])
                if obs:
                    self.assertEqual(obs[0].rho_after, m.pressure())


if __name__ == "__main__":
    unittest.main()
