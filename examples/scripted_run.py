"""A scripted SDK: drives complete agent runs through the kernel.

The kernel does no I/O, so an SDK owns the main loop: it asks the kernel what
to do next, calls the model, runs the tools and feeds each outcome back. Here
the model is a deterministic stand-in (`ScriptedModel`) and the tools are small
Python functions, so every run prints the same actions every time.

Run it with `examples/run.sh`, which installs what the build lacks and builds
the module when needed; it is the same as `tools/py examples/scripted_run.py`.

The script is a list of sections (`SECTIONS`), run in order. Each section is a
function `section(kernel, record)`; the agent-run section fills `record`
(a `RunRecord`: goal, criteria, final answer, transcript) for the sections
that follow it (evaluation, memory consolidation, ...).
"""
import json
import os
import sys
from dataclasses import dataclass, field

from orvalin import _kernel

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import eval_section  # noqa: E402
import idle_section  # noqa: E402
import signals_section  # noqa: E402

# --- printing --------------------------------------------------------------------


def short(text, width=72):
    text = text.replace("\n", "\\n")
    return text if len(text) <= width else text[: width - 3] + "..."


def describe_message(m):
    if m.content_parts:
        p = m.content_parts[0]
        body = f"tool_result for {p.call_id}: {short(p.output or '', 48)}"
    else:
        body = short(m.content, 56)
    calls = f" +{len(m.tool_calls)} call(s)" if m.tool_calls else ""
    return f"{m.role:<9} tokens={str(m.token_count):<5} {body}{calls}"


def print_action(action, indent="  "):
    print(f"{indent}{action!r}")
    if action.kind == "call_llm":
        print(f"{indent}  messages ({len(action.messages)}):")
        for m in action.messages:
            print(f"{indent}    {describe_message(m)}")
        names = ", ".join(t.name for t in action.tools) or "none (the next reply is the last)"
        print(f"{indent}  tools: {names}")
    elif action.kind == "execute_tools":
        for c in action.calls:
            print(f"{indent}  {c.id}: {c.name}({c.arguments})")
    else:
        r = action.result
        print(f"{indent}  termination={r.termination} turns_used={r.turns_used} "
              f"total_tokens_used={r.total_tokens_used}")
        if r.final_message is not None:
            print(f"{indent}  final message: {short(r.final_message.content, 100)}")


def print_observations(machine, indent="  "):
    for o in machine.take_observations():
        print(f"{indent}  observation: {o.kind} by {o.action}, pressure now {o.rho_after:.3f}")


# --- the stand-in model and the tools ----------------------------------------------


