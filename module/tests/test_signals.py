"""RuntimeSignal, SignalRouter and Governance from Python: the class surface,
argument errors, the road of ingest and next, and the random-source failure.
Routing, dedupe and queue order in depth are covered by the kernel's suites."""
import errno
import math
import os
import re
import unittest

from orvalin import _kernel as k
from kernel_testing import HOOKS

UUID_RE = re.compile(r"^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")
FIELDS = ("id", "source", "signal_type", "urgency", "summary", "payload", "dedupe_key", "timestamp_ms")


def fields(s):
    return {f: getattr(s, f) for f in FIELDS}


class RuntimeSignalTest(unittest.TestCase):
    def test_defaults_and_fresh_ids(self):
        s = k.RuntimeSignal("cron", "high", "nightly")
        self.assertEqual((s.source, s.urgency, s.summary), ("cron", "high", "nightly"))
        self.assertEqual(s.signal_type, "event")
        self.assertEqual(s.payload, "null")
        self.assertIsNone(s.dedupe_key)
        self.assertEqual(s.timestamp_ms, 0.0)
        self.assertIsInstance(s.timestamp_ms, float)
        self.assertRegex(s.id, UUID_RE)
        self.assertEqual([s.id[i] for i in (8, 13, 18, 23)], ["-"] * 4)
        self.assertNotEqual(k.RuntimeSignal("cron", "high", "nightly").id, s.id)

    def test_class_surface(self):
        self.assertEqual(k.RuntimeSignal.__text_signature__,
                         '(source, urgency, summary, signal_type="event", payload="null", dedupe_key=None, '
                         'timestamp_ms=0.0)')
        self.assertEqual(k.RuntimeSignal.__doc__, "")
        for name in FIELDS:
            self.assertIsNone(getattr(k.RuntimeSignal, name).__doc__, name)

    def test_keywords_and_positions(self):
        s = k.RuntimeSignal(summary="x", urgency="low", source="gateway", timestamp_ms=5, dedupe_key="d",
                            payload="[1]", signal_type="job")
        self.assertEqual(fields(s) | {"id": None},
                         {"id": None, "source": "gateway", "signal_type": "job", "urgency": "low", "summary": "x",
                          "payload": "[1]", "dedupe_key": "d", "timestamp_ms": 5.0})
        s = k.RuntimeSignal("a", "b", "c", "d", "e", None, True)
        self.assertEqual((s.signal_type, s.payload, s.dedupe_key, s.timestamp_ms), ("d", "e", None, 1.0))

    def test_constructor_errors(self):
        with self.assertRaisesRegex(TypeError, re.escape(
                "RuntimeSignal.__new__() missing 3 required positional arguments: "
                "'source', 'urgency', and 'summary'")):
            k.RuntimeSignal()
        with self.assertRaisesRegex(TypeError, re.escape(
                "RuntimeSignal.__new__() takes from 3 to 7 positional arguments but 8 were given")):
            k.RuntimeSignal("a", "b", "c", "d", "e", None, 0.0, 1)
        cases = [
            (dict(source=None), "argument 'source': 'NoneType' object cannot be converted to 'PyString'"),
            (dict(urgency=1), "argument 'urgency': 'int' object cannot be converted to 'PyString'"),
            (dict(signal_type=None), "argument 'signal_type': 'NoneType' object cannot be converted to 'PyString'"),
            (dict(payload=b"{}"), "argument 'payload': 'bytes' object cannot be converted to 'PyString'"),
            (dict(dedupe_key=3), "argument 'dedupe_key': 'int' object cannot be converted to 'PyString'"),
            (dict(timestamp_ms="1"), "argument 'timestamp_ms': must be real number, not str"),
            (dict(timestamp_ms=None), "argument 'timestamp_ms': must be real number, not NoneType"),
        ]
        base = dict(source="cron", urgency="low", summary="s")
        for override, message in cases:
            with self.subTest(override), self.assertRaises(TypeError) as cm:
                k.RuntimeSignal(**(base | override))
            self.assertEqual(str(cm.exception), message)
        # Not a TypeError: the interpreter's own error, without the prefix.
        with self.assertRaises(OverflowError) as cm:
            k.RuntimeSignal("cron", "low", "s", timestamp_ms=10**400)
        self.assertNotIn("argument", str(cm.exception))

    def test_fields_store_what_they_are_given(self):
        class Text(str):
            pass

        s = k.RuntimeSignal(Text("Cron"), "URGENT", " spaced ")
        self.assertEqual((s.source, s.urgency, s.summary), ("Cron", "URGENT", " spaced "))
        s.id = "anything at all"
        s.payload = "{not json"
        s.dedupe_key = ""
        self.assertEqual((s.id, s.payload, s.dedupe_key), ("anything at all", "{not json", ""))
        s.dedupe_key = None
        self.assertIsNone(s.dedupe_key)
        for t in (-7.5, math.inf, -math.inf, 1e300):
            s.timestamp_ms = t
            self.assertEqual(s.timestamp_ms, t)
        s.timestamp_ms = math.nan
        self.assertTrue(math.isnan(s.timestamp_ms))
        s.timestamp_ms = 12
        self.assertEqual(s.timestamp_ms, 12.0)
        self.assertIsInstance(s.timestamp_ms, float)

    def test_setter_errors_leave_the_field(self):
        s = k.RuntimeSignal("cron", "low", "s", timestamp_ms=3.0)
        with self.assertRaises(TypeError) as cm:
            s.timestamp_ms = "5"
        self.assertEqual(str(cm.exception), "argument 'timestamp_ms': must be real number, not str")
        with self.assertRaises(TypeError) as cm:
            s.summary = None
        self.assertEqual(str(cm.exception), "argument 'summary': 'NoneType' object cannot be converted to 'PyString'")
        self.assertEqual((s.timestamp_ms, s.summary), (3.0, "s"))
        for name in FIELDS:
            with self.subTest(name), self.assertRaises(AttributeError) as cm:
                delattr(s, name)
            self.assertEqual(str(cm.exception), "can't delete attribute")
        with self.assertRaises(AttributeError):
            s.other = 1

    def test_repr(self):
        s = k.RuntimeSignal("cron", "URGENT", 'say "hi"\n\tnow\u200b')
        self.assertEqual(repr(s), 'RuntimeSignal(urgency="URGENT", summary="say \\"hi\\"\\n\\tnow\\u{200b}")')
        s.urgency = "it's"
        self.assertEqual(repr(s), 'RuntimeSignal(urgency="it\'s", summary="say \\"hi\\"\\n\\tnow\\u{200b}")')


