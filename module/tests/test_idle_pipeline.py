"""IdlePipeline from Python: the two-phase cycle, its result classes, their
docs and reprs, argument errors and borrows."""
import json
import unittest

from orvalin import _kernel as k

from kernel_testing import CallingSequence

REPLY = json.dumps({"insights": [{"text": "remember this", "confidence": 0.9}]})


def session(sid="s1", messages=None, **kw):
    return k.SessionData(sid, "agent", [k.Message("user", "hello")] if messages is None else messages, **kw)


def memories(*texts):
    return [k.MemoryEntry(t) for t in texts]


class SurfaceTest(unittest.TestCase):
    def test_docs_and_signatures(self):
        self.assertEqual(k.CurationResult.__doc__,
                         "The delta `DreamStore.commit` must apply: add `to_add`, remove `to_remove_indices`.")
        self.assertEqual(k.IdlePipelineAction.__doc__,
                         "Tagged union returned by `IdlePipeline` methods. Inspect `kind`:\n"
                         "- `\"synthesize_insights\"` \u2192 `messages`\n"
                         "- `\"commit_memories\"`     \u2192 `agent_id`, `curation_result`, `run_result`\n"
                         "- `\"noop\"` | `\"aborted\"`")
        self.assertEqual(k.IdlePipeline.__doc__,
                         "Kernel state machine for the idle dreaming cycle.\n"
                         "\n"
                         "Drive it like this:\n"
                         "1. `feed_trigger(sessions, existing_memories, now_ms)` \u2192 `\"synthesize_insights\"` action\n"
                         "2. Call LLM with `action.messages`, collect the text response\n"
                         "3. `feed_synthesis_result(text)` \u2192 `\"commit_memories\"` action\n"
                         "4. Apply `action.curation_result` via `DreamStore.commit`, then call `reset()`")
        self.assertEqual(k.IdlePipeline.__text_signature__, "(agent_id)")
        for cls in (k.CurationStats, k.IdleRunResult):
            self.assertIsNone(cls.__doc__)
        for cls in (k.CurationStats, k.CurationResult, k.IdleRunResult, k.IdlePipelineAction):
            self.assertIsNone(cls.__text_signature__)
        methods = [
            ("feed_trigger", "($self, sessions, existing_memories, now_ms)",
             "Phase 1 \u2014 provide sessions + current memory snapshot; kernel builds the LLM prompt."),
            ("feed_synthesis_result", "($self, content)",
             "Phase 2 \u2014 feed back the LLM's synthesis text; kernel parses and curates."),
            ("is_idle", "($self)", None),
            ("reset", "($self)", "Reset to `Idle` after handling `CommitMemories` to allow the next cycle."),
        ]
        for name, sig, doc in methods:
            with self.subTest(name):
                m = getattr(k.IdlePipeline, name)
                self.assertEqual(m.__text_signature__, sig)
                self.assertEqual(m.__doc__, doc)
        self.assertEqual(k.CurationResult.to_remove_indices.__doc__,
                         "Indices into the `existing_memories` slice passed to `feed_trigger`.")
        self.assertIsNone(k.CurationResult.to_add.__doc__)

    def test_results_cannot_be_constructed_or_changed(self):
        for cls in (k.CurationStats, k.CurationResult, k.IdleRunResult, k.IdlePipelineAction):
            with self.subTest(cls.__name__):
                with self.assertRaises(TypeError) as cm:
                    cls()
                self.assertEqual(str(cm.exception), "No constructor defined for " + cls.__name__)
        a = k.IdlePipeline("a").feed_synthesis_result("x")
        for attr in ("kind", "messages", "agent_id", "curation_result", "run_result"):
            with self.assertRaises(AttributeError):
                setattr(a, attr, None)
        self.assertEqual(repr(a), 'IdlePipelineAction(kind="aborted")')
        self.assertTrue(repr(k.IdlePipeline("a")).startswith("<builtins.IdlePipeline object at "))


