"""Leak driver: repeats every call of the surface tables many times in one
interpreter and reports, per call, the growth of the interpreter's allocated
blocks, of the live kernel objects (each instance holds a reference to its
class, so a class's reference count follows its live instances) and of the
resident memory.

Run as a script (it needs pymalloc for sys.getallocatedblocks):
    PYTHONMALLOC=pymalloc python3.12 reliability_leaks.py CALLS ERROR_CALLS [CLASS...]
It prints one JSON object per line: {"case", "calls", "blocks", "objects", "rss"}.
"""
import gc
import json
import os
import sys
import time

from orvalin import _kernel as k

import reliability_cases as rc

PAGE = os.sysconf("SC_PAGE_SIZE")


def rss():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * PAGE


def live_objects():
    return sum(sys.getrefcount(getattr(k, n)) for n in k.__all__)


def repeat(case, n):
    objs = case.make()
    run, raises = case.run, case.raises
    fresh = case.fresh_self
    if raises:
        for _ in range(n):
            try:
                run(*objs)
            except raises:
                pass
            else:
                raise AssertionError(f"{case.label} did not raise")
    elif fresh:
        rest = objs[1:]
        for _ in range(n):
            run(case.make()[0], *rest)
    else:
        for _ in range(n):
            run(*objs)
    return objs


def measure(case, n, warm):
    held = repeat(case, warm)
    gc.collect()
    b0, o0, r0 = sys.getallocatedblocks(), live_objects(), rss()
    t0 = time.perf_counter()
    repeat(case, n)
    seconds = time.perf_counter() - t0
    gc.collect()
    b1, o1, r1 = sys.getallocatedblocks(), live_objects(), rss()
    del held
    return {"case": case.label, "calls": n, "blocks": b1 - b0, "objects": o1 - o0, "rss": r1 - r0,
            "seconds": round(seconds, 3)}


def main(argv):
    calls, error_calls = int(argv[0]), int(argv[1])
    names = argv[2:] or rc.registered()
    for name in names:
        for case in rc.cases(name):
            n = (error_calls if case.raises else calls) // case.cost
            if n <= 0:
                continue
            print(json.dumps(measure(case, n, warm=max(200 // case.cost, n // 20))), flush=True)


if __name__ == "__main__":
    main(sys.argv[1:])