class SignalRouterTest(unittest.TestCase):
    def test_class_surface(self):
        R = k.SignalRouter
        self.assertEqual(R.__text_signature__, "(max_queue_size)")
        self.assertEqual(R.ingest.__text_signature__, "($self, signal, is_running)")
        self.assertEqual(R.ingest.__doc__, 'Ingest a signal. Returns disposition string:\n'
                                           '"ignore" | "observe" | "queue" | "run" | "interrupt" | '
                                           '"interrupt_now" | "dropped"')
        self.assertEqual(R.next.__doc__, "Pull the next queued signal (highest priority first).")
        for name in ("next", "depth", "clear_dedup"):
            self.assertEqual(getattr(R, name).__text_signature__, "($self)")
        self.assertIsNone(R.depth.__doc__)
        self.assertIsNone(R.clear_dedup.__doc__)
        r = R(1)
        self.assertRegex(repr(r), r"^<builtins\.SignalRouter object at 0x[0-9a-f]+>$")
        self.assertEqual([n for n in dir(r) if not n.startswith("_")], ["clear_dedup", "depth", "ingest", "next"])

    def test_constructor_errors(self):
        self.assertEqual(k.SignalRouter(2**64 - 1).depth(), 0)
        self.assertEqual(k.SignalRouter(max_queue_size=True).depth(), 0)
        for bad in ("10", 1.5, None):
            with self.subTest(bad), self.assertRaisesRegex(TypeError, r"^argument 'max_queue_size': "):
                k.SignalRouter(bad)
        for bad in (-1, 2**64):
            with self.subTest(bad), self.assertRaises(OverflowError) as cm:
                k.SignalRouter(bad)
            self.assertNotIn("argument", str(cm.exception))
        with self.assertRaisesRegex(TypeError, re.escape(
                "SignalRouter.__new__() missing 1 required positional argument: 'max_queue_size'")):
            k.SignalRouter()

    def test_ingest_copies_and_hands_out_a_new_canonical_signal(self):
        r = k.SignalRouter(4)
        s = k.RuntimeSignal("Cron", "URGENT", "sum", signal_type="JOB",
                            payload=' { "b" : 2 , "a" : [ 1 , null ] } ', dedupe_key="key", timestamp_ms=1234.99)
        before = fields(s)
        self.assertIsNone(r.next())
        result = r.ingest(s, False)
        self.assertEqual(result, "queue")
        self.assertIs(type(result), str)
        self.assertEqual(fields(s), before)  # the ingested object is never changed
        s.summary = "changed after ingest"
        self.assertEqual(r.depth(), 1)
        out = r.next()
        self.assertIsInstance(out, k.RuntimeSignal)
        self.assertIsNot(out, s)
        self.assertRegex(out.id, UUID_RE)
        self.assertNotEqual(out.id, s.id)
        self.assertEqual({f: v for f, v in fields(out).items() if f != "id"},
                         {"source": "custom", "signal_type": "event", "urgency": "normal", "summary": "sum",
                          "payload": '{"a":[1,null],"b":2}', "dedupe_key": "key", "timestamp_ms": 1234.0})
        self.assertEqual(r.depth(), 0)
        self.assertIsNone(r.next())

    def test_the_same_object_gets_a_new_identity_each_time(self):
        r = k.SignalRouter(10)
        s = k.RuntimeSignal("gateway", "normal", "same")
        for _ in range(3):
            self.assertEqual(r.ingest(s, True), "queue")
        ids = {r.next().id for _ in range(3)}
        self.assertEqual(len(ids), 3)
        self.assertNotIn(s.id, ids)

    def test_times_come_back_as_integer_floats(self):
        r = k.SignalRouter(10)
        for t in (math.nan, -0.5, 1e300, math.inf, 30.0, 10.7):
            r.ingest(k.RuntimeSignal("cron", "normal", repr(t), timestamp_ms=t), False)
        got = [(s.summary, s.timestamp_ms) for s in iter(r.next, None)]
        self.assertEqual([t for _, t in got], [0.0, 0.0, 10.0, 30.0, 2.0**64, 2.0**64])

    def test_ingest_argument_errors_record_nothing(self):
        r = k.SignalRouter(0)
        msg = k.Message("user", "hi")
        with self.assertRaises(TypeError) as cm:
            r.ingest(msg, False)
        self.assertEqual(str(cm.exception), "argument 'signal': 'Message' object cannot be converted to 'RuntimeSignal'")
        s = k.RuntimeSignal("cron", "low", "s", dedupe_key="k")
        for bad in (1, 0, None, "yes"):
            with self.subTest(bad), self.assertRaises(TypeError) as cm:
                r.ingest(s, bad)
            self.assertEqual(str(cm.exception),
                             f"argument 'is_running': '{type(bad).__name__}' object cannot be converted to 'PyBool'")
        with self.assertRaisesRegex(TypeError, re.escape(
                "SignalRouter.ingest() missing 1 required positional argument: 'is_running'")):
            r.ingest(s)
        with self.assertRaisesRegex(TypeError, re.escape(
                "SignalRouter.ingest() got multiple values for argument 'signal'")):
            r.ingest(s, False, signal=s)
        with self.assertRaises(TypeError):
            r.depth(1)
        self.assertEqual(r.ingest(signal=s, is_running=True), "observe")  # the key was not recorded before
        self.assertEqual(r.ingest(s, False), "ignore")

    def test_key_of_a_dropped_signal_stays_until_clear_dedup(self):
        r = k.SignalRouter(0)
        s = k.RuntimeSignal("cron", "normal", "s", dedupe_key="nightly")
        self.assertEqual(r.ingest(s, False), "dropped")
        self.assertEqual(r.ingest(s, False), "ignore")
        self.assertIsNone(r.clear_dedup())
        self.assertEqual(r.ingest(s, False), "dropped")
        self.assertEqual(r.depth(), 0)

    def test_dispositions_through_python(self):
        r = k.SignalRouter(1)
        table = [("low", False, "observe"), ("high", False, "run"), ("high", True, "interrupt"),
                 ("critical", False, "run"), ("critical", True, "interrupt_now"), ("normal", True, "queue"),
                 ("normal", False, "dropped")]
        for urgency, running, expected in table:
            with self.subTest((urgency, running)):
                self.assertEqual(r.ingest(k.RuntimeSignal("cron", urgency, "s"), running), expected)

    @unittest.skipUnless(HOOKS, "needs the test-hook build")
    def test_random_source_failure(self):
        expected = "could not retrieve random bytes for uuid: " + os.strerror(errno.EIO)
        r = k.SignalRouter(5)
        s = k.RuntimeSignal("cron", "normal", "s", dedupe_key="key")
        k._test_hook("random_source_failure", errno.EIO)
        try:
            with self.assertRaises(BaseException) as cm:
                k.RuntimeSignal("cron", "normal", "s")
            self.assertEqual(type(cm.exception).__name__, "InternalFault")
            self.assertEqual(cm.exception.args, (expected,))
            with self.assertRaises(BaseException) as cm:
                r.ingest(s, False)
            self.assertEqual(type(cm.exception).__name__, "InternalFault")
            self.assertEqual(str(cm.exception), expected)
        finally:
            k._test_hook("random_source_failure", 0)
        self.assertEqual(r.depth(), 0)
        self.assertEqual(r.ingest(s, False), "queue")  # the key was not recorded
        self.assertEqual(r.ingest(s, False), "ignore")


