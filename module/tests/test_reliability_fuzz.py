"""Random calls of the whole Python surface (see reliability_fuzz.py), for a
bounded time: KERNEL_FUZZ_SECONDS (default 20) with the seed KERNEL_FUZZ_SEED.
Any crash, sanitizer report or undocumented exception fails the test."""
import json
import os
import subprocess
import sys
import unittest

from orvalin import _kernel as k

import reliability_fuzz as rf

HERE = os.path.dirname(os.path.abspath(__file__))
SECONDS = float(os.environ.get("KERNEL_FUZZ_SECONDS", 20))
SEED = int(os.environ.get("KERNEL_FUZZ_SEED", 8))


class FuzzTest(unittest.TestCase):
    def test_random_calls(self):
        cmd = [sys.executable, os.path.join(HERE, "reliability_fuzz.py"), str(SEED), str(SECONDS)]
        p = subprocess.run(cmd, cwd=HERE, capture_output=True, text=True, timeout=SECONDS * 10 + 300)
        self.assertEqual(p.returncode, 0, f"reproduce with: {' '.join(cmd[1:])} --trace\n{p.stderr[-4000:]}")
        stats = json.loads(p.stdout.splitlines()[-1])
        self.assertEqual(stats["bad"], [], f"seed {SEED}")
        sys.stderr.write(f"\n  seed {SEED}: {stats['calls']} calls, {stats['ok']} succeeded; errors {stats['errors']};"
                         f" re-entrant calls {stats['reentrant']}\n")
        self.assertGreater(stats["ok"], 0)
        # Callbacks did reach the objects they were called from, and met their borrows.
        self.assertGreater(stats["reentrant"].get("Already borrowed", 0), 0)
        self.assertGreater(stats["reentrant"].get("Already mutably borrowed", 0), 0)

    def test_sequence_claiming_a_huge_length(self):
        # The length only sizes the result; a lie about it changes nothing.
        for length in (2 ** 40, 10 ** 12, -3, 0):
            with self.subTest(length):
                seq = rf.Seq(["first", "second"], length=length)
                self.assertEqual(k.RuntimeTask("goal", seq).criteria, ["first", "second"])
                m = k.LoopStateMachine(k.LoopPolicy())
                m.set_tools(rf.Seq([k.ToolSchema("t", "d", "{}")], length=length))
                self.assertEqual([t.name for t in m.start(k.RuntimeTask("g")).tools], ["t"])


if __name__ == "__main__":
    unittest.main()
