"""Hash flooding: the kernel given texts chosen to collide in the hash tables
it used to key by outside text, against random texts of the same number,
size and alphabet (module/tests/hostile_inputs.py builds both).

Three shapes, each timed on the colliding and on the random texts:
  - dedupe keys: N signals, each with a dedupe key of its own, ingested into
    one SignalRouter (urgency low, so the queue stays empty);
  - memory words: one consolidation cycle (feed_trigger, then
    feed_synthesis_result with a one-insight reply) over one existing memory
    whose text is N distinct words;
  - tool names: one consolidation cycle over a session trace of N tool calls,
    each with a call id and a tool name of its own, each failing once;
  - skill names: N skills given to a LoopStateMachine;
  - blocked tools: N tool names blocked in one Governance.
The colliding texts collide under the hashes the kernel used before it keyed
them; under a keyed hash they cost what random texts cost. Goal: colliding at
most 2x random, for N = 10^5.

    tools/py bench/bench_hostile.py [--sizes 50000,100000] [--repeats 3] [--shapes ...]
"""
import argparse
import gc
import json
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "module", "tests"))

from orvalin import _kernel as k  # noqa: E402

import hostile_inputs as hi  # noqa: E402

REPLY = json.dumps({"insights": [{"text": "the nightly build needs a clean cache", "confidence": 0.9}]})


def timed(fn):
    gc.collect()
    gc.disable()
    try:
        start = time.perf_counter()
        out = fn()
        return time.perf_counter() - start, out
    finally:
        gc.enable()


def dedupe_keys(keys):
    signals = [k.RuntimeSignal("webhook", "low", "delivery", "event", "null", key, float(i))
               for i, key in enumerate(keys)]

    def run():
        router = k.SignalRouter(16)
        ingest = router.ingest
        return router, [ingest(s, False) for s in signals]

    def check(out):
        router, dispositions = out
        assert set(dispositions) == {"observe"}, set(dispositions)
        assert router.ingest(signals[len(signals) // 2], False) == "ignore"

    return run, check


def session(messages):
    return k.SessionData("s1", "agent", [k.Message("user", "fix the build")] + messages)


def memory_words(words):
    memories = [k.MemoryEntry(" ".join(words), 0.5)]
    sessions = [session([k.Message("assistant", "done")])]

    def run():
        p = k.IdlePipeline("agent")
        p.feed_trigger(sessions, memories, 1.0)
        return p.feed_synthesis_result(REPLY)

    def check(action):
        assert action.kind == "commit_memories", action.kind
        assert len(action.curation_result.to_add) == 1

    return run, check


def tool_names(names):
    ids = names[::-1]  # call ids from the same family, paired differently
    messages = []
    for call_id, name in zip(ids, names):
        messages.append(k.Message("assistant", "", tool_calls=[k.ToolCall(call_id, name, "{}")]))
        part = k.ContentPartObj("tool_result", call_id=call_id, output="permission denied", is_error=True)
        messages.append(k.Message("tool", "", content_parts=[part]))
    sessions = [session(messages)]

    def run():
        p = k.IdlePipeline("agent")
        p.feed_trigger(sessions, [], 1.0)
        return p.feed_synthesis_result(REPLY)

    def check(action):
        assert action.kind == "commit_memories", action.kind
        assert action.run_result.insights_extracted == 1  # one failure per tool: no rule insight

    return run, check


def skill_names(names):
    skills = [k.SkillMetadata(name, "d") for name in names]

    def run():
        m = k.LoopStateMachine(k.LoopPolicy())
        m.set_available_skills(skills)
        return m

    def check(m):
        tools = m.start(k.RuntimeTask("g")).tools
        assert tools[-1].name == "skill" and tools[-1].description.count("<skill>") == len(names)

    return run, check


def blocked_tools(names):
    def run():
        g = k.Governance()
        block = g.block_tool
        for name in names:
            block(name)
        return g

    return run, lambda g: None


SHAPES = [
    ("dedupe keys", "std", dedupe_keys),
    ("memory words", "word", memory_words),
    ("tool names", "std", tool_names),
    ("skill names", "std", skill_names),
    ("blocked tools", "std", blocked_tools),
]


def best(shape, texts, repeats):
    run, check = shape(texts)
    times = []
    for _ in range(repeats):
        t, out = timed(run)
        check(out)
        times.append(t)
    return min(times)


def measure(sizes, repeats, only=None):
    """Prints one row per shape and size; returns the worst colliding/random
    ratio at the largest size."""
    print(f"{'shape':<13} {'N':>7} {'colliding s':>12} {'random s':>10} {'ratio':>8}")
    worst = 0.0
    for label, hash_name, shape in SHAPES:
        if only and label not in only:
            continue
        for n in sizes:
            hostile = hi.colliding(hash_name, n)
            assert hi.check_colliding(hash_name, hostile)
            plain = hi.random_like(hostile)
            tc = best(shape, hostile, repeats)
            tr = best(shape, plain, repeats)
            if n == sizes[-1]:
                worst = max(worst, tc / tr)
            print(f"{label:<13} {n:>7} {tc:>12.4f} {tr:>10.4f} {tc / tr:>7.2f}x", flush=True)
    print(f"worst colliding/random at N = {sizes[-1]:,}: {worst:.2f}x (goal: at most 2x)")
    return worst


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--sizes", default="50000,100000")
    ap.add_argument("--repeats", type=int, default=3)
    ap.add_argument("--shapes", help="comma-separated shape names, e.g. 'dedupe keys,tool names'")
    a = ap.parse_args()
    measure([int(s) for s in a.sizes.split(",")], a.repeats, a.shapes and a.shapes.split(","))
    return 0


if __name__ == "__main__":
    sys.exit(main())
