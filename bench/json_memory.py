"""Memory kept for a JSON document of 10 MB, against CPython's json.loads of the
same text: a number-heavy document (an array of zeros), a string-heavy one (an
array of short strings) and an object-heavy one (an array of small objects).

Each figure comes from a child process of its own, so that nothing measured
before it stays in the heap: the child makes the text and whatever record
carries it in (untimed, unmeasured), then takes the resident size, resets its
high-water mark, hands the record to the kernel (or the text to json.loads),
and keeps the result. "kept" is the resident size afterwards, "peak" the
high-water mark during the call, both less the size before; freed heap is given
back (malloc_trim) before each reading, on both sides.

Routes (what keeps the document):
  arguments   tool-call arguments, after LoopStateMachine.feed_llm_response
  parameters  tool parameters, after LoopStateMachine.set_tools
  payload     a queued signal payload, after SignalRouter.ingest
  metadata    memory metadata pending in a cycle, after IdlePipeline.feed_trigger
"""
import json
import os
import subprocess
import sys

SIZE = 10 * 1024 * 1024
KINDS = ("numbers", "strings", "objects")

_CHILD = r"""
import ctypes, gc, json, sys
from orvalin import _kernel as k

SIZE, kind, route = int(sys.argv[1]), sys.argv[2], sys.argv[3]
libc = ctypes.CDLL("libc.so.6")

def status(field):
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1]) * 1024
    raise RuntimeError(field)

def make(kind):
    if kind == "numbers":
        return "[" + ",".join(["0"] * (SIZE // 2)) + "]"
    if kind == "strings":
        out, n, i = [], 1, 0
        while n < SIZE:
            s = "item %d of the list" % i
            out.append(s)
            n += len(s) + 4
            i += 1
        return json.dumps(out)
    out, n, i = [], 1, 0
    while n < SIZE:
        o = {"id": i, "name": "n%d" % i, "ok": True, "tags": ["a"], "score": 0.5}
        out.append(o)
        n += 67 + len(str(i)) * 2
        i += 1
    return json.dumps(out)

text = make(kind)
if route == "json.loads":
    prepared = text
    run = json.loads
elif route == "arguments":
    prepared = (k.LoopStateMachine(k.LoopPolicy(max_tokens=2**32 - 1)),
                k.Message("assistant", "", None, [k.ToolCall("call_1", "search", text)]))
    prepared[0].start(k.RuntimeTask("goal", []))
    run = lambda p: (p[0], p[0].feed_llm_response(p[1]))
elif route == "parameters":
    prepared = (k.LoopStateMachine(k.LoopPolicy()), [k.ToolSchema("search", "Searches.", text)])
    run = lambda p: (p[0], p[0].set_tools(p[1]))
elif route == "payload":
    prepared = (k.SignalRouter(10), k.RuntimeSignal("cron", "normal", "s", "event", text))
    run = lambda p: (p[0], p[0].ingest(p[1], False))
elif route == "metadata":
    prepared = (k.IdlePipeline("agent"), [k.SessionData("s", "agent", [k.Message("user", "hi")])],
                [k.MemoryEntry("m", 0.5, text)])
    run = lambda p: (p[0], p[0].feed_trigger(p[1], p[2], 1.0))
else:
    raise SystemExit("unknown route " + route)
gc.collect()
libc.malloc_trim(0)
base = status("VmRSS")
with open("/proc/self/clear_refs", "w") as f:
    f.write("5")
kept = run(prepared)
gc.collect()
libc.malloc_trim(0)
print(json.dumps({"kept": status("VmRSS") - base, "peak": status("VmHWM") - base, "text": len(text)}))
"""


def measure(kind, route):
    out = subprocess.run([sys.executable, "-c", _CHILD, str(SIZE), kind, route], check=True,
                         capture_output=True, text=True, env=dict(os.environ))
    return json.loads(out.stdout)


def report(routes):
    """Prints kept and peak memory for each route and kind beside json.loads;
    returns True when every figure meets the goal (kept at most json.loads's
    kept, peak at most twice it)."""
    ok = True
    print(f"  {'document (10 MB)':18} {'held as':12} {'kept MB':>8} {'x text':>7} {'peak MB':>8} "
          f"{'json kept':>9} {'json peak':>9}  goal")
    for kind in KINDS:
        peer = measure(kind, "json.loads")
        for route in routes:
            m = measure(kind, route)
            good = m["kept"] <= peer["kept"] and m["peak"] <= 2 * peer["kept"]
            ok &= good
            print(f"  {kind:18} {route:12} {m['kept'] / 1e6:8.1f} {m['kept'] / m['text']:6.1f}x "
                  f"{m['peak'] / 1e6:8.1f} {peer['kept'] / 1e6:9.1f} {peer['peak'] / 1e6:9.1f}  "
                  f"kept <= json, peak <= 2x json kept {'ok' if good else 'MISSED'}")
    return ok


if __name__ == "__main__":
    sys.exit(0 if report(sys.argv[1:] or ["arguments", "parameters", "payload", "metadata"]) else 1)
