"""No reference leaks across the whole surface: every constructor, static
method, attribute read and write (deletion included), method and repr, on its
success path and on every error path, leaves the reference counts of `self`
and of its arguments as they were; repeated many times, no call grows the
interpreter's allocated blocks, the number of live kernel objects, the C heap
in use or the resident memory, and the measurement still catches a leak
deliberately added to a costly call."""
import os
import sys
import unittest

import reliability_cases as rc
import reliability_leaks as rl

SANITIZED = "asan" in os.environ.get("LD_PRELOAD", "")
# Calls per success path and per error path. The sanitizer build runs a tenth:
# its allocator keeps freed memory in quarantine, so only the block and object
# counts are compared there.
CALLS = int(os.environ.get("KERNEL_LEAK_CALLS", 10_000 if SANITIZED else 100_000))
ERROR_CALLS = int(os.environ.get("KERNEL_LEAK_ERROR_CALLS", CALLS // 10))
WORKERS = 4


class RefcountTest(unittest.TestCase):
    def test_every_call_leaves_counts_unchanged(self):
        checked = 0
        for name in rc.registered():
            for case in rc.cases(name):
                with self.subTest(case.label):
                    objs = case.make()
                    watched = rc.flatten(objs)
                    self._run(case, objs)  # first call: caches of the interpreter fill
                    before = [sys.getrefcount(o) for o in watched]
                    self._run(case, objs)
                    after = [sys.getrefcount(o) for o in watched]
                    self.assertEqual(after, before, [type(o).__name__ for o in watched])
                    checked += 1
        self.assertGreater(checked, 26)

    def _run(self, case, objs):
        try:
            result = case.run(*objs)
        except BaseException as e:  # noqa: B902 - an InternalFault must be seen too
            self.assertTrue(case.raises and isinstance(e, case.raises), f"{type(e).__name__}: {e}")
            return
        self.assertFalse(case.raises, f"succeeded with {result!r}")
        del result

    def test_results_are_new_objects(self):
        # Every read of an object or list attribute, and every object or list
        # a read-only method hands out, is a new object.
        def fresh_kind(x):
            return isinstance(x, list) or getattr(rc.k, type(x).__name__, None) is type(x)

        for name in rc.registered():
            spec = rc.SURFACE[name]
            for obj in rc.instances(name):
                reads = [(f, lambda o, f=f: getattr(o, f)) for f, _, _ in spec.get("fields", [])]
                reads += [(m + "()", lambda o, m=m: getattr(o, m)()) for m in spec.get("noargs", [])
                          if m in ("render", "take_observations")]
                for label, read in reads:
                    a, b = read(obj), read(obj)
                    if fresh_kind(a):
                        with self.subTest(f"{name}.{label}"):
                            self.assertIsNot(a, b)
                            self.assertEqual(sys.getrefcount(a), sys.getrefcount(b))


class LeakTest(unittest.TestCase):
    def test_repeated_calls_grow_nothing(self):
        names = rc.registered()
        rows = rl.run(CALLS, ERROR_CALLS, WORKERS, names, timeout=900)
        self.assertEqual(len(rows), sum(len(rc.cases(n)) for n in names))
        for r in rows:
            with self.subTest(r["case"]):
                self.assertEqual(rl.over_bounds(r, memory=not SANITIZED), [], r)

    def test_deliberate_leaks_are_caught_and_a_one_off_step_is_not(self):
        rows = rl.run_controls(CALLS, timeout=900)
        self.assertEqual(sorted(r["case"] for r in rows), sorted(rl.CONTROLS))
        self.assertEqual(rl.control_misses(rows, memory=not SANITIZED), [], rows)


if __name__ == "__main__":
    unittest.main()
