"""The memory-consolidation cycle at the end of a scripted run.

`run` hands the run's own session trace to `IdlePipeline` together with a
small memory store: the kernel finds its rule-based observations and writes
the consolidation prompt, a scripted stand-in plays the consolidation model
and answers with fenced JSON insights built from those observations, and the
kernel curates them against the store into a delta, which is applied here the
way a memory store would.
"""
import json

from printing import indent, print_exchange


def scripted_consolidator(messages):
    """Stands in for the consolidation model: reads the prompt, answers with text."""
    user = messages[1].content
    observations = []
    if "## Rule-Based Observations" in user:
        section = user.split("## Rule-Based Observations (synthesize and elevate these)\n\n", 1)[1]
        section = section.split("\n\n## Task", 1)[0]
        observations = [line[2:] for line in section.split("\n") if line.startswith("- [")]
    insights = []
    for obs in observations:
        kind, _, text = obs[1:].partition("] ")
        insights.append({"text": f"Keep doing this ({kind.replace('_', ' ')}): {text}"[:200], "confidence": 0.8})
    sessions = user.count("### Session ")
    insights.append({"text": f"Check the tool output before answering; seen in {sessions} session(s).",
                     "confidence": 0.7})
    insights.append({"text": "A hunch with little evidence.", "confidence": 0.1})  # below the filter
    return "```json\n" + json.dumps({"insights": insights}, indent=2) + "\n```"


def run(kernel_module, session_messages):
    """Runs one consolidation cycle over the given messages and prints it; returns the commit action."""
    k = kernel_module
    store = [
        k.MemoryEntry("Check the tool output before answering; seen in 3 session(s).", 0.6,
                      '{"kind":"synthesized"}'),
        k.MemoryEntry("Prefer short answers for status questions.", 0.5),
    ]
    session = k.SessionData("scripted-run", "scripted-agent", list(session_messages),
                            metadata='{"source":"examples/scripted_run.py"}')
    pipeline = k.IdlePipeline("scripted-agent")
    print("== memory consolidation")
    print(f"store before: {len(store)} memories")
    for i, m in enumerate(store):
        print(f"  [{i}] {m!r}")

    action = pipeline.feed_trigger([session], store, 1_700_000_000_000.0)
    reply = scripted_consolidator(action.messages)
    print_exchange(action, "consolidation model", reply, "consolidation")

    commit = pipeline.feed_synthesis_result(reply)
    delta = commit.curation_result
    print(f"{commit!r} for agent {commit.agent_id!r}")
    print(f"  {commit.run_result!r}")
    print(f"  {delta.stats!r} (processed {delta.stats.insights_processed})")
    print(f"  remove: {delta.to_remove_indices}")
    for entry in delta.to_add:
        print(f"  add:    {entry!r}")
        print(f"          metadata {entry.metadata}")

    # What the memory store does with the delta.
    removed = set(delta.to_remove_indices)
    store = [m for i, m in enumerate(store) if i not in removed] + delta.to_add
    print(f"store after: {len(store)} memories")
    pipeline.reset()
    print(f"  pipeline idle again: {pipeline.is_idle()}")
    return commit


if __name__ == "__main__":
    from orvalin import _kernel as k

    run(k, [
        k.Message("system", "You are a careful assistant."),
        k.Message("user", "What is the weather in Paris?"),
        k.Message("assistant", "", tool_calls=[k.ToolCall("c1", "geocode", '{"city":"Paris"}'),
                                               k.ToolCall("c2", "forecast", '{"lat":48.85,"lon":2.35}')]),
        k.Message("tool", "", content_parts=[
            k.ContentPartObj("tool_result", call_id="c1", output="48.85,2.35", is_error=False),
            k.ContentPartObj("tool_result", call_id="c2", output="sunny, 21C", is_error=False)]),
        k.Message("assistant", "It is sunny and 21C in Paris."),
    ])
