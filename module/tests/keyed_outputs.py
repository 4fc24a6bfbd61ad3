"""Runs the engines whose tables are keyed by outside text (dedupe keys, skill
names, tool names and call ids, words) over fixed inputs, colliding texts
among them, and prints everything they hand out, one JSON line per result.
The hash key differs from process to process; the output must not.

    python3.12 keyed_outputs.py
"""
import json
import random

from orvalin import _kernel as k

import hostile_inputs as hi


def out(label, value):
    print(json.dumps([label, value], ensure_ascii=True))


def signal_fields(s):
    # The router gives each signal a new random id: not part of the output.
    return [s.source, s.signal_type, s.urgency, s.summary, s.payload, s.dedupe_key, s.timestamp_ms]


def router_run(rng):
    keys = hi.colliding("std", 300, seed=1) + [f"key-{i}" for i in range(300)]
    router = k.SignalRouter(200)
    dispositions = []
    for i in range(3000):
        key = rng.choice(keys) if rng.random() < 0.8 else None
        urgency = rng.choice(["low", "normal", "normal", "high", "critical"])
        s = k.RuntimeSignal(rng.choice(["cron", "gateway", "webhook"]), urgency, f"signal {i}", "event",
                            json.dumps({"n": i}), key, float(rng.randrange(10 ** 6)) + i / 4096)
        dispositions.append(router.ingest(s, i % 3 == 0))
        if i == 1500:
            router.clear_dedup()
    out("dispositions", dispositions)
    out("drained", [signal_fields(s) for s in iter(router.next, None)])


def skills_run(rng):
    names = hi.colliding("std", 150, seed=2) + [f"skill-{i}" for i in range(150)]
    rng.shuffle(names)
    m = k.LoopStateMachine(k.LoopPolicy())
    m.set_available_skills([k.SkillMetadata(n, f"what {n} does") for n in names])
    m.set_memory_enabled(True)
    action = m.start(k.RuntimeTask("plan the release"))
    out("tools", [[t.name, t.description, t.parameters] for t in action.tools])


def curation_run(rng):
    tools = hi.colliding("std", 200, seed=3) + [f"tool_{i}" for i in range(200)]
    ids = hi.colliding("std", 600, seed=4)
    messages = [k.Message("user", "clean up the repository")]
    for i, call_id in enumerate(ids):
        tool = tools[rng.randrange(len(tools))]
        messages.append(k.Message("assistant", "", tool_calls=[k.ToolCall(call_id, tool, '{"n": %d}' % i)]))
        part = k.ContentPartObj("tool_result", call_id=call_id, output=f"error {i % 7}", is_error=rng.random() < 0.7)
        messages.append(k.Message("tool", "", content_parts=[part]))
        if rng.random() < 0.05:
            messages.append(k.Message("assistant", "checked " * rng.randrange(10, 400)))
    sessions = [k.SessionData("s1", "agent", messages),
                k.SessionData("s2", "agent", [k.Message("user", "again"), k.Message("assistant", "ok")])]

    words = hi.colliding("word", 400, seed=5) + [f"w{i}" for i in range(100)]
    memories = [k.MemoryEntry(" ".join(rng.sample(words, rng.randrange(3, 12))), rng.random()) for _ in range(300)]
    insights = []
    for _ in range(500):
        if rng.random() < 0.3:
            base = rng.choice(memories).text.split()  # near a memory: a conflict, or not
            text = " ".join(base[:-1] + [rng.choice(words)])
        elif insights and rng.random() < 0.3:
            text = rng.choice(insights)["text"]  # a repeat: a duplicate
        else:
            text = " ".join(rng.sample(words, rng.randrange(3, 10)))
        insights.append({"text": text, "confidence": round(rng.random(), 3)})

    p = k.IdlePipeline("agent")
    synth = p.feed_trigger(sessions, memories, 1000.0)
    out("prompt", [[m.role, m.content] for m in synth.messages])
    done = p.feed_synthesis_result(json.dumps({"insights": insights}))
    cr = done.curation_result
    out("to_add", [[e.text, e.score, e.metadata] for e in cr.to_add])
    out("to_remove", list(cr.to_remove_indices))
    out("stats", repr(cr.stats))
    out("run", repr(done.run_result))


def main():
    rng = random.Random(11)
    router_run(rng)
    skills_run(rng)
    curation_run(rng)


if __name__ == "__main__":
    main()
