"""ContextEngine.render against the same work in plain Python.

The peer keeps its messages as __slots__ objects in three lists and renders
them by the same budget rule (system messages that fit, pinned messages, the
dashboard when it fits, history messages that fit), copying each message it
takes. Both hold one system message and N history messages of realistic
sizes (50 to 4000 bytes, about 4 bytes a token), with a budget that fits them
all. Prints the time per rendered message and the ratio, measured in one run.
Targets: the kernel at least 8x faster, and its time per message flat
between N = 1,000 and N = 10,000 (within 1.3x).
"""
import random
import sys

from orvalin import _kernel as k
from peers import SlotMessage, best_pair

DASHBOARD = ("[DASHBOARD]\nrho={:.3f} budget={} errors={} depth={} interrupt={}\ngoal_progress: {}\nplan:\n{}\n"
             "active_questions: {}\nscratchpad: {}")


def copy_message(m):
    parts = None if m.content_parts is None else list(m.content_parts)
    return SlotMessage(m.role, m.content, m.token_count, m.tool_calls, parts)


class PyContext:
    def __init__(self, max_tokens):
        self.max_tokens = max_tokens
        self.system, self.pinned, self.history = [], [], []
        self.rho, self.budget, self.errors, self.depth, self.interrupt = 0.0, 0, 0, 0, False
        self.goal_progress, self.plan, self.active_questions, self.scratchpad = "", [], [], ""

    def dashboard_text(self):
        plan = "\n".join(f"  {i}. {p}" for i, p in enumerate(self.plan, 1)) if self.plan else "(none)"
        questions = ", ".join(self.active_questions) if self.active_questions else "(none)"
        return DASHBOARD.format(self.rho, self.budget, self.errors, self.depth, "true" if self.interrupt else "false",
                                self.goal_progress, plan, questions, self.scratchpad)

    def render(self):
        remaining = self.max_tokens
        out = []
        for m in self.system:
            t = m.token_count or 0
            if t and t <= remaining:
                out.append(copy_message(m))
                remaining -= t
        for m in self.pinned:
            out.append(copy_message(m))
            remaining = max(0, remaining - (m.token_count or 0))
        text = self.dashboard_text()
        e = len(text.encode()) // 4
        if e <= remaining:
            out.append(SlotMessage("system", text))
            remaining -= e
        for m in self.history:
            t = m.token_count or 0
            if t and t <= remaining:
                out.append(copy_message(m))
                remaining -= t
        return out


def workload(n, seed=7):
    rnd = random.Random(seed)
    words = "the agent reads a file then calls a tool and reports what it found in the output".split()
    msgs = []
    for i in range(n):
        size = int(rnd.lognormvariate(6.3, 0.8))  # median ~550 bytes
        size = max(50, min(4000, size))
        content = " ".join(rnd.choices(words, k=size // 3 + 1))[:size]
        msgs.append(("user" if i % 2 == 0 else "assistant", content, max(1, len(content) // 4)))
    return msgs


def build(n):
    msgs = workload(n)
    system = ("You are a careful assistant. " * 20, 150)
    budget = system[1] + sum(t for _, _, t in msgs) + 1000
    engine = k.ContextEngine(budget)
    peer = PyContext(budget)
    engine.add_system_message(*system)
    peer.system.append(SlotMessage("system", system[0], system[1]))
    for role, content, tokens in msgs:
        if role == "user":
            engine.add_user_message(content, tokens)
        else:
            engine.add_assistant_message(content, tokens)
        peer.history.append(SlotMessage(role, content, tokens))
    return engine, peer


def main():
    print(f"{'N history':>10} {'rendered':>9} {'kernel ns/msg':>14} {'python ns/msg':>14} {'speed-up':>9}")
    per_msg = {}
    fast = True
    for n in (1_000, 10_000):
        engine, peer = build(n)
        got, want = engine.render(0), peer.render()
        assert len(got) == len(want) == n + 2, (len(got), len(want))
        assert [(m.role, m.content, m.token_count) for m in got] == \
               [(m.role, m.content, m.token_count) for m in want]
        number = max(1, 200_000 // n)
        kern, py = best_pair(lambda: engine.render(0), peer.render, number, rounds=9)
        kern, py = kern / len(got), py / len(want)
        per_msg[n] = kern
        ratio = py / kern
        fast &= ratio >= 8.0
        print(f"{n:>10} {len(got):>9} {kern * 1e9:14.1f} {py * 1e9:14.1f} {ratio:8.2f}x")
    growth = per_msg[10_000] / per_msg[1_000]
    flat = 1 / 1.3 <= growth <= 1.3
    print(f"time per message, 10,000 over 1,000: {growth:.2f}x (target within 1.3x) {'ok' if flat else 'MISSED'}")
    print(f"speed-up target >= 8x at both sizes: {'ok' if fast else 'MISSED'}")
    return 0 if fast and flat else 1


if __name__ == "__main__":
    sys.exit(main())
