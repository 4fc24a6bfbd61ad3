"""Leak driver: repeats every call of the surface tables many times in one
interpreter and reports, per call, the growth of the interpreter's allocated
blocks, of the live kernel objects (each instance holds a reference to its
class, so a class's reference count follows its live instances), of the bytes
the C heap has handed out and not taken back, and of the resident memory.

After a warm-up the calls run in two equal windows on the same objects, and
the two memory figures are measured per window. A leak grows both windows; a
one-off step (the allocator extending its heap by 128 KiB, a cache filling)
grows one, and scaled to 10^6 calls of a costly case that ran a few hundred
times it would read as hundreds of megabytes. So memory counts as leaked only
as far as both windows grew: the smaller growth, per call of one window.
The C heap figure sees what resident memory cannot: a costly call frees and
reuses so much memory that a leak of 100 bytes per call hides in pages already
resident for thousands of calls.

Run as a script (it needs pymalloc for sys.getallocatedblocks):
    PYTHONMALLOC=pymalloc python3.12 reliability_leaks.py CALLS ERROR_CALLS [CLASS...]
    PYTHONMALLOC=pymalloc python3.12 reliability_leaks.py --controls CALLS
It prints one JSON object per line:
{"case", "calls", "blocks", "objects", "rss": [window 1, window 2], "heap": [...], "seconds"}.
run() starts the workers and collects the lines; over_bounds() judges one.
--controls measures a costly call with deliberate faults added, to show the
figures still catch a leak there (control_misses() lists those they miss).
"""
import array
import ctypes
import gc
import itertools
import json
import os
import subprocess
import sys
import time

from orvalin import _kernel as k

import reliability_cases as rc

PAGE = os.sysconf("SC_PAGE_SIZE")
WINDOWS = 2
MIB = 1 << 20
# Bounds: memory per 10^6 calls that every window shows, and over both windows
# together the interpreter blocks (a few the interpreter takes once for caches
# such as the type attribute cache and free lists; a leak of one block per call
# shows as the number of calls) and the live kernel objects.
MEMORY_BOUND = MIB
BLOCK_SLACK = 64
BOUNDS = "1 MiB per 10^6 calls, 64 blocks, 0 objects"


def rss():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * PAGE


class _HeapInfo(ctypes.Structure):
    _fields_ = [(n, ctypes.c_size_t) for n in
                ("arena", "ordblks", "smblks", "hblks", "hblkhd", "usmblks", "fsmblks", "uordblks", "fordblks",
                 "keepcost")]


def _heap_reader():
    """Bytes the C allocator has handed out (heap chunks and mapped blocks):
    what the kernel's C++ allocations and the interpreter's larger objects
    hold, whatever the allocator keeps resident. None where glibc's
    mallinfo2 is missing."""
    try:
        fn = ctypes.CDLL(None).mallinfo2
    except (OSError, AttributeError):
        return lambda: None
    fn.restype, fn.argtypes = _HeapInfo, []

    def heap():
        info = fn()
        return info.uordblks + info.hblkhd
    return heap


heap = _heap_reader()


def live_objects():
    return sum(sys.getrefcount(getattr(k, n)) for n in k.__all__)


FIGURES = ("blocks", "objects", "rss", "heap")


def snapshot(marks, i):
    """Stores the figures at mark i into a preallocated array, which keeps no
    object alive that the next mark would count as blocks."""
    gc.collect()
    base = i * len(FIGURES)
    marks[base], marks[base + 1], marks[base + 2] = sys.getallocatedblocks(), live_objects(), rss()
    h = heap()
    marks[base + 3] = -1 if h is None else h


def repeat(case, objs, n):
    run, raises = case.run, case.raises
    if raises:
        for _ in range(n):
            try:
                run(*objs)
            except raises:
                pass
            else:
                raise AssertionError(f"{case.label} did not raise")
    elif case.fresh_self:
        rest = objs[1:]
        for _ in range(n):
            run(case.make()[0], *rest)
    else:
        for _ in range(n):
            run(*objs)


