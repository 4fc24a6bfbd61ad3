"""The agent loop against the same work done in plain Python.

(a) Normalising tool-call arguments (1 KB and 100 KB documents) through
    `feed_llm_response` and reading them back from "execute_tools", against
    `json.dumps(json.loads(text), sort_keys=True, separators=(",", ":"))`.
    Target: the kernel at least 4x faster.
(b) A scripted run of 200 turns with 4 tool calls a turn: the time of a turn
    at turn 10 and at turn 200 (every "call_llm" carries the whole rendered
    context, so a turn grows with the history), the share of a turn spent
    building Python objects (reading `messages` and `tools` of the actions),
    and the whole run against a plain-Python loop doing the same work.
    Targets: the whole run at least 1.5x faster than the peer, and the
    growth from turn 10 to turn 200 no worse than the peer's.
(c) The steps of turn 200 (about 1,000 rendered messages) one by one, against
    the object floor measured from C in the same run (bench/floor: creating
    and freeing a 48-byte object holding two str references). Target: the
    whole turn at most 2.5x the floor per rendered message.
(d) Memory kept for 10 MB tool-call arguments and tool parameters against
    json.loads of the same text (see json_memory.py).

Run: tools/py bench/bench_loop.py
"""
import gc
import json
import random
import sys
import time
import timeit

import json_memory
from orvalin import _kernel as k
from peers import best_pair, floor_ns


def best(fn, number, repeat=7):
    return min(timeit.repeat(fn, number=number, repeat=repeat)) / number


# --- (a) arguments ---------------------------------------------------------------------


def document(target_bytes, rng):
    """A tool-call argument object of about `target_bytes` bytes, written by json."""
    items = []
    doc = {"query": "quarterly revenue by region", "filters": {"year": 2024, "regions": ["eu", "us"]},
           "limit": 50, "items": items}
    while len(json.dumps(doc)) < target_bytes:
        items.append({"id": rng.randrange(10**9), "name": "item-%d caf\u00e9" % len(items),
                      "score": round(rng.random() * 100, 3), "tags": ["a", "b\n", "c\"d"][: rng.randrange(4)],
                      "ok": rng.random() < 0.5, "note": None})
    return json.dumps(doc, indent=1)


def bench_arguments():
    rng = random.Random(7)
    rows = []
    for label, size, number in (("1 KB", 1024, 2000), ("100 KB", 100 * 1024, 40)):
        text = document(size, rng)
        reply = k.Message("assistant", "", None, [k.ToolCall("call_1", "search", text)])
        state = {"m": k.LoopStateMachine(k.LoopPolicy()), "n": 0}

        def kernel():
            # A new machine now and then keeps the history from growing without bound.
            state["n"] += 1
            if state["n"] % 64 == 0:
                state["m"] = k.LoopStateMachine(k.LoopPolicy())
            return state["m"].feed_llm_response(reply).calls[0].arguments

        def peer():
            return json.dumps(json.loads(text), sort_keys=True, separators=(",", ":"))

        assert json.loads(kernel()) == json.loads(peer())
        # Measured in alternation, so that both see the same machine.
        kern, py = best_pair(kernel, peer, number, rounds=9)
        rows.append((f"arguments {label} ({len(text)} B)", kern, py))
    return rows


# --- (b) a scripted run ---------------------------------------------------------------------

TURNS, CALLS = 200, 4
OUTPUT = "row," * 100  # 400 bytes of tool output
ARGS = json.dumps({"path": "reports/q3.csv", "columns": ["region", "revenue"], "limit": 20})


