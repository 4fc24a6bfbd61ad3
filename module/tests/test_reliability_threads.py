"""Several threads sharing one engine object. The interpreter switches threads
every microsecond, and the arguments hand the interpreter back while they are
read (sequences whose items, integers whose index and floats whose value call
time.sleep(0)), so calls overlap inside the kernel. Every call must succeed or
fail at once with exactly one of the two borrow errors; afterwards the object
holds what the successful calls alone give, and no borrow is left held.

An exclusive call's last argument conversion runs while the object is held,
and nothing of another thread's can reach the object between that conversion
and the call's effect, so the order of those conversions among the successful
calls is the order of their effects."""
import itertools
import json
import os
import random
import sys
import threading
import time
import unittest

from orvalin import _kernel as k

import reliability_cases as rc

SANITIZED = "asan" in os.environ.get("LD_PRELOAD", "")
THREADS = 6
CALLS = int(os.environ.get("KERNEL_THREAD_CALLS", 1000 if SANITIZED else 5000))  # per thread
BORROW_TEXTS = {"Already borrowed", "Already mutably borrowed"}

_order = itertools.count()


class Yielding:
    """A sequence that lets other threads run while it is iterated."""

    def __init__(self, items):
        self.items = items

    def __len__(self):
        return len(self.items)

    def __getitem__(self, i):
        time.sleep(0)
        return self.items[i]


class YieldingInt:
    def __init__(self, n):
        self.n, self.order = n, None

    def __index__(self):
        time.sleep(0)
        self.order = next(_order)
        return self.n


class YieldingFloat:
    def __init__(self, x):
        self.x, self.order = x, None

    def __float__(self):
        time.sleep(0)
        self.order = next(_order)
        return self.x


class Outcome:
    """Tally of one thread: successes by operation, borrow refusals by text,
    and anything else (which fails the test)."""

    def __init__(self):
        self.ok, self.refused, self.unexpected = [], {t: 0 for t in BORROW_TEXTS}, []

    def call(self, label, fn, *args):
        try:
            result = fn(*args)
        except RuntimeError as e:
            if str(e) in BORROW_TEXTS:
                self.refused[str(e)] += 1
                return None
            self.unexpected.append((label, repr(e)))
            return None
        except BaseException as e:  # noqa: B902 - InternalFault derives from BaseException
            self.unexpected.append((label, repr(e)))
            return None
        self.ok.append((label, args, result))
        return result