class CycleTest(unittest.TestCase):
    def test_full_cycle(self):
        p = k.IdlePipeline("agent-7")
        self.assertTrue(p.is_idle())
        self.assertEqual(p.feed_synthesis_result(REPLY).kind, "aborted")
        self.assertTrue(p.is_idle())

        noop = p.feed_trigger([], memories("x"), 1.0)
        self.assertEqual(noop.kind, "noop")
        self.assertEqual([noop.messages, noop.agent_id, noop.curation_result, noop.run_result], [None] * 4)

        act = p.feed_trigger([session()], memories("a", "remember this"), 1234.9)
        self.assertEqual(act.kind, "synthesize_insights")
        self.assertIsNone(act.agent_id)
        self.assertIsNone(act.curation_result)
        self.assertIsNone(act.run_result)
        msgs = act.messages
        self.assertEqual([m.role for m in msgs], ["system", "user"])
        self.assertIsInstance(msgs[0], k.Message)
        self.assertIn("### Session s1\n[USER] hello\n", msgs[1].content)
        self.assertIsNone(msgs[1].token_count)
        self.assertEqual(msgs[1].tool_calls, [])
        self.assertFalse(p.is_idle())

        commit = p.feed_synthesis_result("```json\n" + REPLY + "\n```")
        self.assertEqual(repr(commit), 'IdlePipelineAction(kind="commit_memories")')
        self.assertIsNone(commit.messages)
        self.assertEqual(commit.agent_id, "agent-7")
        cr = commit.curation_result
        self.assertEqual(cr.to_remove_indices, [1])
        self.assertEqual(len(cr.to_add), 1)
        entry = cr.to_add[0]
        self.assertIsInstance(entry, k.MemoryEntry)
        self.assertEqual(entry.text, "remember this")
        self.assertEqual(entry.score, 0.9)
        self.assertEqual(entry.metadata, '{"confidence":0.9,"extracted_at_ms":1234,'
                                         '"kind":"synthesized","session_id":"synthetic"}')
        self.assertEqual([cr.stats.insights_processed, cr.stats.duplicates_removed,
                          cr.stats.conflicts_resolved, cr.stats.entries_added], [1, 0, 1, 1])
        self.assertEqual(commit.run_result.sessions_processed, 1)
        self.assertEqual(commit.run_result.insights_extracted, cr.stats.insights_processed)
        self.assertFalse(p.is_idle())

        self.assertEqual(p.feed_synthesis_result(REPLY).kind, "aborted")
        self.assertIsNone(p.reset())
        self.assertTrue(p.is_idle())

    def test_noop_keeps_the_pending_cycle_and_a_new_trigger_replaces_it(self):
        p = k.IdlePipeline("a")
        p.feed_trigger([session()], memories("remember this"), 1.0)
        p.feed_trigger([], memories("x", "y"), 2.0)
        self.assertEqual(p.feed_synthesis_result(REPLY).curation_result.to_remove_indices, [0])
        # After a commit, a trigger starts a new cycle without reset.
        p.feed_trigger([session()], memories("x", "remember this"), 3.0)
        p.feed_trigger([session()], memories("x", "y", "remember this"), 4.0)
        commit = p.feed_synthesis_result(REPLY)
        self.assertEqual(commit.curation_result.to_remove_indices, [2])
        self.assertIn('"extracted_at_ms":4,', commit.curation_result.to_add[0].metadata)

    def test_first_twenty_sessions_are_used_but_all_are_converted(self):
        p = k.IdlePipeline("a")
        sessions = [session(f"s{i}") for i in range(25)]
        user = p.feed_trigger(sessions, [], 0.0).messages[1].content
        self.assertIn("### Session s19\n", user)
        self.assertNotIn("### Session s20\n", user)
        self.assertEqual(p.feed_synthesis_result(REPLY).run_result.sessions_processed, 20)

        p.reset()
        p.feed_trigger([session()], memories("remember this"), 5.0)
        bad = list(sessions)
        bad[20] = session("bad", [k.Message("robot", "x")])
        bad[22] = session("worse", [k.Message("wizard", "x")])
        with self.assertRaises(ValueError) as cm:
            p.feed_trigger(bad, [], 9.0)
        self.assertEqual(str(cm.exception), "invalid role: robot")
        bad[20] = session("bad", [k.Message("assistant", "", tool_calls=[k.ToolCall("c", "t", "{")])])
        with self.assertRaises(ValueError) as cm:
            p.feed_trigger(bad, [], 9.0)
        self.assertEqual(str(cm.exception),
                         "invalid JSON arguments: EOF while parsing an object at line 1 column 1")
        # The earlier cycle is untouched.
        commit = p.feed_synthesis_result(REPLY)
        self.assertEqual(commit.curation_result.to_remove_indices, [0])
        self.assertIn('"extracted_at_ms":5,', commit.curation_result.to_add[0].metadata)

    def test_lenient_metadata_and_time_rule(self):
        p = k.IdlePipeline("")
        for now, shown in [(-5.0, 0), (float("nan"), 0), (1.9, 1), (1e30, 2**64 - 1), (7, 7)]:
            with self.subTest(now=now):
                p.feed_trigger([session(metadata="{bad")], [k.MemoryEntry("remember this", 0.2, "not json")], now)
                commit = p.feed_synthesis_result(REPLY)
                self.assertEqual(commit.agent_id, "")
                self.assertEqual(commit.curation_result.to_remove_indices, [0])
                meta = json.loads(commit.curation_result.to_add[0].metadata)
                self.assertEqual(meta["extracted_at_ms"], shown)

    def test_malformed_replies_never_raise(self):
        p = k.IdlePipeline("a")
        for reply in ["", "not json", "[" * 10000, "{\"insights\": 5}", "```JSON\n{}\n```", "\u3000" * 5,
                      "x" * 100000]:
            with self.subTest(reply=reply[:20]):
                p.feed_trigger([session()], [], 0.0)
                commit = p.feed_synthesis_result(reply)
                self.assertEqual(commit.kind, "commit_memories")
                self.assertEqual(commit.run_result.insights_extracted, 1)
                self.assertEqual(commit.curation_result.to_add[0].text, reply[:300])
                self.assertEqual(commit.curation_result.to_add[0].score, 0.5)

    def test_result_reprs_and_counters(self):
        p = k.IdlePipeline("a")
        existing = memories("alpha beta gamma delta", "alpha beta gamma delta epsilon", "zeta eta theta")
        p.feed_trigger([session()], existing, 0.0)
        reply = {"insights": [{"text": "alpha beta gamma delta", "confidence": 0.8},
                              {"text": "alpha beta gamma delta", "confidence": 0.8},
                              {"text": "zeta eta theta", "confidence": 0.8}]}
        commit = p.feed_synthesis_result(json.dumps(reply))
        stats = commit.curation_result.stats
        self.assertEqual(repr(stats), "CurationStats(added=2, removed=1, conflicts=3)")
        self.assertEqual(repr(commit.run_result), "IdleRunResult(sessions=1, insights=3)")
        self.assertEqual(commit.curation_result.to_remove_indices, [0, 1, 2])
        self.assertTrue(repr(commit.curation_result).startswith("<builtins.CurationResult object at "))


