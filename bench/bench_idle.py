"""Memory curation: one IdlePipeline commit against the same curation in plain
Python.

Each round feeds a trigger (one short session, 500 existing memories of 20 to
40 words; untimed), then times feed_synthesis_result with a consolidation
reply of 60 insights: 15 close rewrites of existing memories (conflicts), 10
near-copies of earlier insights (duplicates), 35 new texts; one in eight has
a confidence below the filter. The kernel's result is checked against the
peers' before anything is timed.

Two peers, both reading the reply and building the same delta (texts,
metadata JSON with sorted keys, indices, counters):
  - "afresh": word sets built for every comparison, as the curation is
    described;
  - "cached": each existing memory's and each accepted entry's word set built
    once per commit (what the kernel does; it changes no result).

    tools/py bench/bench_idle.py

Scale: the cost of one cycle as the candidates grow, on shapes that made the
curation's work grow with the square of the candidates. Each shape is timed
at its size and at twice that size (the doubling ratio must stay near 2;
medians of --repeats runs, and the best runs, which a loaded machine disturbs
least):
  - reply:    one consolidation reply of N distinct three-word insights that
              share two words ("insight number <i>"), no existing memories;
  - trace:    one session in which N distinct tools each fail twice; the rule
              insights are N candidates of eight words sharing six
              (feed_trigger and feed_synthesis_result timed together);
  - memories: a reply of N insights (rewrites of existing memories, near
              copies of earlier insights, new texts) against 10*N existing
              memories of 8 to 20 words drawn evenly from 20,000 (doubling N
              doubles how often every word occurs: the hardest case for
              finding similar sets through shared rare words).

    tools/py bench/bench_idle.py scale [--shape S] [--scale F] [--no-double]
"""
import gc
import json
import random
import statistics
import sys
import time

from orvalin import _kernel

EXISTING = 500
REPEATS = 30

# --- the peer: the same reading and curation, in plain Python -----------------

_WS = "\t\n\x0b\x0c\r \x85\xa0\u1680\u2000\u2001\u2002\u2003\u2004\u2005\u2006\u2007\u2008\u2009\u200a" \
      "\u2028\u2029\u202f\u205f\u3000"


def _strip_fences(text):
    text = text.strip(_WS)
    while text.startswith("```json"):
        text = text[7:]
    while text.startswith("```"):
        text = text[3:]
    while text.endswith("```"):
        text = text[:-3]
    return text.strip(_WS)


def py_parse_reply(reply):
    out = []
    try:
        doc = json.loads(_strip_fences(reply))
    except (ValueError, RecursionError):
        doc = None
    items = doc.get("insights") if isinstance(doc, dict) else None
    if isinstance(items, list):
        for el in items:
            if not isinstance(el, dict):
                continue
            text = el.get("text")
            if not isinstance(text, str) or not text or "confidence" not in el:
                continue
            c = el["confidence"]
            c = float(c) if isinstance(c, (int, float)) and not isinstance(c, bool) else 0.5
            out.append(("synthesized", text[:300], min(max(c, 0.0), 1.0), "synthetic"))
    if not out:
        out.append(("synthesized", reply[:300], 0.5, "synthetic"))
    return out


def _words(text):
    return set(text.split())


def _jaccard(a, b):
    common = len(a & b)
    union = len(a) + len(b) - common
    return common / union if union else 0.0


def py_curate(candidates, existing_texts, now_ms, cached):
    threshold, max_memories, min_conf = 0.65, 500, 0.3
    existing_sets = [_words(t) for t in existing_texts] if cached else None
    to_add, accepted_sets, removed = [], [], []
    marked = set()
    dups = conflicts = 0
    for kind, text, conf, sid in candidates:
        if conf < min_conf:
            continue
        words = _words(text)
        for i, mem in enumerate(existing_texts):
            if i in marked:
                continue
            other = existing_sets[i] if cached else _words(mem)
            if _jaccard(words if cached else _words(text), other) >= threshold:
                marked.add(i)
                removed.append(i)
                conflicts += 1
                break
        if cached:
            dup = any(_jaccard(words, s) >= threshold for s in accepted_sets)
        else:
            dup = any(_jaccard(_words(text), _words(e[0])) >= threshold for e in to_add)
        if dup:
            dups += 1
            continue
        accepted_sets.append(words)
        meta = json.dumps({"kind": kind, "confidence": conf, "session_id": sid, "extracted_at_ms": now_ms},
                          sort_keys=True, separators=(",", ":"))
        to_add.append((text, conf, meta))
    removed.sort()
    remaining = max(len(existing_texts) - len(removed), 0)
    room = max(max_memories - remaining, 0)
    to_add = to_add[:room]
    return to_add, removed, (len(candidates), dups, conflicts, len(to_add))