def run_threads(body):
    """Runs body(thread_index, outcome, rng) on THREADS threads at a switch
    interval of one microsecond; returns the outcomes."""
    outcomes = [Outcome() for _ in range(THREADS)]
    errors = []
    start = threading.Barrier(THREADS)

    def main(i):
        try:
            start.wait()
            body(i, outcomes[i], random.Random(1000 + i))
        except BaseException as e:  # noqa: B902
            errors.append(repr(e))

    old = sys.getswitchinterval()
    sys.setswitchinterval(1e-6)
    try:
        threads = [threading.Thread(target=main, args=(i,)) for i in range(THREADS)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
    finally:
        sys.setswitchinterval(old)
    assert not errors, errors
    return outcomes


class NoOverlap(Exception):
    """The threads happened not to overlap enough to meet both refusals."""


def until_overlap(test, attempts=3):
    """Runs the test again, on new objects, when its threads did not overlap:
    on a loaded machine the scheduler can keep one thread running through a
    whole scenario. Every other failure fails at once."""

    def run(self):
        for attempt in range(attempts):
            try:
                return test(self)
            except NoOverlap as e:
                sys.stderr.write(f"  no overlap ({e}); running again\n")
        self.fail(f"the threads never met both refusals in {attempts} runs")

    run.__name__ = test.__name__
    return run


class ThreadTest(unittest.TestCase):
    def check_outcomes(self, outcomes, expect_conflicts=True):
        unexpected = [u for o in outcomes for u in o.unexpected]
        self.assertEqual(unexpected, [])
        refused = {t: sum(o.refused[t] for o in outcomes) for t in BORROW_TEXTS}
        calls = sum(len(o.ok) for o in outcomes) + sum(refused.values())
        self.assertEqual(calls, THREADS * CALLS)
        sys.stderr.write(f"\n  {THREADS} threads x {CALLS} calls: {calls - sum(refused.values())} succeeded, "
                         f"refused {refused}\n")
        if expect_conflicts:
            # The scenario made calls overlap: both refusals happened.
            missing = [text for text, n in refused.items() if n == 0]
            if missing:
                raise NoOverlap(f"none refused with {missing}")
        return [s for o in outcomes for s in o.ok]

    @until_overlap
    def test_loop_state_machine(self):
        m = k.LoopStateMachine(k.LoopPolicy(4294967295, 4294967295, 2 ** 64 - 1))
        m.start(rc.task())
        ids = itertools.count()

        def body(i, out, rng):
            last_turn = 0
            for _ in range(CALLS):
                op = rng.randrange(6)
                if op < 2:
                    t = rng.randrange(1, 50)
                    a = out.call("results", m.feed_tool_results,
                                 Yielding([k.ToolResult(f"c{next(ids)}", "output text", False, t)]))
                    if a is not None:
                        assert a.kind == "call_llm", a
                elif op == 2:
                    n = out.call("turn", m.turn)
                    if n is not None:
                        assert n >= last_turn, (n, last_turn)
                        last_turn = n
                elif op == 3:
                    out.call("render", m.render)
                elif op == 4:
                    out.call("tools", m.set_tools, Yielding([k.ToolSchema("t", "d", '{"type":"object"}')]))
                else:
                    out.call("skills", m.set_available_skills, Yielding([rc.skill()]))

        ok = self.check_outcomes(run_threads(body))
        fed = [args[0].items[0] for label, args, _ in ok if label == "results"]
        done = m.feed_timeout()  # exclusive: nothing is left borrowed
        self.assertEqual(done.result.turns_used, len(fed))
        self.assertEqual(done.result.total_tokens_used, sum(r.token_count for r in fed))
        self.assertEqual(m.turn(), len(fed))
        tool_msgs = [x for x in m.render() if x.role == "tool"]
        self.assertEqual(sorted(p.call_id for x in tool_msgs for p in x.content_parts),
                         sorted(r.call_id for r in fed))

    @until_overlap
    def test_context_engine(self):
        e = k.ContextEngine(4294967295)
        names = itertools.count()

        def body(i, out, rng):
            for _ in range(CALLS):
                op = rng.randrange(7)
                if op < 2:
                    out.call("user", e.add_user_message, f"u{next(names)}", YieldingInt(rng.randrange(1, 1000)))
                elif op == 2:
                    out.call("system", e.add_system_message, f"s{next(names)}", YieldingInt(rng.randrange(1, 1000)))
                elif op == 3:
                    out.call("render", e.render, YieldingInt(0))
                elif op == 4:
                    out.call("total", e.total_tokens)
                elif op == 5:
                    saved = out.call("compress", e.compress)
                    assert saved in (None, 0), saved  # the pressure stays far below every level
                else:
                    out.call("skills", e.set_available_skills, Yielding([rc.skill(), rc.skill("other")]))

        ok = self.check_outcomes(run_threads(body))
        added = sorted((args[1].order, label, args[0], args[1].n) for label, args, _ in ok if label in ("user", "system"))
        e.add_assistant_message("final", 1)  # exclusive: nothing is left borrowed
        self.assertEqual(e.total_tokens(), (20 + sum(a[3] for a in added) + 1) % 2 ** 32)
        rendered = [(x.role, x.content, x.token_count) for x in e.render(0) if not x.content.startswith("[DASHBOARD]")]
        # System zone first, then the history, each in the order of the effects.
        expected = [("system", c, t) for _, label, c, t in added if label == "system"] + \
                   [("user", c, t) for _, label, c, t in added if label == "user"] + [("assistant", "final", 1)]
        self.assertEqual(rendered, expected)

    def test_signal_router(self):
        # Reading a RuntimeSignal or a bool runs no Python code, so router
        # calls never overlap; the test checks that interleaved threads lose
        # and duplicate nothing.
        r = k.SignalRouter(1_000_000)
        keys = itertools.count()

        def body(i, out, rng):
            for n in range(CALLS):
                op = rng.randrange(6)
                if op < 2:
                    out.call("queue", r.ingest, k.RuntimeSignal("user", "normal", f"q{next(keys)}"), False)
                elif op == 2:
                    out.call("shared", r.ingest, k.RuntimeSignal("user", "high", "s", dedupe_key=f"k{n}"), True)
                elif op == 3:
                    out.call("next", r.next)
                elif op == 4:
                    out.call("depth", r.depth)
                else:
                    out.call("observe", r.ingest, k.RuntimeSignal("user", "low", "o"), False)

        ok = self.check_outcomes(run_threads(body), expect_conflicts=False)
        queued = {args[0].summary for label, args, res in ok if label == "queue"}
        self.assertTrue(all(res == "queue" for label, _, res in ok if label == "queue"))
        popped = [res.summary for label, _, res in ok if label == "next" and res is not None]
        self.assertEqual(len(popped), len(set(popped)))
        self.assertLessEqual(set(popped), queued)
        # Each shared key: exactly one signal routed, every other one ignored.
        by_key = {}
        for label, args, res in ok:
            if label == "shared":
                by_key.setdefault(args[0].dedupe_key, []).append(res)
        for key, results in by_key.items():
            self.assertEqual(sorted(results), ["ignore"] * (len(results) - 1) + ["interrupt"], key)
        self.assertEqual(r.depth(), len(queued) - len(popped))
        rest = []
        while (s := r.next()) is not None:
            rest.append(s.summary)
        self.assertEqual(sorted(rest + popped), sorted(queued))

    @until_overlap
    def test_idle_pipeline(self):
        p = k.IdlePipeline("agent-1")
        stamps = itertools.count(1)
        reply = json.dumps({"insights": [{"text": "the deploy script needs the staging flag", "confidence": 0.9}]})

        def body(i, out, rng):
            for _ in range(CALLS):
                op = rng.randrange(5)
                if op < 2:
                    n = rng.randrange(1, 4)
                    a = out.call("trigger", p.feed_trigger, Yielding([rc.session(f"s{j}") for j in range(n)]),
                                 Yielding([rc.memory("an unrelated memory about fonts")]),
                                 YieldingFloat(float(next(stamps))))
                    if a is not None:
                        assert a.kind == "synthesize_insights", a
                elif op == 2:
                    out.call("reply", p.feed_synthesis_result, reply)
                else:
                    out.call("idle", p.is_idle)

        ok = self.check_outcomes(run_threads(body))
        triggers = sorted((args[2].order, args[2].x, len(args[0].items)) for label, args, _ in ok if label == "trigger")
        self.assertTrue(triggers)

        def committed_stamp(action):
            meta = json.loads(action.curation_result.to_add[0].metadata)
            return float(meta["extracted_at_ms"])

        commits = [committed_stamp(res) for label, _, res in ok if label == "reply" and res.kind == "commit_memories"]
        self.assertTrue(all(res.kind in ("commit_memories", "aborted") for label, _, res in ok if label == "reply"))
        stamps_made = {x for _, x, _ in triggers}
        self.assertLessEqual(set(commits), stamps_made)
        self.assertEqual(len(commits), len(set(commits)), "a cycle was committed twice")
        # The last trigger in effect order decides what a final reply commits.
        _, last_stamp, last_n = triggers[-1]
        final = p.feed_synthesis_result(reply)  # exclusive: nothing is left borrowed
        if last_stamp in commits:
            self.assertEqual(final.kind, "aborted")
        else:
            self.assertEqual(final.kind, "commit_memories")
            self.assertEqual(committed_stamp(final), last_stamp)
            self.assertEqual(final.run_result.sessions_processed, last_n)
        p.reset()
        self.assertTrue(p.is_idle())


if __name__ == "__main__":
    unittest.main()