def kernel_run(timings=None):
    m = k.LoopStateMachine(k.LoopPolicy(max_tokens=2**32 - 1, max_turns=10**6, max_total_tokens=2**63))
    m.set_tools([k.ToolSchema("read_file", "Reads a file.", '{"type":"object"}'),
                 k.ToolSchema("search", "Searches.", '{"type":"object"}')])
    action = m.start(k.RuntimeTask("Summarise the reports", ["short"]))
    for turn in range(1, TURNS + 1):
        t0 = time.perf_counter()
        messages, tools = action.messages, action.tools  # the SDK hands these to its model client
        t1 = time.perf_counter()
        calls = [k.ToolCall(f"c{turn}_{i}", tools[i % 2].name, ARGS) for i in range(CALLS)]
        action = m.feed_llm_response(k.Message("assistant", f"turn {turn}", 20, calls))
        results = [k.ToolResult(c.id, OUTPUT, False, 100) for c in action.calls]
        t2 = time.perf_counter()
        action = m.feed_tool_results(results)
        t3 = time.perf_counter()
        if timings is not None:
            timings.append((t3 - t0, t1 - t0, len(messages)))
    return m.feed_llm_response(k.Message("assistant", "done", 5)).result.turns_used


def peer_run(timings=None):
    """The same loop in plain Python: messages as dicts, the context copied for every model call."""
    pinned, history, total, turns = [], [], 0, 0
    tools = [{"name": "read_file", "description": "Reads a file.", "parameters": '{"type":"object"}'},
             {"name": "search", "description": "Searches.", "parameters": '{"type":"object"}'}]
    dashboard = {"role": "system", "content": "[DASHBOARD]\nrho=0.000", "token_count": None}

    def call_llm():
        msgs = [dict(x) for x in pinned] + [dict(dashboard)] + [dict(x) for x in history if x["token_count"]]
        return {"kind": "call_llm", "messages": msgs, "tools": [dict(t) for t in tools]}

    pinned.append({"role": "user", "content": "Summarise the reports\n\nCriteria:\n1. short", "token_count": 0})
    action = call_llm()
    for turn in range(1, TURNS + 1):
        t0 = time.perf_counter()
        messages = action["messages"]
        offered = action["tools"]
        calls = [{"id": f"c{turn}_{i}", "name": offered[i % 2]["name"], "arguments": ARGS} for i in range(CALLS)]
        norm = [dict(c, arguments=json.dumps(json.loads(c["arguments"]), sort_keys=True, separators=(",", ":")))
                for c in calls]
        total += 20
        history.append({"role": "assistant", "content": f"turn {turn}", "token_count": 20, "tool_calls": norm})
        action = {"kind": "execute_tools", "calls": [dict(c) for c in norm]}
        for c in action["calls"]:
            total += 100
            history.append({"role": "tool", "content": "", "token_count": 100,
                            "content_parts": [{"type": "tool_result", "call_id": c["id"], "output": OUTPUT,
                                               "is_error": False}]})
        turns += 1
        action = call_llm()
        if timings is not None:
            timings.append((time.perf_counter() - t0, 0.0, len(messages)))
    return turns


def per_turn(run, rounds=5):
    """Best of several runs for each turn, to steady the per-turn figures."""
    timings = []
    run(timings)
    for _ in range(rounds - 1):
        again = []
        run(again)
        timings = [min(a, b) for a, b in zip(timings, again)]
    return timings


def bench_run():
    timings = per_turn(kernel_run)
    peer_timings = per_turn(peer_run)
    whole_kernel = whole_peer = float("inf")
    for _ in range(5):  # in alternation, so that both see the same machine
        whole_kernel = min(whole_kernel, best(kernel_run, 1, repeat=1))
        whole_peer = min(whole_peer, best(peer_run, 1, repeat=1))
    return timings, peer_timings, whole_kernel, whole_peer


# --- (c) the steps of one turn ----------------------------------------------------------------

STEPS = ("feed_tool_results", "reading action.messages", "dropping the previous messages list",
         "dropping the previous call_llm action", "feed_llm_response, calls, tools, take_observations")