def py_commit(reply, existing_texts, now_ms, cached):
    return py_curate(py_parse_reply(reply), existing_texts, now_ms, cached)


# --- workload -------------------------------------------------------------------

def make_workload(seed):
    rng = random.Random(seed)
    vocab = ["".join(rng.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(3, 9)))
             for _ in range(3000)]

    def text(n=None):
        return " ".join(rng.choice(vocab) for _ in range(n or rng.randint(20, 40)))

    def rewrite(t, changes):
        words = t.split()
        for _ in range(changes):
            words[rng.randrange(len(words))] = rng.choice(vocab)
        return " ".join(words)

    existing = [text() for _ in range(EXISTING)]
    insights = []
    for i in range(60):
        if i < 15:
            t = rewrite(existing[rng.randrange(EXISTING)], 2)
        elif i < 25 and insights:
            t = rewrite(rng.choice(insights)[0], 1)
        else:
            t = text()
        conf = round(rng.uniform(0.05, 0.29), 2) if rng.random() < 0.125 else round(rng.uniform(0.3, 1.0), 2)
        insights.append((t, conf))
    rng.shuffle(insights)
    reply = "```json\n" + json.dumps({"insights": [{"text": t, "confidence": c} for t, c in insights]}) + "\n```"
    return existing, reply


def kernel_delta(commit):
    cr = commit.curation_result
    s = cr.stats
    return ([(e.text, e.score, e.metadata) for e in cr.to_add], list(cr.to_remove_indices),
            (s.insights_processed, s.duplicates_removed, s.conflicts_resolved, s.entries_added))


def compare():
    existing, reply = make_workload(20240601)
    memories = [_kernel.MemoryEntry(t, 0.5, '{"source":"store"}') for t in existing]
    session = _kernel.SessionData("bench", "agent", [_kernel.Message("user", "summarise the week")])
    now_ms = 1_700_000_000_000
    pipeline = _kernel.IdlePipeline("bench-agent")

    pipeline.feed_trigger([session], memories, float(now_ms))
    got = kernel_delta(pipeline.feed_synthesis_result(reply))
    for cached in (False, True):
        want = py_commit(reply, existing, now_ms, cached)
        if got[1:] != want[1:] or [(t, c) for t, c, _ in got[0]] != [(t, c) for t, c, _ in want[0]] \
                or [m for *_, m in got[0]] != [m for *_, m in want[0]]:
            sys.exit(f"kernel and peer disagree (cached={cached}):\n{got}\n{want}")
    print(f"workload: {EXISTING} existing memories, 60 candidates -> added {got[2][3]}, "
          f"duplicates {got[2][1]}, conflicts {got[2][2]}")

    def time_kernel():
        pipeline.feed_trigger([session], memories, float(now_ms))
        t0 = time.perf_counter()
        pipeline.feed_synthesis_result(reply)
        return time.perf_counter() - t0

    def time_peer(cached):
        t0 = time.perf_counter()
        py_commit(reply, existing, now_ms, cached)
        return time.perf_counter() - t0

    gc.disable()
    samples = {"kernel": [], "afresh": [], "cached": []}
    for _ in range(REPEATS):
        samples["kernel"].append(time_kernel())
        samples["afresh"].append(time_peer(False))
        samples["cached"].append(time_peer(True))
    gc.enable()

    med = {name: statistics.median(v) for name, v in samples.items()}
    print(f"{'':>28}{'median':>12}")
    print(f"{'kernel commit':>28}{med['kernel'] * 1e3:>10.3f}ms")
    print(f"{'python peer (afresh)':>28}{med['afresh'] * 1e3:>10.3f}ms   ratio {med['afresh'] / med['kernel']:6.1f}x")
    print(f"{'python peer (cached sets)':>28}{med['cached'] * 1e3:>10.3f}ms   ratio {med['cached'] / med['kernel']:6.1f}x")


