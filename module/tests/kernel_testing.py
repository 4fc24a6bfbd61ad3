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
