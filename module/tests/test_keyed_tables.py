"""Tables keyed by outside text use a hash keyed once per process: the key
differs between processes and no result depends on it."""
import json
import os
import subprocess
import sys
import unittest

from kernel_testing import HOOKS, run_python

import hostile_inputs as hi

HERE = os.path.dirname(os.path.abspath(__file__))


class KeyedTablesTest(unittest.TestCase):
    def test_same_inputs_give_the_same_outputs_in_two_processes(self):
        procs = [subprocess.Popen([sys.executable, os.path.join(HERE, "keyed_outputs.py")], cwd=HERE,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE) for _ in range(2)]
        outs = []
        for p in procs:
            out, err = p.communicate(timeout=600)
            self.assertEqual(p.returncode, 0, err.decode(errors="replace")[-3000:])
            outs.append(out)
        self.assertEqual(outs[0], outs[1])
        # The runs did reach every table: repeated keys ignored, queued signals
        # drained, every skill listed, tool failures tallied into insights,
        # insights curated against the memories.
        got = dict(json.loads(line) for line in outs[0].decode().splitlines())
        self.assertGreater(got["dispositions"].count("ignore"), 100)
        self.assertGreater(len(got["drained"]), 100)
        skill_text = got["tools"][0][1]
        self.assertEqual(skill_text.count("<skill>"), 300)
        self.assertTrue(all(n in skill_text for n in hi.colliding("std", 150, seed=2)))
        self.assertGreater(sum(text.startswith("Tool ") for text, _, _ in got["to_add"]), 5)
        self.assertGreater(len(got["to_add"]), 100)
        self.assertGreater(len(got["to_remove"]), 10)
        self.assertRegex(got["stats"], r"removed=[1-9]\d*, conflicts=[1-9]")

    @unittest.skipUnless(HOOKS, "needs the test-hook build")
    def test_the_key_differs_between_processes(self):
        code = ("from orvalin import _kernel as k\n"
                "a, b = k._test_hook('keyed_hash'), k._test_hook('keyed_hash')\n"
                "print(a if a == b else 'unstable')\n")
        samples = [run_python(code).stdout.strip() for _ in range(3)]
        self.assertNotIn("unstable", samples)
        self.assertEqual(len(set(samples)), 3, samples)


if __name__ == "__main__":
    unittest.main()
