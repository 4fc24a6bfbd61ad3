"""The evaluation cycle at the end of a scripted run.

`run` puts the agent's final answer through `EvalPipeline`: the kernel writes
the two evaluator messages, a scripted stand-in plays the evaluator model and
answers with a JSON verdict (wrapped in a little prose, as models do) that
proposes a reusable skill, and the kernel reads the verdict back.
"""
import json

from printing import indent, print_exchange


def scripted_evaluator(messages):
    """Stands in for the evaluator model: reads the prompt, answers with text."""
    system, user = messages
    asks_for_skill = '"skill" field' in system.content
    criteria = user.content.split("## Criteria\n", 1)[1].split("\n\n## Agent Output", 1)[0]
    output = user.content.rsplit("\n\n## Agent Output (attempt ", 1)[1].split(")\n", 1)[1]
    passed = bool(output.strip())
    verdict = {
        "passed": passed,
        "feedback": ("The output addresses every criterion." if passed else "The output is empty."),
    }
    if passed and asks_for_skill:
        verdict["skill"] = {
            "name": "answer_with_checklist",
            "description": "Answer a task by walking through its criteria one by one.",
            "when_to_use": "tasks that come with explicit success criteria",
            "content": "# Answer with a checklist\n\n" + criteria,
        }
    return "Here is my assessment.\n" + json.dumps(verdict, indent=2) + "\nLet me know if you need more."


def run(kernel_module, goal, criteria, result_text, attempt=1):
    """Runs one evaluation cycle and prints it; returns the "done" action."""
    pipeline = kernel_module.EvalPipeline()
    print("== evaluation")
    action = pipeline.feed_outcome(goal, list(criteria), result_text, attempt)
    reply = scripted_evaluator(action.messages)
    print_exchange(action, "evaluator", reply)

    done = pipeline.feed_eval_result(reply)
    print(f"{done!r}")
    print(f"  passed:   {done.passed}")
    print(f"  feedback: {done.feedback}")
    skill = done.skill_candidate
    if skill is None:
        print("  skill:    none proposed")
    else:
        print(f"  skill:    {skill!r}")
        print(f"    description: {skill.description}")
        print(f"    when to use: {skill.when_to_use}")
        print("    content:")
        print(indent(skill.content, "      | "))
    pipeline.reset()
    print(f"  pipeline idle again: {pipeline.is_idle()}")
    return done


if __name__ == "__main__":
    from orvalin import _kernel

    run(_kernel, "Summarise the quarterly report",
        ["Mentions revenue", "Fits in three sentences"],
        "Revenue rose 12%. Costs held flat. Margins improved.")
