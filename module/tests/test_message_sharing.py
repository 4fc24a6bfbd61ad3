"""Messages read from an action or a render share the context's records: every
read still hands out new objects, and a change made through one of them (a
field of the Message, its lists, or a ToolCall or ContentPartObj item) is seen
through that object only, never through another read, the context, the next
action or the idle pipeline's trace."""
import unittest

from orvalin import _kernel as k

PART_FIELDS = ("type", "text", "url", "data", "media_type", "detail", "call_id", "output", "is_error")


def dump(m):
    parts = None if m.content_parts is None else [tuple(getattr(p, f) for f in PART_FIELDS) for p in m.content_parts]
    return (m.role, m.content, m.token_count, [(c.id, c.name, c.arguments) for c in m.tool_calls], parts, repr(m))


def dump_all(messages):
    return [dump(m) for m in messages]


def run():
    """A machine after one tool turn: task, dashboard, the assistant's reply
    with two calls, and two tool results (one an error)."""
    m = k.LoopStateMachine(k.LoopPolicy())
    m.start(k.RuntimeTask("find the report", ["be brief"]))
    calls = [k.ToolCall("c1", "search", '{"q": "report", "n": 2}'), k.ToolCall("c2", "read", "{}")]
    m.feed_llm_response(k.Message("assistant", "looking for it " * 3, 9, calls))
    action = m.feed_tool_results([k.ToolResult("c1", "found it " * 5, False, 4), k.ToolResult("c2", "boom", True, 2)])
    return m, action


TASK, DASHBOARD, ASSISTANT, RESULT, ERROR = range(5)

# (what, message index, change through the message read)
CHANGES = [
    ("role", ASSISTANT, lambda msg: setattr(msg, "role", "user")),
    ("content", TASK, lambda msg: setattr(msg, "content", "another task")),
    ("content of a tool result", RESULT, lambda msg: setattr(msg, "content", "text")),
    ("token_count", ASSISTANT, lambda msg: setattr(msg, "token_count", 77)),
    ("token_count None", RESULT, lambda msg: setattr(msg, "token_count", None)),
    ("content_parts", RESULT, lambda msg: setattr(msg, "content_parts", [k.ContentPartObj.text_part("x")])),
    ("content_parts None", ERROR, lambda msg: setattr(msg, "content_parts", None)),
    ("content_parts on a text", DASHBOARD, lambda msg: setattr(msg, "content_parts", [k.ContentPartObj.audio("AA", "a/b")])),
    ("tool_calls list", ASSISTANT, lambda msg: msg.tool_calls.append(k.ToolCall("c3", "x", "{}"))),
    ("content_parts list", RESULT, lambda msg: msg.content_parts.append(k.ContentPartObj.text_part("y"))),
] + [
    (f"ToolCall.{f}", ASSISTANT, lambda msg, f=f: setattr(msg.tool_calls[0], f, '{"z": 1}'))
    for f in ("id", "name", "arguments")
] + [
    (f"ContentPartObj.{f}", ERROR, lambda msg, f=f: setattr(msg.content_parts[0], f, False if f == "is_error" else "z"))
    for f in PART_FIELDS
]