class CopiesTest(unittest.TestCase):
    def test_reads_are_new_objects(self):
        p = k.IdlePipeline("a")
        act = p.feed_trigger([session()], [], 0.0)
        first, second = act.messages, act.messages
        self.assertIsNot(first, second)
        first[1].content = "changed"
        first.append(k.Message("user", "extra"))
        self.assertEqual(len(act.messages), 2)
        self.assertNotEqual(act.messages[1].content, "changed")

        commit = p.feed_synthesis_result(REPLY)
        cr = commit.curation_result
        self.assertIsNot(cr, commit.curation_result)
        self.assertIsNot(cr.stats, cr.stats)
        cr.to_add[0].text = "changed"
        cr.to_remove_indices.append(99)
        self.assertEqual(cr.to_add[0].text, "remember this")
        self.assertEqual(cr.to_remove_indices, [])

    def test_inputs_are_copied(self):
        p = k.IdlePipeline("a")
        msg = k.Message("user", "original")
        s = session(messages=[msg])
        mem = k.MemoryEntry("remember this")
        p.feed_trigger((s,), (mem,), 0.0)  # tuples are sequences too
        msg.content = "changed"
        mem.text = "something else"
        s.session_id = "changed"
        self.assertEqual(p.feed_synthesis_result(REPLY).curation_result.to_remove_indices, [0])


