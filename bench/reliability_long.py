"""Long forms of the reliability suites (module/tests/test_reliability_*.py).

    tools/py bench/reliability_long.py [leaks|threads|fuzz|flood|curation|all] [options]

leaks    every call of the surface tables CALLS times (default 10^6; error
         paths ERROR_CALLS, default 10^5; a case of cost c runs 1/c as often),
         four worker processes; prints the growth of the C heap in use and of
         resident memory per 10^6 calls that both measured windows show (a
         one-off allocator step grows one), and of interpreter blocks and live
         kernel objects, worst case first; then a costly call with a
         deliberate leak of a reference, of 100 bytes of C heap per call and
         with one 256 KiB step, of which only the step must pass
threads  the thread suite with KERNEL_THREAD_CALLS calls per thread (default 10^5)
fuzz     the random driver for SECONDS (default 600) on four seeds in parallel
flood    the hash-flooding shapes at 10^5 texts (bench_hostile.py): colliding
         inputs must cost at most twice random ones
curation the large-candidate curation shapes (bench_idle.py scale) at their
         full sizes and at twice them: 64,000 insights in one reply, 100,000
         tools failing twice, 10^4 insights against 10^5 memories; each must
         stay under its bound (1 s, 2 s, 0.5 s) and take at most 2.3x the
         time when doubled (best of --repeats runs)
Use a release build for the resident-memory figures.
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TESTS = os.path.join(HERE, "..", "module", "tests")
sys.path.insert(0, TESTS)


def child_env(**extra):
    """The environment for a child process, which runs in the tests folder:
    PYTHONPATH entries are made absolute, so that a path given relative to the
    folder this script was started from still finds the module there."""
    env = dict(os.environ, **extra)
    if env.get("PYTHONPATH"):
        env["PYTHONPATH"] = os.pathsep.join(os.path.abspath(p) for p in env["PYTHONPATH"].split(os.pathsep))
    return env


def leaks(calls, error_calls, workers):
    import reliability_leaks as rl
    t0 = time.monotonic()
    try:
        rows = rl.run(calls, error_calls, workers)
        controls = rl.run_controls(calls)
    except RuntimeError as e:
        sys.exit(str(e))
    total_calls = sum(r["calls"] for r in rows)
    print(f"{len(rows)} calls of the surface, {total_calls:,} calls in {time.monotonic() - t0:.0f} s")
    for key, what in (("rss", "resident memory"), ("heap", "C heap in use")):
        figures = sorted(((rl.per_million(r, key), r) for r in rows), key=lambda x: -x[0])
        print(f"{what} per 10^6 calls, grown in both windows: max {figures[0][0] / 1024:.1f} KiB "
              f"({figures[0][1]['case']}), median {statistics.median(x for x, _ in figures) / 1024:.1f} KiB")
    print(f"interpreter blocks: max growth {max(r['blocks'] for r in rows)} "
          f"({max(rows, key=lambda r: r['blocks'])['case']}); live kernel objects: max growth "
          f"{max(r['objects'] for r in rows)}")
    print("worst ten by C heap, then resident memory (KiB per 10^6 calls; growth of each window in bytes):")
    worst = sorted(rows, key=lambda r: (-rl.per_million(r, "heap"), -rl.per_million(r, "rss")))
    for r in worst[:10]:
        print(f"  {r['case']:60s} heap {rl.per_million(r, 'heap') / 1024:8.1f} {r['heap']}, "
              f"resident {rl.per_million(r, 'rss') / 1024:8.1f} {r['rss']}, blocks {r['blocks']}")
    bad = [(r["case"], rl.over_bounds(r)) for r in rows if rl.over_bounds(r)]
    print(f"cases over the bounds ({rl.BOUNDS}):", bad or "none")
    for r in controls:
        print(f"control, {r['case']} ({r['calls']} calls of {rl.CONTROL_BASE[1]}): heap {r['heap']}, "
              f"resident {r['rss']}, objects {r['objects']}: over {rl.over_bounds(r) or 'none'}")
    misses = rl.control_misses(controls)
    if misses:
        print("the figures misjudged controls:", misses)
    return not bad and not misses


def threads(calls):
    env = child_env(KERNEL_THREAD_CALLS=str(calls))
    r = subprocess.run([sys.executable, "-m", "unittest", "-v", "test_reliability_threads"], cwd=TESTS, env=env)
    return r.returncode == 0


def fuzz(seconds, workers):
    procs = [subprocess.Popen([sys.executable, os.path.join(TESTS, "reliability_fuzz.py"), str(seed), str(seconds)],
                              cwd=TESTS, env=child_env(), stdout=subprocess.PIPE, text=True)
             for seed in range(100, 100 + workers)]
    ok, calls = True, 0
    for seed, p in zip(range(100, 100 + workers), procs):
        out, _ = p.communicate()
        if p.returncode:
            print(f"seed {seed}: exit {p.returncode}; reproduce with reliability_fuzz.py {seed} {seconds} --trace")
            ok = False
            continue
        stats = json.loads(out.splitlines()[-1])
        calls += stats["calls"]
        print(f"seed {seed}: {stats['calls']:,} calls, {len(stats['bad'])} undocumented outcomes {stats['bad'][:5]}")
        ok = ok and not stats["bad"]
    print(f"{calls:,} random calls in all")
    return ok


def flood(repeats):
    sys.path.insert(0, HERE)
    import bench_hostile
    return bench_hostile.measure([100_000], repeats) <= 2.0


CURATION_BOUNDS = {"reply": 1.0, "trace": 2.0, "memories": 0.5}  # seconds at the full size
CURATION_DOUBLING = 2.3


def curation(repeats):
    sys.path.insert(0, HERE)
    import bench_idle
    ok = True
    for shape, bound in CURATION_BOUNDS.items():
        make, n = bench_idle.SHAPES[shape]
        best = []
        for size in (n, 2 * n):
            inputs = make(size)
            best.append(min(sum(bench_idle.time_cycle(*inputs)[:2]) for _ in range(repeats)))
            del inputs
        ratio = best[1] / best[0]
        good = best[0] <= bound and ratio <= CURATION_DOUBLING
        print(f"{shape:>9}: N={n}: {best[0]:.3f} s (bound {bound} s), 2N: {best[1]:.3f} s, doubling {ratio:.2f}x "
              f"(bound {CURATION_DOUBLING}x){'' if good else '  FAILED'}", flush=True)
        ok &= good
    return ok


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("what", nargs="?", default="all", choices=["leaks", "threads", "fuzz", "flood", "curation", "all"])
    ap.add_argument("--calls", type=int, default=1_000_000)
    ap.add_argument("--error-calls", type=int, default=100_000)
    ap.add_argument("--thread-calls", type=int, default=100_000)
    ap.add_argument("--seconds", type=float, default=600)
    ap.add_argument("--workers", type=int, default=4)
    ap.add_argument("--repeats", type=int, default=5, help="runs per curation size")
    a = ap.parse_args()
    ok = True
    if a.what in ("leaks", "all"):
        ok &= leaks(a.calls, a.error_calls, a.workers)
    if a.what in ("threads", "all"):
        ok &= threads(a.thread_calls)
    if a.what in ("fuzz", "all"):
        ok &= fuzz(a.seconds, a.workers)
    if a.what in ("flood", "all"):
        ok &= flood(5)
    if a.what in ("curation", "all"):
        ok &= curation(a.repeats)
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