class SharingTest(unittest.TestCase):
    def test_a_change_is_seen_through_no_other_read(self):
        sources = {
            "action.messages": lambda m, a: a.messages,
            "render()": lambda m, a: m.render(),
        }
        for source, read in sources.items():
            for what, index, change in CHANGES:
                with self.subTest(source=source, change=what):
                    m, action = run()
                    before = dump_all(read(m, action))
                    got = read(m, action)
                    change(got[index])
                    self.assertEqual(dump_all(action.messages), before)
                    self.assertEqual(dump_all(m.render()), before)
                    # The other messages of the same read are untouched too.
                    self.assertEqual([dump(x) for i, x in enumerate(got) if i != index],
                                     [x for i, x in enumerate(before) if i != index])
                    nxt = m.feed_llm_response(k.Message("assistant", "again", 1, [k.ToolCall("c9", "t", "{}")]))
                    nxt = m.feed_tool_results([k.ToolResult("c9", "ok", False, 1)])
                    after = dump_all(nxt.messages)[:5]
                    del after[DASHBOARD], before[DASHBOARD]  # the dashboard shows the new pressure
                    self.assertEqual(after, before)

    def test_a_setter_keeps_the_other_fields(self):
        # The first change copies the shared record whole into the object's own values.
        for what, index, change in CHANGES[:8]:
            with self.subTest(change=what):
                _, action = run()
                msg = action.messages[index]
                was = dump(msg)
                change(msg)
                now = dump(msg)
                field = {"role": 0, "content": 1, "token_count": 2, "content_parts": 4}[what.split()[0]]
                self.assertNotEqual(now[field], was[field])
                self.assertEqual([v for i, v in enumerate(now[:5]) if i != field],
                                 [v for i, v in enumerate(was[:5]) if i != field])

    def test_a_changed_message_fed_back_carries_its_change(self):
        m, action = run()
        msg = action.messages[ASSISTANT]
        msg.content = "changed"
        done = m.feed_llm_response(msg)  # no calls are lost in the copy: the reply asks for tools again
        self.assertEqual(done.kind, "execute_tools")
        self.assertEqual([c.id for c in done.calls], ["c1", "c2"])
        self.assertEqual(m.render()[5].content, "changed")
        self.assertEqual(m.render()[ASSISTANT].content, "looking for it " * 3)

    def test_context_engine_render(self):
        engine = k.ContextEngine(10_000)
        engine.add_system_message("be careful " * 4, 10)
        engine.add_user_message("question " * 5, 10)
        engine.add_assistant_message("answer", 5)
        before = dump_all(engine.render(0))
        for field, value in (("role", "tool"), ("content", "other"), ("token_count", 1),
                             ("content_parts", [k.ContentPartObj.text_part("p")])):
            with self.subTest(field=field):
                got = engine.render(0)
                for msg in got:
                    setattr(msg, field, value)
                    self.assertEqual(getattr(msg, field) if field != "content_parts" else len(msg.content_parts),
                                     value if field != "content_parts" else 1)
                self.assertEqual(dump_all(engine.render(0)), before)

    def test_a_long_context_through_compression(self):
        """Past the first 64 history messages (shared by renders a block at a
        time), a change is seen through no other read, messages read before a
        compression keep what they held, and they outlive the engine."""
        engine = k.ContextEngine(2000)
        for i in range(200):
            engine.add_user_message(f"{i} " + "x" * 3000, 7)
        first = engine.render(0)
        before = dump_all(first)
        first[150].content = "changed"
        first[100].token_count = 1
        self.assertEqual(dump_all(engine.render(0)), before)
        self.assertGreater(engine.compress(), 0)
        after = engine.render(0)
        self.assertTrue(after[150].content.endswith("... [truncated]"))
        want = list(before)
        want[150] = dump(first[150])
        want[100] = dump(first[100])
        self.assertEqual((first[150].content, first[100].token_count), ("changed", 1))
        del engine, after
        self.assertEqual(dump_all(first), want)

    def test_the_idle_pipeline_trace(self):
        def prompt(messages):
            p = k.IdlePipeline("agent")
            return p.feed_trigger([k.SessionData("s1", "agent", messages)], [], 1.0).messages[1].content

        m, action = run()
        want = prompt(action.messages)
        msgs = action.messages
        session = k.SessionData("s1", "agent", msgs)
        for what, index, change in CHANGES[:8]:  # the changes a Message itself shows
            change(msgs[index])
        self.assertEqual(prompt(action.messages), want)
        p = k.IdlePipeline("agent")
        self.assertEqual(p.feed_trigger([session], [], 1.0).messages[1].content, want)
        self.assertNotEqual(prompt(msgs), want)  # the changed objects carry their changes

    def test_reads_of_one_message_are_new_objects(self):
        _, action = run()
        msg = action.messages[ASSISTANT]
        self.assertIsNot(msg.tool_calls, msg.tool_calls)
        self.assertIsNot(msg.tool_calls[0], msg.tool_calls[0])
        tool = action.messages[RESULT]
        self.assertIsNot(tool.content_parts[0], tool.content_parts[0])
        self.assertIsNot(action.messages[TASK], action.messages[TASK])


if __name__ == "__main__":
    unittest.main()