class GovernanceTest(unittest.TestCase):
    def test_class_surface(self):
        G = k.Governance
        self.assertEqual(G.__text_signature__, "()")
        self.assertEqual(G.block_tool.__text_signature__, "($self, name)")
        self.assertEqual(G.set_time.__text_signature__, "($self, now_ms)")
        self.assertIsNone(G.block_tool.__doc__)
        self.assertIsNone(G.set_time.__doc__)
        g = G()
        self.assertEqual([n for n in dir(g) if not n.startswith("_")], ["block_tool", "set_time"])
        self.assertRegex(repr(g), r"^<builtins\.Governance object at 0x[0-9a-f]+>$")
        with self.assertRaisesRegex(TypeError, re.escape(
                "Governance.__new__() takes 0 positional arguments but 1 was given")):
            G(1)
        with self.assertRaisesRegex(TypeError, re.escape(
                "Governance.__new__() got an unexpected keyword argument 'now_ms'")):
            G(now_ms=1)

    def test_set_time(self):
        g = k.Governance()
        for ok in (0, 2**64 - 1, 5, True):
            self.assertIsNone(g.set_time(ok))
        self.assertIsNone(g.set_time(now_ms=3))
        for bad in (-1, 2**64):
            with self.subTest(bad), self.assertRaises(OverflowError) as cm:
                g.set_time(bad)
            self.assertNotIn("argument", str(cm.exception))
        for bad in (1.5, "5", None):
            with self.subTest(bad), self.assertRaisesRegex(TypeError, r"^argument 'now_ms': "):
                g.set_time(bad)
        with self.assertRaisesRegex(TypeError, re.escape(
                "Governance.set_time() got an unexpected keyword argument 'x'")):
            g.set_time(now_ms=1, x=2)

    def test_block_tool(self):
        g = k.Governance()
        for name in ("shell", "shell", "Shell", ""):
            self.assertIsNone(g.block_tool(name))
        with self.assertRaises(TypeError) as cm:
            g.block_tool(None)
        self.assertEqual(str(cm.exception), "argument 'name': 'NoneType' object cannot be converted to 'PyString'")
        with self.assertRaisesRegex(TypeError, re.escape(
                "Governance.block_tool() got multiple values for argument 'name'")):
            g.block_tool("a", name="a")

    def test_borrows_before_converting(self):
        g = k.Governance()

        class Index:
            def __index__(self):
                g.block_tool("from inside")
                return 1

        with self.assertRaises(RuntimeError) as cm:
            g.set_time(Index())
        self.assertEqual(str(cm.exception), "Already borrowed")
        g.set_time(7)  # the borrow was released


if __name__ == "__main__":
    unittest.main()