class ErrorsTest(unittest.TestCase):
    def test_argument_errors_leave_the_pipeline_unchanged(self):
        p = k.IdlePipeline("a")
        p.feed_trigger([session()], memories("remember this"), 0.0)
        cases = [
            (lambda: p.feed_trigger("sessions", [], 0.0), "argument 'sessions': "),
            (lambda: p.feed_trigger({session()}, [], 0.0),
             "argument 'sessions': 'set' object cannot be converted to 'Sequence'"),
            (lambda: p.feed_trigger([k.MemoryEntry("m")], [], 0.0),
             "argument 'sessions': 'MemoryEntry' object cannot be converted to 'SessionData'"),
            (lambda: p.feed_trigger([session()], "memories", 0.0), "argument 'existing_memories': "),
            (lambda: p.feed_trigger([session()], [session()], 0.0),
             "argument 'existing_memories': 'SessionData' object cannot be converted to 'MemoryEntry'"),
            (lambda: p.feed_trigger([session()], [], "now"), "argument 'now_ms': "),
            (lambda: p.feed_trigger([session()], [], None), "argument 'now_ms': "),
            (lambda: p.feed_synthesis_result(5), "argument 'content': 'int' object cannot be converted to 'PyString'"),
            (lambda: p.feed_trigger([], []),
             "IdlePipeline.feed_trigger() missing 1 required positional argument: 'now_ms'"),
            (lambda: p.feed_trigger(),
             "IdlePipeline.feed_trigger() missing 3 required positional arguments: "
             "'sessions', 'existing_memories', and 'now_ms'"),
            (lambda: p.feed_synthesis_result(REPLY, content=REPLY),
             "IdlePipeline.feed_synthesis_result() got multiple values for argument 'content'"),
            (lambda: k.IdlePipeline(None), "argument 'agent_id': "),
            (lambda: k.IdlePipeline(), "IdlePipeline.__new__() missing 1 required positional argument: 'agent_id'"),
        ]
        for call, text in cases:
            with self.subTest(text=text):
                with self.assertRaises(TypeError) as cm:
                    call()
                self.assertTrue(str(cm.exception).startswith(text), str(cm.exception))
        with self.assertRaises(TypeError):
            p.is_idle(1)
        self.assertFalse(p.is_idle())
        self.assertEqual(p.feed_synthesis_result(REPLY).curation_result.to_remove_indices, [0])

    def test_keywords(self):
        p = k.IdlePipeline(agent_id="kw")
        act = p.feed_trigger(now_ms=1, existing_memories=[], sessions=[session()])
        self.assertEqual(act.kind, "synthesize_insights")
        self.assertEqual(p.feed_synthesis_result(content=REPLY).agent_id, "kw")

    def test_borrow_conflicts_while_converting_arguments(self):
        p = k.IdlePipeline("a")
        seen = []

        p.feed_trigger(CallingSequence(session(), p.is_idle, seen=seen), [], 0.0)
        p.feed_trigger(CallingSequence(session(), p.reset, seen=seen), [], 0.0)
        p.feed_trigger(CallingSequence(session(), lambda: p.feed_synthesis_result("x"), seen=seen), [], 0.0)
        self.assertEqual(seen, ["Already mutably borrowed", "Already borrowed", "Already borrowed"])
        self.assertFalse(p.is_idle())


if __name__ == "__main__":
    unittest.main()
