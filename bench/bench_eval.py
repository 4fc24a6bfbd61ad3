"""The evaluation cycle through the kernel against the same work in plain Python.

Prints, per case, the time of one cycle (feed_outcome, then feed_eval_result)
in plain Python divided by its time through the kernel: above 1 the kernel is faster.
The large case moves ~140 kB texts across the boundary; with glibc's default
trim threshold each such cycle returns the heap top to the system and faults
it back in, which dominates the kernel's time there (compare a run with
MALLOC_TRIM_THRESHOLD_ and MALLOC_MMAP_THRESHOLD_ set high).
"""
import json
import timeit

from orvalin import _kernel as k

HEAD = ("You are an impartial evaluator. Assess whether the agent's output meets the goal and criteria.\n"
        "Respond with JSON only:\n"
        '{"passed": bool, "feedback": "concise explanation"')
HINT = ('\nIf passed=true and the approach is reusable, add a "skill" field:\n'
        '{"name":"snake_case","description":"one sentence","when_to_use":"optional hint",'
        '"content":"markdown body (no frontmatter)"}')
NO_CRITERIA = "No explicit criteria \u2014 use general quality judgement."


class PlainPipeline:
    """What an SDK would write without the kernel."""

    def __init__(self, extract_skill_on_pass=True):
        self.extract = extract_skill_on_pass
        self.state = None

    def feed_outcome(self, goal, criteria, result, attempt):
        crit = "\n".join(f"{i}. {c}" for i, c in enumerate(criteria, 1)) if criteria else NO_CRITERIA
        system = HEAD + (HINT if self.extract else "") + "}"
        user = f"## Goal\n{goal}\n\n## Criteria\n{crit}\n\n## Agent Output (attempt {attempt})\n{result}"
        self.state = ("awaiting", goal, attempt)
        return [{"role": "system", "content": system}, {"role": "user", "content": user}]

    def feed_eval_result(self, content):
        self.state = ("done",)
        start, end = content.find("{"), content.rfind("}")
        text = content[start:end + 1] if start != -1 and end > start else content
        try:
            v = json.loads(text)
        except (ValueError, RecursionError):
            v = None
        passed, feedback, skill = False, "No feedback provided.", None
        if isinstance(v, dict):
            if isinstance(v.get("passed"), bool):
                passed = v["passed"]
            if isinstance(v.get("feedback"), str):
                feedback = v["feedback"]
            s = v.get("skill")
            if (isinstance(s, dict) and isinstance(s.get("name"), str) and s["name"]
                    and isinstance(s.get("description"), str) and isinstance(s.get("content"), str)):
                w = s.get("when_to_use")
                skill = (s["name"], s["description"], w if isinstance(w, str) and w else None, s["content"])
        return passed, feedback, skill


def reply(feedback_size):
    return ("Assessment follows.\n" + json.dumps({
        "passed": True, "feedback": "x" * feedback_size,
        "skill": {"name": "n", "description": "d", "when_to_use": "w", "content": "# body\n" * 20}}) + "\nThanks.")


CASES = [
    ("small", "Summarise the report", ["Mentions revenue", "Three sentences"], "Revenue rose." * 5, reply(40)),
    ("large", "g" * 2000, [f"criterion {i}" for i in range(30)], "output " * 20000, reply(20000)),
]


def cycle_kernel(goal, criteria, result, text):
    p = k.EvalPipeline()
    a = p.feed_outcome(goal, criteria, result, 1)
    a.messages
    d = p.feed_eval_result(text)
    return d.passed, d.feedback, d.skill_candidate


def cycle_plain(goal, criteria, result, text):
    p = PlainPipeline()
    p.feed_outcome(goal, criteria, result, 1)
    return p.feed_eval_result(text)


def best(fn, args, number):
    return min(timeit.repeat(lambda: fn(*args), number=number, repeat=5)) / number


def main():
    for name, goal, criteria, result, text in CASES:
        args = (goal, criteria, result, text)
        number = 20000 if name == "small" else 500
        t_kernel = best(cycle_kernel, args, number)
        t_plain = best(cycle_plain, args, number)
        print(f"{name:6s} plain/kernel = {t_plain / t_kernel:5.2f}")


if __name__ == "__main__":
    main()
