"""Signal routing: the kernel's SignalRouter against the same router in plain
Python (heapq for the queue, a set for the dedupe keys).

Each run builds its signals first (untimed), then times ingesting all of them
into a router bounded at 10,000 queued signals and draining the queue with
next(). The mix: urgencies low 20%, normal 50%, high 20%, critical 10%; half
the signals arrive while a run is in progress; 30% carry a dedupe key drawn
from a small pool (so most of them repeat), the rest a key of their own;
payloads are small JSON objects, one in ten not JSON at all. Target: the
kernel at least 6x faster. Then the memory a queued 10 MB payload keeps,
against json.loads of the same text (see json_memory.py).

    tools/py bench/bench_signals.py
"""
import gc
import heapq
import json
import random
import statistics
import sys
import time
import uuid

import json_memory
from orvalin import _kernel

QUEUE_BOUND = 10_000
SIZES = (10_000, 30_000, 100_000)
REPEATS = 5

# --- the peer: the same router, written the way a Python user would ---------

_SOURCES = {"cron": 0, "gateway": 1, "heartbeat": 2, "custom": 3}
_TYPES = {"event": 0, "job": 1, "alert": 2}
_URGENCIES = {"low": 0, "normal": 1, "high": 2, "critical": 3}
_SOURCE_NAMES = ("cron", "gateway", "heartbeat", "custom")
_TYPE_NAMES = ("event", "job", "alert")
_URGENCY_NAMES = ("low", "normal", "high", "critical")
_U64_MAX = 2**64 - 1


class PySignal:
    __slots__ = ("id", "source", "signal_type", "urgency", "summary", "payload", "dedupe_key", "timestamp_ms")

    def __init__(self, source, urgency, summary, signal_type="event", payload="null", dedupe_key=None,
                 timestamp_ms=0.0, id=None):
        self.id = str(uuid.uuid4()) if id is None else id
        self.source = source
        self.signal_type = signal_type
        self.urgency = urgency
        self.summary = summary
        self.payload = payload
        self.dedupe_key = dedupe_key
        self.timestamp_ms = float(timestamp_ms)


def _ms(t):
    if not t > 0.0:  # NaN, negatives, zero
        return 0
    if t > 18446744073709549568.0:
        return _U64_MAX
    return int(t)


class PyRouter:
    def __init__(self, max_queue_size):
        self._heap = []
        self._seen = set()
        self._max = max_queue_size

    def ingest(self, signal, is_running):
        source = _SOURCES.get(signal.source, 3)
        signal_type = _TYPES.get(signal.signal_type, 0)
        urgency = _URGENCIES.get(signal.urgency, 1)
        try:
            payload = json.loads(signal.payload)
        except ValueError:
            payload = None
        ident = uuid.uuid4().int
        ts = _ms(signal.timestamp_ms)
        key = signal.dedupe_key
        if key is not None:
            if key in self._seen:
                return "ignore"
            self._seen.add(key)
        if urgency == 0:
            return "observe"
        if urgency == 2:
            return "interrupt" if is_running else "run"
        if urgency == 3:
            return "interrupt_now" if is_running else "run"
        if len(self._heap) >= self._max:
            return "dropped"
        # heapq is a min-heap: urgency and id negated (greater first), time as is.
        heapq.heappush(self._heap, (-urgency, ts, -ident,
                                    (source, signal_type, urgency, signal.summary, payload, key)))
        return "queue"

    def next(self):
        if not self._heap:
            return None
        _, ts, neg_ident, (source, signal_type, urgency, summary, payload, key) = heapq.heappop(self._heap)
        try:
            text = json.dumps(payload, separators=(",", ":"), sort_keys=True)
        except (TypeError, ValueError):
            text = "null"
        return PySignal(_SOURCE_NAMES[source], _URGENCY_NAMES[urgency], summary, _TYPE_NAMES[signal_type], text,
                        key, float(ts), id=str(uuid.UUID(int=-neg_ident)))

    def depth(self):
        return len(self._heap)

    def clear_dedup(self):
        self._seen.clear()


# --- workload -----------------------------------------------------------------

def workload(n, seed):
    rng = random.Random(seed)
    sources = ("cron", "gateway", "heartbeat", "webhook")
    types = ("event", "job", "alert")
    urgencies = ["low"] * 2 + ["normal"] * 5 + ["high"] * 2 + ["critical"]
    pool = [f"repeat-{i}" for i in range(max(1, n // 200))]
    items = []
    for i in range(n):
        if rng.random() < 0.3:
            key = rng.choice(pool)
        else:
            key = f"unique-{seed}-{i}"
        if i % 10 == 9:
            payload = "{not json"
        else:
            payload = json.dumps({"seq": i, "job": rng.choice(("backup", "sync", "report")), "ok": True})
        items.append((rng.choice(sources), rng.choice(urgencies), f"signal {i}", rng.choice(types), payload, key,
                      rng.uniform(0.0, 1e6), i % 2 == 0))
    return items


def run_once(cls, router_cls, items):
    signals = [(cls(s, u, summ, t, p, k, ts), running) for (s, u, summ, t, p, k, ts, running) in items]
    router = router_cls(QUEUE_BOUND)
    gc.disable()
    try:
        start = time.perf_counter()
        ingest = router.ingest
        for sig, running in signals:
            ingest(sig, running)
        drained = 0
        nxt = router.next
        while nxt() is not None:
            drained += 1
        elapsed = time.perf_counter() - start
    finally:
        gc.enable()
    return elapsed, drained


def check_agreement(items):
    """Both routers give the same dispositions and drain the same signals (up
    to the random identifiers, which decide only ties of time)."""
    k, p = _kernel.SignalRouter(QUEUE_BOUND), PyRouter(QUEUE_BOUND)
    for (s, u, summ, t, pl, key, ts, running) in items:
        a = k.ingest(_kernel.RuntimeSignal(s, u, summ, t, pl, key, ts), running)
        b = p.ingest(PySignal(s, u, summ, t, pl, key, ts), running)
        assert a == b, (a, b)
    ka, pa = [], []
    while (a := k.next()) is not None:
        ka.append(a)
    while (b := p.next()) is not None:
        pa.append(b)
    assert [a.timestamp_ms for a in ka] == [b.timestamp_ms for b in pa]
    fields = lambda x: (x.summary, x.timestamp_ms, x.payload, x.source, x.signal_type, x.urgency, x.dedupe_key)
    assert sorted(map(fields, ka)) == sorted(map(fields, pa))


def main():
    check_agreement(workload(20_000, 99))
    print(f"{'signals':>8} {'kernel ns/sig':>14} {'python ns/sig':>14} {'ratio':>7}  drained  (target >= 6x)")
    ok = True
    per_signal = {}
    for n in SIZES:
        items = workload(n, n)
        kt, pt = [], []
        for _ in range(REPEATS):
            t, dk = run_once(_kernel.RuntimeSignal, _kernel.SignalRouter, items)
            kt.append(t)
            t, dp = run_once(PySignal, PyRouter, items)
            pt.append(t)
            assert dk == dp
        k, p = min(kt), min(pt)
        per_signal[n] = k / n
        ok &= p / k >= 6.0
        print(f"{n:>8} {k / n * 1e9:>14.0f} {p / n * 1e9:>14.0f} {p / k:>6.2f}x  {dk}")
    flat = per_signal[SIZES[-1]] / per_signal[SIZES[0]]
    print(f"kernel cost per signal at {SIZES[-1]:,} over {SIZES[0]:,}: {flat:.2f}")
    print("\nmemory: a queued signal payload vs json.loads")
    ok &= json_memory.report(["payload"])
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
