"""The README's usage section keeps working: each of its Python snippets runs
as it stands against the built module, and there is one for every engine."""
import contextlib
import io
import os
import re
import unittest

README = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "README.md")
SECTION = "## Using the module from an SDK"
ENGINES = ["LoopStateMachine", "ContextEngine", "SignalRouter", "Governance", "EvalPipeline", "IdlePipeline"]


def usage_snippets():
    """(heading, code) for each ```python block of the usage section, in order."""
    with open(README, encoding="utf-8") as f:
        text = f.read()
    start = text.index(SECTION + "\n")
    end = text.find("\n## ", start + len(SECTION))
    section = text[start:] if end < 0 else text[start:end]
    snippets, heading = [], SECTION
    for block in re.finditer(r"^### ([^\n]*)$|^```python\n(.*?)^```$", section, re.M | re.S):
        if block.group(1) is not None:
            heading = block.group(1)
        else:
            snippets.append((heading, block.group(2)))
    return snippets


class ReadmeSnippetsTest(unittest.TestCase):
    def test_each_snippet_runs(self):
        snippets = usage_snippets()
        self.assertTrue(snippets)
        for i, (heading, code) in enumerate(snippets):
            with self.subTest(f"{i}: {heading}"):
                out = io.StringIO()
                with contextlib.redirect_stdout(out):
                    exec(compile(code, f"README.md snippet {i} ({heading})", "exec"), {"__name__": "__readme__"})

    def test_every_engine_has_a_snippet(self):
        code = "\n".join(c for _, c in usage_snippets())
        for engine in ENGINES:
            with self.subTest(engine):
                self.assertRegex(code, rf"\bk\.{engine}\(")


if __name__ == "__main__":
    unittest.main()