def turn_steps(at=TURNS):
    """The time of each step of turn `at`, and the messages it renders."""
    m = k.LoopStateMachine(k.LoopPolicy(max_tokens=2**32 - 1, max_turns=10**6, max_total_tokens=2**63))
    m.set_tools([k.ToolSchema("read_file", "Reads a file.", '{"type":"object"}'),
                 k.ToolSchema("search", "Searches.", '{"type":"object"}')])
    action = m.start(k.RuntimeTask("Summarise the reports", ["short"]))
    messages = action.messages
    pc = time.perf_counter
    steps = [0.0] * len(STEPS)
    names = ("read_file", "search")
    for turn in range(1, at + 1):
        calls = [k.ToolCall(f"c{turn}_{i}", names[i % 2], ARGS) for i in range(CALLS)]
        reply = k.Message("assistant", f"turn {turn}", 20, calls)
        results = [k.ToolResult(f"c{turn}_{i}", OUTPUT, False, 100) for i in range(CALLS)]
        t0 = pc()
        tools = action.tools
        execute = m.feed_llm_response(reply)
        got = execute.calls
        m.take_observations()
        t1 = pc()
        del tools, execute, got
        previous = action
        action = m.feed_tool_results(results)
        t2 = pc()
        del previous
        t3 = pc()
        del messages
        t4 = pc()
        messages = action.messages
        t5 = pc()
        steps = [t2 - t1, t5 - t4, t4 - t3, t3 - t2, t1 - t0]
    return steps, len(messages)


def bench_steps(rounds=15):
    """Best of each step and of the floor, measured in alternation so that both
    see the same machine."""
    best_steps, n, floor = None, 0, float("inf")
    gc_was = gc.isenabled()
    gc.disable()
    try:
        for _ in range(rounds):
            floor = min(floor, floor_ns(rounds=1))
            steps, n = turn_steps()
            best_steps = steps if best_steps is None else [min(a, b) for a, b in zip(best_steps, steps)]
    finally:
        if gc_was:
            gc.enable()
    return best_steps, n, floor


def main():
    print("(a) tool-call arguments through feed_llm_response vs json.loads + json.dumps(sort_keys=True)")
    print(f"  {'case':32} {'kernel us':>10} {'json us':>10} {'speed-up':>9}  target")
    ok = True
    for name, kern, peer in bench_arguments():
        ratio = peer / kern
        good = ratio >= 4.0
        ok &= good
        print(f"  {name:32} {kern * 1e6:10.1f} {peer * 1e6:10.1f} {ratio:8.2f}x  >= 4.0x {'ok' if good else 'MISSED'}")

    print(f"\n(b) scripted run: {TURNS} turns, {CALLS} tool calls a turn, no compression")
    timings, peer_timings, whole_kernel, whole_peer = bench_run()
    for turn in (10, 50, 100, 200):
        total, build, n = timings[turn - 1]
        print(f"  turn {turn:3}: {total * 1e6:8.1f} us a turn (peer {peer_timings[turn - 1][0] * 1e6:8.1f} us), "
              f"{n:4} messages rendered, {build / total:5.1%} building the action's Python objects")
    growth = timings[199][0] / timings[9][0]
    peer_growth = peer_timings[199][0] / peer_timings[9][0]
    good = growth <= peer_growth
    ok &= good
    print(f"  turn 200 / turn 10: {growth:.1f}x, peer {peer_growth:.1f}x (target: no worse than the peer) "
          f"{'ok' if good else 'MISSED'}")
    share = sum(b for _, b, _ in timings) / sum(t for t, _, _ in timings)
    ratio = whole_peer / whole_kernel
    good = ratio >= 1.5
    ok &= good
    print(f"  whole run: {whole_kernel * 1e3:.1f} ms, {share:.1%} building Python objects; "
          f"dict-copying peer {whole_peer * 1e3:.1f} ms: {ratio:.2f}x (target >= 1.5x) {'ok' if good else 'MISSED'}")

    steps, n, floor = bench_steps()
    total = sum(steps)
    print(f"\n(c) turn {TURNS}, {n} messages rendered; floor {floor * 1e9:.1f} ns an object (C, this run)")
    for name, t in zip(STEPS, steps):
        print(f"  {name:52} {t * 1e6:8.1f} us {t / n * 1e9:7.1f} ns/msg")
    per_msg = total / n
    good = per_msg <= 2.5 * floor
    ok &= good
    print(f"  {'a whole turn':52} {total * 1e6:8.1f} us {per_msg * 1e9:7.1f} ns/msg = {per_msg / floor:.2f}x the floor "
          f"(target <= 2.5x) {'ok' if good else 'MISSED'}")

    print("\n(d) memory: documents kept as tool-call arguments and tool parameters vs json.loads")
    ok &= json_memory.report(["arguments", "parameters"])
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
