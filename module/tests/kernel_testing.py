"""Shared helpers of the module's test suites."""
import os
import subprocess
import sys

from orvalin import _kernel as k

HOOKS = hasattr(k, "_test_hook")

ALL_CLASSES = [
    "ContentPartObj", "Message", "ToolCall", "ToolResult", "ToolSchema", "RuntimeTask", "LoopPolicy",
    "LoopResult", "SkillMetadata", "LoopAction", "LoopObservation", "LoopStateMachine", "ContextEngine",
    "RuntimeSignal", "SignalRouter", "Governance", "SessionData", "MemoryEntry", "CurationStats",
    "CurationResult", "IdleRunResult", "IdlePipelineAction", "IdlePipeline", "SkillCandidate",
    "EvalPipelineAction", "EvalPipeline",
]


def run_python(code, env_extra=None):
    """Runs code in a fresh interpreter with the same module path; returns the CompletedProcess."""
    env = dict(os.environ)
    env.update(env_extra or {})
    return subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, env=env, timeout=120)


class CallingSequence:
    """A sequence of one item that makes calls while the item is read, as a
    caller's sequence may call back into the object that is converting it.
    With `seen`, each call's RuntimeError text is recorded there and the
    conversion goes on; without it, the error leaves the conversion."""

    def __init__(self, item, *calls, seen=None):
        self.item, self.calls, self.seen = item, calls, seen

    def __len__(self):
        return 1

    def __getitem__(self, i):
        if i:
            raise IndexError(i)
        for call in self.calls:
            if self.seen is None:
                call()
                continue
            try:
                call()
            except RuntimeError as e:
                self.seen.append(str(e))
        return self.item