def count_tokens(text):
    """The SDK's token estimate: about four characters a token."""
    return max(1, len(text) // 4)


class ScriptedModel:
    """Plays the model: follows a fixed plan of tool calls, one step per call.

    Offered no tools (the kernel withholds them once a limit is reached), or
    at the end of its plan, it writes its final answer from what the tools
    returned.
    """

    def __init__(self, plan, answer):
        self.plan = list(plan)
        self.answer = answer
        self.step = 0
        self.calls_made = 0

    def __call__(self, messages, tools):
        offered = {t.name for t in tools}
        if not tools or self.step >= len(self.plan):
            seen = [p.output for m in messages for p in (m.content_parts or []) if p.type == "tool_result"]
            text = f"{self.answer} (from {len(seen)} tool result(s) still in context)"
            return _kernel.Message("assistant", text, count_tokens(text))
        calls = []
        for name, args in self.plan[self.step]:
            if name not in offered:
                continue
            self.calls_made += 1
            calls.append(_kernel.ToolCall(f"call_{self.calls_made}", name, json.dumps(args)))
        self.step += 1
        thought = f"Step {self.step}: calling {', '.join(c.name for c in calls)}."
        return _kernel.Message("assistant", thought, count_tokens(thought), calls)


DOCUMENTS = {
    "q3_report.md": "Q3 revenue: 4.1M (+12% quarter on quarter). " + "Segment detail line. " * 60,
    "eu_launch.md": "The EU launch opened on 3 July in four markets. " + "Rollout note. " * 80,
    "costs.csv": "month,cost\n" + "".join(f"{m},{100 + i}\n" for i, m in enumerate(["jul", "aug", "sep"])) * 30,
}

SKILLS = {"summarise": "Lead with the figure, then the cause, in one sentence."}


def run_tool(call):
    """Runs one call, the kernel's meta-tools included; returns a ToolResult."""
    args = json.loads(call.arguments)
    if call.name == "read_file":
        text = DOCUMENTS.get(args["path"])
        output, failed = (text, False) if text is not None else (f"no such file: {args['path']}", True)
    elif call.name == "search":
        hits = [name for name, text in DOCUMENTS.items() if args["query"].lower() in text.lower()]
        output, failed = json.dumps(hits), False
    elif call.name == "skill":  # meta-tool: load the skill's instructions
        output, failed = SKILLS.get(args["name"], "unknown skill"), args["name"] not in SKILLS
    elif call.name == "memory":  # meta-tool: search the SDK's memory store
        output, failed = json.dumps(["Q2 revenue was 3.66M."][: args.get("top_k", 5)]), False
    else:
        output, failed = f"unknown tool {call.name}", True
    return _kernel.ToolResult(call.id, output, failed, count_tokens(output))


TOOLS = [
    _kernel.ToolSchema("read_file", "Reads a file of the workspace.",
                       json.dumps({"type": "object", "properties": {"path": {"type": "string"}},
                                   "required": ["path"]})),
    _kernel.ToolSchema("search", "Finds the files that mention a text.",
                       json.dumps({"type": "object", "properties": {"query": {"type": "string"}},
                                   "required": ["query"]})),
]


# --- the SDK's main loop -------------------------------------------------------------


@dataclass
class RunRecord:
    """What a run leaves for the sections after it."""
    goal: str = ""
    criteria: list = field(default_factory=list)
    final_answer: str = ""
    termination: str = ""
    messages: list = field(default_factory=list)  # the transcript, as Message objects


def drive(machine, task, model, record):
    """Steps the machine to "done"; prints every action. Returns the "done" action."""
    record.goal, record.criteria = task.goal, list(task.criteria)
    record.messages.append(_kernel.Message("user", task.goal))
    action = machine.start(task)
    while True:
        print_action(action)
        if action.kind == "done":
            break
        if action.kind == "call_llm":
            reply = model(action.messages, action.tools)
            record.messages.append(reply)
            action = machine.feed_llm_response(reply)
        else:
            results = [run_tool(c) for c in action.calls]
            for r in results:
                print(f"    ran {r.call_id}: {r.token_count} tokens{' (error)' if r.is_error else ''}")
                record.messages.append(_kernel.Message("tool", r.output, r.token_count))
            action = machine.feed_tool_results(results)
            print_observations(machine)
    result = action.result
    record.termination = result.termination
    record.final_answer = result.final_message.content if result.final_message else ""
    return action


def agent_run(kernel, record):
    """A research run: tools, meta-tools, compression under pressure, the turn limit."""
    print("== agent run")
    policy = kernel.LoopPolicy(max_tokens=800, max_turns=4, max_total_tokens=20000)
    print(f"  policy: max_tokens={policy.max_tokens} max_turns={policy.max_turns} "
          f"max_total_tokens={policy.max_total_tokens}")
    machine = kernel.LoopStateMachine(policy)
    machine.set_tools(TOOLS)
    machine.set_available_skills([kernel.SkillMetadata("summarise", "One-sentence summaries of findings.")])
    machine.set_memory_enabled(True)
    plan = [
        [("skill", {"name": "summarise"}), ("memory", {"query": "last quarter revenue", "top_k": 1})],
        [("search", {"query": "revenue"}), ("read_file", {"path": "q3_report.md"})],
        [("read_file", {"path": "eu_launch.md"})],
        [("read_file", {"path": "costs.csv"}), ("read_file", {"path": "missing.md"})],
        [("search", {"query": "margin"})],  # never reached: the turn limit comes first
    ]
    task = kernel.RuntimeTask("Explain the Q3 revenue change", ["Give the figure", "Name the cause"])
    model = ScriptedModel(plan, "Revenue grew 12% to 4.1M in Q3, driven by the EU launch in July.")
    drive(machine, task, model, record)
    print(f"  is_terminal={machine.is_terminal()} turn={machine.turn()} pressure={machine.pressure():.3f}")


def quick_run(kernel, record):
    """A short run that the model finishes on its own ("completed")."""
    print("== quick run")
    machine = kernel.LoopStateMachine(kernel.LoopPolicy())
    machine.set_tools(TOOLS)
    drive(machine, kernel.RuntimeTask("Which files mention the EU launch?"),
          ScriptedModel([[("search", {"query": "EU launch"})]], "eu_launch.md mentions it."), RunRecord())


# Sections run in this order; append `(title, function)` pairs to add more.
SECTIONS = [
    ("agent run", agent_run),
    ("quick run", quick_run),
    ("signals", lambda k, r: signals_section.run(k)),
    ("evaluation", lambda k, r: eval_section.run(k, r.goal, r.criteria, r.final_answer)),
    ("memory consolidation", lambda k, r: idle_section.run(k, r.messages)),
]


def main():
    print(f"orvalin._kernel from {os.path.dirname(_kernel.__file__)}")
    record = RunRecord()
    for _title, section in SECTIONS:
        section(_kernel, record)
        print()
    return 0


if __name__ == "__main__":
    sys.exit(main())
