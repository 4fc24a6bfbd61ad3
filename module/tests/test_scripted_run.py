"""The README's first command keeps working: the scripted SDK drives its runs
through the built module to the end."""
import os
import subprocess
import sys
import unittest

SCRIPT = os.path.join(os.path.dirname(__file__), "..", "..", "examples", "scripted_run.py")


class ScriptedRunTest(unittest.TestCase):
    def test_runs_to_the_end(self):
        done = subprocess.run([sys.executable, SCRIPT], capture_output=True, text=True, timeout=120)
        self.assertEqual(done.returncode, 0, done.stderr)
        out = done.stdout
        for event in ('LoopAction(kind="execute_tools")', "skill(", "memory(", "(error)",
                      "observation: compressed by micro_compact", "tools: none (the next reply is the last)",
                      "termination=max_turns turns_used=4", "termination=completed turns_used=1"):
            with self.subTest(event):
                self.assertIn(event, out)
        self.assertEqual(done.stderr, "")


if __name__ == "__main__":
    unittest.main()