# --- scale ------------------------------------------------------------------------

def _reply(texts):
    return json.dumps({"insights": [{"text": t, "confidence": 0.8} for t in texts]})


def scale_reply(n):
    return [], [], _reply(f"insight number {i}" for i in range(n))


def scale_trace(n):
    messages = []
    for i in range(n):
        tool = f"tool{i}"
        calls = [_kernel.ToolCall(f"c{i}a", tool, "{}"), _kernel.ToolCall(f"c{i}b", tool, "{}")]
        messages.append(_kernel.Message("assistant", "", tool_calls=calls))
        parts = []
        for cid in (f"c{i}a", f"c{i}b"):
            part = _kernel.ContentPartObj("tool_result", call_id=cid, output=f"error {i}", is_error=True)
            parts.append(part)
        messages.append(_kernel.Message("tool", "", content_parts=parts))
    session = _kernel.SessionData("trace", "agent", messages)
    return [session], [], _reply(["one model insight"])


def scale_memories(n):
    rng = random.Random(n)
    vocab = ["".join(rng.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(3, 9)))
             for _ in range(20000)]

    def text():
        return " ".join(rng.choice(vocab) for _ in range(rng.randint(8, 20)))

    def rewrite(t):
        words = t.split()
        words[rng.randrange(len(words))] = rng.choice(vocab)
        return " ".join(words)

    existing = [text() for _ in range(10 * n)]
    insights = []
    for i in range(n):
        r = rng.random()
        if r < 0.2:
            insights.append(rewrite(rng.choice(existing)))
        elif r < 0.3 and insights:
            insights.append(rewrite(rng.choice(insights)))
        else:
            insights.append(text())
    return [], [_kernel.MemoryEntry(t) for t in existing], _reply(insights)


SHAPES = {"reply": (scale_reply, 64000), "trace": (scale_trace, 100000), "memories": (scale_memories, 10000)}


def time_cycle(sessions, memories, reply):
    """Seconds for the trigger and for the commit, and the commit's stats."""
    pipeline = _kernel.IdlePipeline("bench-agent")
    if not sessions:
        sessions = [_kernel.SessionData("s", "agent", [_kernel.Message("user", "hi")])]
    gc.disable()
    t0 = time.perf_counter()
    pipeline.feed_trigger(sessions, memories, 1.0)
    t1 = time.perf_counter()
    commit = pipeline.feed_synthesis_result(reply)
    t2 = time.perf_counter()
    gc.enable()
    s = commit.curation_result.stats
    return t1 - t0, t2 - t1, (s.insights_processed, s.duplicates_removed, s.conflicts_resolved, s.entries_added)


def scale(shapes, factor, double, repeats):
    for name in shapes:
        make, base = SHAPES[name]
        n = max(1, int(base * factor))
        sizes = [n, 2 * n] if double else [n]
        totals = []
        for size in sizes:
            inputs = make(size)
            runs = [time_cycle(*inputs) for _ in range(repeats)]
            trigger = statistics.median(r[0] for r in runs)
            commit = statistics.median(r[1] for r in runs)
            total = statistics.median(r[0] + r[1] for r in runs)
            best = min(r[0] + r[1] for r in runs)
            totals.append((total, best))
            print(f"{name:>9} N={size:>7}: trigger {trigger:8.3f} s  commit {commit:8.3f} s  total {total:8.3f} s"
                  f" (best {best:.3f} s)   stats {runs[0][2]}", flush=True)
        if double:
            print(f"{name:>9} doubling ratio {totals[1][0] / totals[0][0]:.2f}x (best to best "
                  f"{totals[1][1] / totals[0][1]:.2f}x)", flush=True)


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "scale":
        import argparse
        ap = argparse.ArgumentParser(prog="bench_idle.py scale")
        ap.add_argument("--shape", choices=sorted(SHAPES), action="append")
        ap.add_argument("--scale", type=float, default=1.0, help="size factor on the headline sizes")
        ap.add_argument("--no-double", action="store_true")
        ap.add_argument("--repeats", type=int, default=3)
        args = ap.parse_args(sys.argv[2:])
        scale(args.shape or ["reply", "trace", "memories"], args.scale, not args.no_double, args.repeats)
    else:
        compare()


if __name__ == "__main__":
    main()
