"""Memory exhaustion across the whole surface. One allocation fails at each
point in turn during every call of the surface tables: an allocation of the
interpreter (the n-th one alone, or the n-th and all after it), and, in a
hook build without sanitizers, the n-th C++ allocation of the kernel. Every
call must end in success, its own documented error, MemoryError or
InternalFault; never crash; leave its object either as it was or as the call
without failure leaves it (as it was, if the call hands out what it removes:
observations, a queued signal, a pending cycle); hold no borrow afterwards;
and the object must take the same call again once memory is back."""
import json
import os
import subprocess
import sys
import unittest

from orvalin import _kernel as k

import reliability_cases as rc

HERE = os.path.dirname(os.path.abspath(__file__))
WORKERS = 4


def cpp_hook():
    try:
        k._test_hook("cpp_alloc_left")
        return True
    except (AttributeError, KeyError):
        return False


class MemoryExhaustionTest(unittest.TestCase):
    def run_mode(self, mode):
        names = rc.registered()
        groups = [g for g in (names[i::WORKERS] for i in range(WORKERS)) if g]
        procs = [subprocess.Popen([sys.executable, os.path.join(HERE, "reliability_exhaust.py"), mode, *g],
                                  cwd=HERE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
                 for g in groups]
        rows = []
        for p in procs:
            out, err = p.communicate(timeout=900)
            lines = out.splitlines()
            started = [line[6:] for line in lines if line.startswith("START ")]
            self.assertEqual(p.returncode, 0, f"crashed in {started[-1] if started else '?'}:\n{err[-3000:]}")
            rows += [json.loads(line) for line in lines if line.startswith("{")]
        self.assertEqual(len(rows), sum(len(rc.cases(n)) for n in names))
        for r in rows:
            with self.subTest(r["case"]):
                self.assertEqual(r["problems"], [])
        points = sum(r["points"] for r in rows)
        failed = sum(n for r in rows for kind, n in r["outcomes"].items() if kind in ("MemoryError", "InternalFault"))
        sys.stderr.write(f"\n  {mode}: {len(rows)} calls, {points} failure points tried, {failed} ended in "
                         f"MemoryError or InternalFault\n")
        self.assertGreater(failed, len(rows) // 2)  # the failures did reach the calls

    def test_interpreter_allocation_fails_once(self):
        self.run_mode("py-one")

    def test_interpreter_allocations_fail_from_a_point_on(self):
        self.run_mode("py-rest")

    @unittest.skipUnless(cpp_hook(), "needs a hook build without sanitizers (fail_cpp_alloc_after)")
    def test_cpp_allocation_fails(self):
        self.run_mode("cpp")


if __name__ == "__main__":
    unittest.main()