def measure(case, n, warm):
    """Warm-up, then two windows of n // 2 calls each on the objects of the
    warm-up (state a call wrongly keeps on its object stays measured)."""
    per = max(1, n // WINDOWS)
    objs = case.make()
    repeat(case, objs, warm)
    marks = array.array("q", bytes(8 * len(FIGURES) * (WINDOWS + 1)))
    t0 = time.perf_counter()
    snapshot(marks, 0)
    for w in range(WINDOWS):
        repeat(case, objs, per)
        snapshot(marks, w + 1)
    seconds = time.perf_counter() - t0
    del objs
    at = {f: marks[j::len(FIGURES)].tolist() for j, f in enumerate(FIGURES)}
    row = {"case": case.label, "calls": per * WINDOWS}
    row.update({f: at[f][-1] - at[f][0] for f in ("blocks", "objects")})
    row.update({f: None if at[f][0] < 0 else [b - a for a, b in zip(at[f], at[f][1:])] for f in ("rss", "heap")})
    row["seconds"] = round(seconds, 3)
    return row


def per_million(row, key):
    """Growth of a memory figure per 10^6 calls that every window shows
    (0 where the figure is missing)."""
    if not row.get(key):
        return 0.0
    return max(0, min(row[key])) * 1e6 * len(row[key]) / row["calls"]


def over_bounds(row, memory=True):
    """The bounds one row exceeds: a list of "objects", "blocks", "rss", "heap"
    (memory=False: the memory figures are not judged, as under a sanitizer's
    allocator, which keeps freed memory in quarantine)."""
    out = []
    if row["objects"]:
        out.append("objects")
    if row["blocks"] > BLOCK_SLACK:
        out.append("blocks")
    if memory:
        out += [key for key in ("rss", "heap") if per_million(row, key) >= MEMORY_BOUND]
    return out


def plan(case, calls, error_calls):
    """(calls measured, warm-up calls) of a case: a case of cost c runs 1/c as
    often as an ordinary one."""
    n = (error_calls if case.raises else calls) // case.cost
    return n, max(200 // case.cost, n // 20)


# Deliberate faults added to a costly call, which the figures must tell apart:
# keeping a reference or 100 bytes of C heap per call is over the bounds (the
# bound each must trip), one step of 256 KiB in the middle of the first window
# is not.
CONTROL_BASE = ("IdlePipeline", "IdlePipeline.feed_synthesis_result(large: memories)")
CONTROLS = {"kept reference": "objects", "100 bytes of C heap per call": "heap", "one step of 256 KiB": None}


def control_cases(calls):
    name, label = CONTROL_BASE
    base = next(c for c in rc.cases(name) if c.label == label)
    n, warm = plan(base, calls, calls)
    libc = ctypes.CDLL(None)
    libc.malloc.restype, libc.malloc.argtypes = ctypes.c_void_p, [ctypes.c_size_t]
    libc.memset.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_size_t]
    kept, made = [], itertools.count(1)

    def leak_bytes(size):
        libc.memset(libc.malloc(size), 1, size)  # touched, so it is resident too

    def step(result):
        if next(made) == warm + max(1, n // WINDOWS) // 2:
            leak_bytes(256 << 10)
    faults = dict(zip(CONTROLS, [kept.append, lambda result: leak_bytes(100), step]))

    def control(label, fault):
        def run(*objs):
            result = base.run(*objs)
            fault(result)
            return result
        return rc.Case(label, base.make, run, base.raises, base.fresh_self, base.cost)
    return [control(label, fault) for label, fault in faults.items()]


def control_misses(rows, memory=True):
    """The control rows not judged as their fault demands."""
    misses = []
    for row in rows:
        expected, got = CONTROLS[row["case"]], over_bounds(row, memory)
        if expected is None and got or expected is not None and expected not in got and \
                (memory or expected not in ("rss", "heap")):
            misses.append((row["case"], got))
    return misses


def _spawn(*args):
    env = dict(os.environ, PYTHONMALLOC="pymalloc")
    if env.get("PYTHONPATH"):  # the workers run in this folder
        env["PYTHONPATH"] = os.pathsep.join(os.path.abspath(p) for p in env["PYTHONPATH"].split(os.pathsep))
    here = os.path.dirname(os.path.abspath(__file__))
    return subprocess.Popen([sys.executable, os.path.join(here, "reliability_leaks.py"), *map(str, args)], cwd=here,
                            env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


def _collect(procs, timeout):
    rows = []
    for p in procs:
        out, err = p.communicate(timeout=timeout)
        if p.returncode:
            raise RuntimeError(f"leak worker failed with {p.returncode}:\n{err[-3000:]}")
        rows += [json.loads(line) for line in out.splitlines()]
    return rows


def run(calls, error_calls, workers=4, names=None, timeout=None):
    """Runs the driver on the classes (default: all) split among worker
    processes; returns their rows."""
    names = names or rc.registered()
    groups = [g for g in (names[i::workers] for i in range(workers)) if g]
    return _collect([_spawn(calls, error_calls, *g) for g in groups], timeout)


def run_controls(calls, timeout=None):
    """The rows of the control faults, measured as a surface call of CALLS."""
    return _collect([_spawn("--controls", calls)], timeout)


def main(argv):
    if argv[0] == "--controls":
        cases = control_cases(int(argv[1]))
        calls = error_calls = int(argv[1])
    else:
        calls, error_calls = int(argv[0]), int(argv[1])
        cases = [case for name in argv[2:] or rc.registered() for case in rc.cases(name)]
    for case in cases:
        n, warm = plan(case, calls, error_calls)
        if n > 0:
            print(json.dumps(measure(case, n, warm)), flush=True)


if __name__ == "__main__":
    main(sys.argv[1:])
