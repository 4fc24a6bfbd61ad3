"""The module's whole Python surface as data, for the reliability suites.

SURFACE describes every class: constructor and static-method parameters,
attributes, methods and repr, each parameter with a value kind. From it come
valid values, wrong values and, for the refcount and leak checks, one call per
path (success, every conversion error, argument-list errors, deletion of an
attribute). A class that is not (yet) registered in the module is skipped by
the suites; a registered class missing here fails them.
"""
import json
import sys

from orvalin import _kernel as k

import hostile_inputs as hi

def fresh_str(text):
    """A new str object equal to text (literals of two or more characters are
    interned, and interned strings are immortal, so their counts never move)."""
    return "".join(list(text + "\x00"))[:-1] if len(text) > 1 else text


def fresh_float(x):
    """A new float object equal to x (not a cached constant of the code)."""
    return float(repr(float(x)))


def fresh_int(n):
    """A new int object equal to n (small ints are cached and immortal)."""
    return int(str(n))


def is_internal_fault(e):
    return type(e).__name__ == "InternalFault" and type(e).__module__ == "_kernel"


# --- value kinds -----------------------------------------------------------------

def task():
    return k.RuntimeTask(fresh_str("write the report"), [fresh_str("be brief"), fresh_str("cite sources")])


def policy(**kw):
    return k.LoopPolicy(**kw)


def message(role="assistant", content="the reply", tokens=5, calls=()):
    return k.Message(fresh_str(role), fresh_str(content), tokens, [k.ToolCall(fresh_str(c[0]), fresh_str(c[1]), fresh_str(c[2])) for c in calls])


def signal(urgency="normal", key=None, summary="disk almost full"):
    return k.RuntimeSignal(fresh_str("system"), fresh_str(urgency), fresh_str(summary), fresh_str("event"), fresh_str('{"free": 3}'), key, fresh_float(12.5))


def session(sid="session-1", n=2):
    msgs = [k.Message(fresh_str("user"), fresh_str("please run the tests")),
            k.Message(fresh_str("assistant"), fresh_str("running them"), 7, [k.ToolCall(fresh_str("c1"), fresh_str("shell"), fresh_str('{"cmd":"make"}'))])]
    return k.SessionData(fresh_str(sid), fresh_str("agent-1"), msgs[:n], fresh_str('{"k": 1}'), fresh_float(1.0), fresh_float(2.0))


def memory(text="the build uses cmake"):
    return k.MemoryEntry(fresh_str(text), fresh_float(0.7), fresh_str('{"source": "x"}'))


def skill(name="summarise"):
    return k.SkillMetadata(fresh_str(name), fresh_str("Summarise a text."), fresh_str("long texts"), [fresh_str("read"), fresh_str("write")], 2, fresh_int(300))


# --- hostile shapes -----------------------------------------------------------------

# Texts that collide under the unkeyed hashes the kernel once used for tables
# keyed by outside text (hostile_inputs.py). A handful per table: enough to
# fill one probe run of those tables, cheap enough for every suite's repeats.
FLOOD = 64
_floods = {}


def flood(hash_name, seed=0):
    if (hash_name, seed) not in _floods:
        _floods[(hash_name, seed)] = hi.colliding(hash_name, FLOOD, seed)
    return [fresh_str(t) for t in _floods[(hash_name, seed)]]


def flooded_router():
    """A router holding the dedupe keys of one colliding family but the last."""
    r = k.SignalRouter(fresh_int(64))
    for i, key in enumerate(flood("std")[:-1]):
        r.ingest(k.RuntimeSignal(fresh_str("webhook"), fresh_str("low"), fresh_str("delivery"), fresh_str("event"), fresh_str("null"), key, fresh_float(i)), False)
    return r


def flooded_session():
    """A trace whose tool names and call ids collide; each tool fails twice."""
    names, ids = flood("std", 1)[:FLOOD // 4], flood("std", 2)[:FLOOD // 2]
    msgs = [k.Message(fresh_str("user"), fresh_str("clean the cache"))]
    for i, call_id in enumerate(ids):
        msgs.append(k.Message(fresh_str("assistant"), fresh_str(""), fresh_int(3), [k.ToolCall(call_id, names[i // 2], fresh_str("{}"))]))
        part = k.ContentPartObj(fresh_str("tool_result"), call_id=call_id, output=fresh_str("permission denied"), is_error=True)
        msgs.append(k.Message(fresh_str("tool"), fresh_str(""), fresh_int(2), None, [part]))
    return k.SessionData(fresh_str("flooded"), fresh_str("agent-1"), msgs, fresh_str("{}"), fresh_float(1.0), fresh_float(2.0))


def flooded_memory():
    """A memory whose words collide in the old word index."""
    return k.MemoryEntry(fresh_str(" ".join(flood("word"))), fresh_float(0.4), fresh_str("{}"))


_synthesis_inputs = []


def flooded_synthesis():
    """A pipeline awaiting the reply for a trigger whose memories' words
    collide (the flooded trace is feed_trigger's own case); the trigger's
    inputs are made once, the trigger copies them."""
    if not _synthesis_inputs:
        _synthesis_inputs.extend([[session()], [flooded_memory(), memory()]])
    p = k.IdlePipeline(fresh_str("agent-1"))
    p.feed_trigger(*_synthesis_inputs, fresh_float(3.0))
    return p


# Curation inputs with many candidates: the shapes whose cost once grew with
# the square of the candidates, at sizes past the point where the curation
# switches from comparing every pair to its prefix index (the long forms are
# bench/reliability_long.py curation). Made once; the pipelines copy them.
LARGE_REPLY = 600        # distinct three-word insights sharing two words: past the room cap
LARGE_TRACE = 400        # tools that each fail twice: as many rule insights of eight words sharing six
LARGE_MEMORIES = (150, 1500)  # insights (rewrites, near copies, new texts) against memories
_large = {}


def large_reply(n=LARGE_REPLY):
    return fresh_str(json.dumps({"insights": [{"text": f"insight number {i}", "confidence": 0.8} for i in range(n)]}))


def large_trace(n=LARGE_TRACE):
    msgs = [k.Message(fresh_str("user"), fresh_str("clean the cache"))]
    for i in range(n):
        ids = [fresh_str(f"c{i}a"), fresh_str(f"c{i}b")]
        msgs.append(k.Message(fresh_str("assistant"), fresh_str(""), fresh_int(3), [k.ToolCall(c, fresh_str(f"tool{i}"), fresh_str("{}")) for c in ids]))
        parts = [k.ContentPartObj(fresh_str("tool_result"), call_id=c, output=fresh_str(f"error {i}"), is_error=True) for c in ids]
        msgs.append(k.Message(fresh_str("tool"), fresh_str(""), fresh_int(2), None, parts))
    return k.SessionData(fresh_str("many-tools"), fresh_str("agent-1"), msgs, fresh_str("{}"), fresh_float(1.0), fresh_float(2.0))


def large_memories(insights=LARGE_MEMORIES[0], memories=LARGE_MEMORIES[1], seed=7):
    """Memories of 8 to 20 words drawn evenly from one fifth as many words
    (each word in about 70 memories, as in the benchmark's shape), and
    a reply whose insights rewrite one word of a memory (a conflict), of an
    earlier insight (a duplicate), or are new."""
    import random
    rng = random.Random(seed)
    vocab = [f"w{i}" for i in range(memories // 5)]

    def text():
        return " ".join(rng.choice(vocab) for _ in range(rng.randint(8, 20)))

    def rewrite(t):
        words = t.split()
        words[rng.randrange(len(words))] = rng.choice(vocab)
        return " ".join(words)

    existing = [text() for _ in range(memories)]
    texts = []
    for _ in range(insights):
        x = rng.random()
        texts.append(rewrite(rng.choice(existing)) if x < 0.3 else
                     rewrite(rng.choice(texts)) if x < 0.45 and texts else text())
    reply = json.dumps({"insights": [{"text": t, "confidence": 0.8} for t in texts]})
    return [k.MemoryEntry(fresh_str(t), fresh_float(0.6), fresh_str("{}")) for t in existing], fresh_str(reply)


def large_inputs(shape):
    """(sessions, memories, reply) of a large curation shape, made once."""
    if shape not in _large:
        if shape == "reply":
            _large[shape] = ([session()], [], large_reply())
        elif shape == "trace":
            _large[shape] = ([large_trace()], [], fresh_str(IDLE_REPLY))
        else:
            mems, reply = large_memories()
            _large[shape] = ([session()], mems, reply)
    return _large[shape]


def large_pipeline(shape):
    """A pipeline awaiting the reply of a large curation shape."""
    sessions, memories, _ = large_inputs(shape)
    p = k.IdlePipeline(fresh_str("agent-1"))
    p.feed_trigger(sessions, memories, fresh_float(3.0))
    return p


VALID = {
    "str": lambda: fresh_str("some text"),
    "ostr": lambda: fresh_str("optional text"),
    "json": lambda: fresh_str('{"a": [1, 2.5, "x"]}'),
    "ojson": lambda: fresh_str('{"a": [1, 2.5, "x"]}'),
    "bool": lambda: True,
    "obool": lambda: False,
    "u8": lambda: 3,
    "ou8": lambda: 3,
    "u32": lambda: fresh_int(70000),
    "ou32": lambda: fresh_int(70000),
    "u64": lambda: fresh_int(2 ** 40),
    "ou64": lambda: fresh_int(2 ** 40),
    "mu64": lambda: fresh_int(2 ** 40),
    "float": lambda: fresh_float(1234.5),
    "mfloat": lambda: fresh_float(1234.5),
    "lstr": lambda: [fresh_str("first item"), fresh_str("second item")],
    "olstr": lambda: [fresh_str("first item"), fresh_str("second item")],
    "Message": lambda: message(),
    "RuntimeTask": task,
    "LoopPolicy": lambda: policy(max_tokens=fresh_int(100000)),
    "RuntimeSignal": lambda: signal(),
    "l:ToolCall": lambda: [k.ToolCall(fresh_str("call-1"), fresh_str("search"), fresh_str('{"q": "x"}'))],
    "ol:ToolCall": lambda: [k.ToolCall(fresh_str("call-1"), fresh_str("search"), fresh_str('{"q": "x"}'))],
    "l:ContentPartObj": lambda: [k.ContentPartObj.text_part(fresh_str("hello there"))],
    "ol:ContentPartObj": lambda: [k.ContentPartObj.text_part(fresh_str("hello there"))],
    "l:ToolSchema": lambda: [k.ToolSchema(fresh_str("search"), fresh_str("Search the web."), fresh_str('{"type": "object"}'))],
    "l:ToolResult": lambda: [k.ToolResult(fresh_str("call-1"), fresh_str("42 results"), False, 12)],
    "l:SkillMetadata": lambda: [skill()],
    "l:Message": lambda: [message("user", "hi there", 3)],
    "l:SessionData": lambda: [session()],
    "l:MemoryEntry": lambda: [memory()],
}

# Kinds that accept None as "not given".
OPTIONAL = {"ostr", "ojson", "obool", "ou8", "ou32", "ou64", "olstr", "ol:ToolCall", "ol:ContentPartObj"}


class SequenceBroke(KeyError):
    """The error of a sequence that fails while it is iterated."""


class Raising:
    """A sequence whose iteration fails half-way."""

    def __init__(self, item):
        self.item = item

    def __len__(self):
        return 3

    def __getitem__(self, i):
        if i == 1:
            raise SequenceBroke("sequence broke")
        return self.item


def bad_values(kind):
    """(value, exception types that may be raised) for values a kind refuses."""
    out = []
    if kind not in OPTIONAL:
        out.append((None, (TypeError,)))
    if kind in ("str", "ostr", "json", "ojson"):
        out += [(fresh_int(10 ** 20), (TypeError,)), (fresh_str("lone \ud800 surrogate"), (UnicodeEncodeError,)), (b"bytes", (TypeError,))]
    elif kind in ("bool", "obool"):
        out += [(1, (TypeError,)), (fresh_str("yes it is"), (TypeError,))]
    elif kind in ("u8", "ou8", "u32", "ou32"):
        out += [(-1, (OverflowError,)), (fresh_int(2 ** 32), (OverflowError,)), (fresh_int(2 ** 70), (OverflowError,)),
                (fresh_float(1.5), (TypeError,)), (fresh_str("12"), (TypeError,))]
        if kind in ("u8", "ou8"):
            out.append((256, (OverflowError,)))
    elif kind in ("u64", "ou64", "mu64"):
        out += [(-1, (OverflowError,)), (fresh_int(2 ** 64), (OverflowError,)), (fresh_float(1.5), (TypeError,)), (fresh_str("12"), (TypeError,))]
    elif kind in ("float", "mfloat"):
        out += [(fresh_str("1.5"), (TypeError,)), (fresh_int(10 ** 400), (OverflowError,)), ([1.0], (TypeError,))]
    elif kind in ("lstr", "olstr"):
        out += [(fresh_str("not a list"), (TypeError,)), ({fresh_str("set item")}, (TypeError,)), ([fresh_str("fine"), 5], (TypeError,)),
                ([fresh_str("bad \udc80 item")], (UnicodeEncodeError,))]
    elif kind.startswith(("l:", "ol:")):
        out += [(fresh_str("not a list"), (TypeError,)), (fresh_int(10 ** 20), (TypeError,)), ([fresh_int(10 ** 20)], (TypeError,)),
                ((x for x in ()), (TypeError,)), (Raising(VALID[kind]()[0]), (SequenceBroke,))]
    else:  # a single object of a class
        out += [(fresh_str("not an object"), (TypeError,)), ([VALID[kind]()], (TypeError,))]
    return out


# --- instances of the classes without constructor ---------------------------------

SKILL_REPLY = ('{"passed": true, "feedback": "Clear and complete.", "skill": {"name": "summarise_report", '
               '"description": "Summarise a report.", "when_to_use": "long reports", "content": "# Steps"}}')
IDLE_REPLY = json.dumps({"insights": [{"text": "remember this fact", "confidence": 0.9},
                                      {"text": "the build uses cmake", "confidence": 0.8}]})


def loop_actions():
    m = k.LoopStateMachine(policy())
    first = m.start(task())
    calls = m.feed_llm_response(message(calls=[("c1", "search", '{"q": 1}')]))
    m.feed_tool_results([k.ToolResult(fresh_str("c1"), fresh_str("found"), False, 4)])
    done = m.feed_llm_response(message(content="final answer"))
    return [first, calls, done, k.LoopStateMachine(policy()).feed_timeout()]


def loop_observations():
    m = k.LoopStateMachine(policy(max_tokens=100))
    m.feed_tool_results([k.ToolResult(fresh_str("c"), fresh_str("x"), False, 76)])
    return m.take_observations()


def idle_actions():
    p = k.IdlePipeline(fresh_str("agent-1"))
    synth = p.feed_trigger([session()], [memory(), memory("remember this fact")], fresh_float(5.0))
    commit = p.feed_synthesis_result(fresh_str(IDLE_REPLY))
    return [synth, commit, p.feed_trigger([], [], fresh_float(1.0)), k.IdlePipeline(fresh_str("a")).feed_synthesis_result(fresh_str("x"))]


def eval_actions():
    p = k.EvalPipeline()
    ev = p.feed_outcome(fresh_str("goal text"), [fresh_str("criterion one")], fresh_str("the result"), 1)
    done = p.feed_eval_result(fresh_str(SKILL_REPLY))
    return [ev, done]


def _commit():
    return idle_actions()[1]


def rendered_messages():
    """Messages read from an action: records shared with the context (the
    task, the dashboard, a reply with a call, a tool result)."""
    m = k.LoopStateMachine(policy())
    m.start(task())
    m.feed_llm_response(message(calls=[("c1", "search", '{"q": 1}')]))
    return m.feed_tool_results([k.ToolResult(fresh_str("c1"), fresh_str("found"), False, 4)]).messages


# Instances of a constructible class in another form, used beside the constructed one.
SHARED = {"Message": rendered_messages}

PRODUCERS = {
    "LoopResult": lambda: [a.result for a in loop_actions() if a.result is not None],
    "LoopAction": loop_actions,
    "LoopObservation": loop_observations,
    "CurationStats": lambda: [_commit().curation_result.stats],
    "CurationResult": lambda: [_commit().curation_result],
    "IdleRunResult": lambda: [_commit().run_result],
    "IdlePipelineAction": idle_actions,
    "SkillCandidate": lambda: [eval_actions()[1].skill_candidate],
    "EvalPipelineAction": eval_actions,
}


# --- the surface ------------------------------------------------------------------

def params(*pairs):
    """Parameter descriptions, "name:kind" each, as (name, kind) pairs."""
    return [tuple(p.split(":", 1)) for p in pairs]


SURFACE = {
    "ContentPartObj": dict(
        new=(params("type:str", "text:ostr", "url:ostr", "data:ostr", "media_type:ostr", "detail:ostr", "call_id:ostr",
               "output:ostr", "is_error:obool"), 1),
        statics={"text_part": (params("text:str"), 1), "image_url": (params("url:str", "detail:ostr"), 1),
                 "image_base64": (params("data:str", "media_type:str", "detail:ostr"), 2),
                 "audio": (params("data:str", "media_type:str"), 2)},
        fields=[("type", "str", True)] + [(n, "ostr", True) for n in
                                           ("text", "url", "data", "media_type", "detail", "call_id", "output")]
        + [("is_error", "obool", True)],
        repr=True),
    "Message": dict(
        new=(params("role:str", "content:str", "token_count:ou32", "tool_calls:ol:ToolCall",
               "content_parts:ol:ContentPartObj"), 2),
        fields=[("role", "str", True), ("content", "str", True), ("content_parts", "ol:ContentPartObj", True),
                ("token_count", "ou32", True), ("tool_calls", "l:ToolCall", False)],
        repr=True),
    "ToolCall": dict(new=(params("id:str", "name:str", "arguments:json"), 3),
                     fields=[("id", "str", True), ("name", "str", True), ("arguments", "json", True)], repr=True),
    "ToolResult": dict(new=(params("call_id:str", "output:str", "is_error:bool", "token_count:ou32"), 2),
                       fields=[("call_id", "str", True), ("output", "str", True), ("is_error", "bool", True),
                               ("token_count", "ou32", True)]),
    "ToolSchema": dict(new=(params("name:str", "description:str", "parameters:json"), 3),
                       fields=[("name", "str", True), ("description", "str", True), ("parameters", "json", True)]),
    "RuntimeTask": dict(new=(params("goal:str", "criteria:olstr"), 1),
                        fields=[("goal", "str", True), ("criteria", "lstr", True)]),
    "LoopPolicy": dict(new=(params("max_tokens:u32", "max_turns:u32", "max_total_tokens:u64", "timeout_ms:ou64"), 0),
                       fields=[("max_tokens", "u32", True), ("max_turns", "u32", True),
                               ("max_total_tokens", "u64", True), ("timeout_ms", "ou64", True)]),
    "LoopResult": dict(fields=[("termination", "str", False), ("final_message", "Message", False),
                               ("turns_used", "u32", False), ("total_tokens_used", "u64", False)]),
    "SkillMetadata": dict(
        new=(params("name:str", "description:str", "when_to_use:ostr", "allowed_tools:olstr", "effort:ou8",
               "estimated_tokens:u32"), 1),
        fields=[("name", "str", True), ("description", "str", True), ("when_to_use", "ostr", True),
                ("allowed_tools", "lstr", True), ("effort", "ou8", True), ("estimated_tokens", "u32", True)],
        repr=True),
    "LoopAction": dict(fields=[("kind", "str", False), ("messages", "l:Message", False),
                               ("tools", "l:ToolSchema", False), ("calls", "l:ToolCall", False),
                               ("result", "LoopResult", False)], repr=True),
    "LoopObservation": dict(fields=[("kind", "str", False), ("action", "ostr", False),
                                    ("rho_after", "float", False)]),
    "LoopStateMachine": dict(
        new=(params("policy:LoopPolicy"), 1),
        methods=[("set_available_skills", params("skills:l:SkillMetadata")), ("set_memory_enabled", params("enabled:bool")),
                 ("set_knowledge_enabled", params("enabled:bool")), ("set_tools", params("tools:l:ToolSchema")),
                 ("start", params("task:RuntimeTask")), ("feed_llm_response", params("message:Message")),
                 ("feed_tool_results", params("results:l:ToolResult"))],
        noargs=["feed_timeout", "is_terminal", "turn", "pressure", "take_observations", "render"],
        grows={"start", "feed_llm_response", "feed_tool_results"}),
    "ContextEngine": dict(
        new=(params("max_tokens:u32"), 1),
        methods=[("add_system_message", params("content:str", "tokens:u32")),
                 ("add_user_message", params("content:str", "tokens:u32")),
                 ("add_assistant_message", params("content:str", "tokens:u32")), ("render", params("_budget:u32")),
                 ("set_available_skills", params("skills:l:SkillMetadata"))],
        noargs=["pressure", "total_tokens", "compress"],
        grows={"add_system_message", "add_user_message", "add_assistant_message"}),
    "RuntimeSignal": dict(
        new=(params("source:str", "urgency:str", "summary:str", "signal_type:str", "payload:json", "dedupe_key:ostr",
               "timestamp_ms:mfloat"), 3),
        fields=[(n, "str", True) for n in ("id", "source", "signal_type", "urgency", "summary")]
        + [("payload", "json", True), ("dedupe_key", "ostr", True), ("timestamp_ms", "float", True)],
        repr=True),
    "SignalRouter": dict(new=(params("max_queue_size:u64"), 1),
                         methods=[("ingest", params("signal:RuntimeSignal", "is_running:bool"))],
                         noargs=["next", "depth", "clear_dedup"], grows={"ingest"}),
    "Governance": dict(new=([], 0), methods=[("block_tool", params("name:str")), ("set_time", params("now_ms:u64"))]),
    "SessionData": dict(
        new=(params("session_id:str", "agent_id:str", "messages:l:Message", "metadata:json", "created_at_ms:mfloat",
               "updated_at_ms:mfloat"), 3),
        fields=[("session_id", "str", True), ("agent_id", "str", True), ("messages", "l:Message", True),
                ("metadata", "json", True), ("created_at_ms", "float", True), ("updated_at_ms", "float", True)],
        repr=True),
    "MemoryEntry": dict(new=(params("text:str", "score:mfloat", "metadata:json"), 1),
                        fields=[("text", "str", True), ("score", "float", True), ("metadata", "json", True)],
                        repr=True),
    "CurationStats": dict(fields=[(n, "u32", False) for n in ("insights_processed", "duplicates_removed",
                                                               "conflicts_resolved", "entries_added")], repr=True),
    "CurationResult": dict(fields=[("to_add", "l:MemoryEntry", False), ("to_remove_indices", "lu32", False),
                                   ("stats", "CurationStats", False)]),
    "IdleRunResult": dict(fields=[("sessions_processed", "u32", False), ("insights_extracted", "u32", False)],
                          repr=True),
    "IdlePipelineAction": dict(fields=[("kind", "str", False), ("messages", "l:Message", False),
                                       ("agent_id", "ostr", False), ("curation_result", "CurationResult", False),
                                       ("run_result", "IdleRunResult", False)], repr=True),
    "IdlePipeline": dict(new=(params("agent_id:str"), 1),
                         methods=[("feed_trigger", params("sessions:l:SessionData", "existing_memories:l:MemoryEntry",
                                                     "now_ms:float")),
                                  ("feed_synthesis_result", params("content:str"))],
                         noargs=["is_idle", "reset"]),
    "SkillCandidate": dict(fields=[(n, "str", False) for n in ("name", "description", "when_to_use", "content")],
                           repr=True),
    "EvalPipelineAction": dict(fields=[("kind", "str", False), ("messages", "l:Message", False),
                                       ("passed", "obool", False), ("feedback", "ostr", False),
                                       ("skill_candidate", "SkillCandidate", False)], repr=True),
    "EvalPipeline": dict(new=(params("extract_skill_on_pass:bool"), 0),
                         methods=[("feed_outcome", params("goal:str", "criteria:lstr", "result:str", "attempt:u32")),
                                  ("feed_eval_result", params("content:str"))],
                         noargs=["is_idle", "reset"]),
}

# Valid arguments for engine methods where the generic value would not do.
METHOD_ARGS = {
    ("IdlePipeline", "feed_synthesis_result"): lambda: [fresh_str(IDLE_REPLY)],
    ("EvalPipeline", "feed_eval_result"): lambda: [fresh_str(SKILL_REPLY)],
    ("ContextEngine", "render"): lambda: [0],
    ("SignalRouter", "ingest"): lambda: [signal(), False],
}

# Further successful calls that take other roads through an engine.
MORE_ARGS = {
    ("LoopStateMachine", "feed_llm_response"): [lambda: [message(calls=[("c1", "search", '{"q": [1, 2]}'),
                                                                        ("c2", "fetch", '{"url": "u"}')])]],
    ("LoopStateMachine", "feed_tool_results"): [lambda: [[k.ToolResult(fresh_str(f"c{i}"), fresh_str("some output"), i == 1, 30 * i)
                                                          for i in range(3)]]],
    ("LoopStateMachine", "set_tools"): [lambda: [[k.ToolSchema(fresh_str(f"t{i}"), fresh_str("d"), fresh_str('{"type": "object"}'))
                                                  for i in range(3)]]],
    ("SignalRouter", "ingest"): [lambda: [signal("high", fresh_str("key-1")), True], lambda: [signal("low"), False]],
    ("IdlePipeline", "feed_trigger"): [lambda: [[session(f"s{i}") for i in range(3)], [memory(), memory("x y z")],
                                                fresh_float(7.0)],
                                       lambda: [[flooded_session()], [flooded_memory()], fresh_float(3.0)]],
}

# Where the class's own methods (not the frame) refuse a value that converts:
# ValueError for malformed JSON or roles reaching an engine.
ENGINE_BAD = {
    ("LoopStateMachine", "feed_llm_response"): [([message(role="bot")], (ValueError,)),
                                                ([message(calls=[("c", "f", "{")])], (ValueError,))],
    ("LoopStateMachine", "set_tools"): [([[k.ToolSchema(fresh_str("t1"), fresh_str("d"), fresh_str("not json"))]], (ValueError,))],
    ("IdlePipeline", "feed_trigger"): [([[k.SessionData(fresh_str("s1"), fresh_str("a1"), [k.Message(fresh_str("robot"), fresh_str("hi"))])], [],
                                         fresh_float(1.0)], (ValueError,))],
}


def instances(name):
    """Fresh instances of a class: its constructor with every parameter given,
    or the engine calls that hand it out."""
    spec = SURFACE[name]
    if name in PRODUCERS:
        return PRODUCERS[name]()
    params, _ = spec["new"]
    cls = getattr(k, name)
    return [cls(*[VALID[kind]() for _, kind in params])] + (SHARED[name]() if name in SHARED else [])


def valid_args(name, method, params):
    if (name, method) in METHOD_ARGS:
        return METHOD_ARGS[(name, method)]()
    return [VALID[kind]() for _, kind in params]


class Case:
    """One call. make() returns the objects the call uses (self first, if
    any); run(*objs) performs it. `raises` is the tuple of exception types
    the call may end with (empty: it must succeed). `fresh_self` marks calls
    whose repetition on one object would grow its state. `cost`: about how
    many ordinary calls one call weighs; the suites that repeat a call run it
    that many times less often, and the exhaustion suite tries every
    cost-th allocation point past the first hundred. `drain` marks calls that
    remove from their object what they hand out: one that fails must keep it
    for the next call."""

    def __init__(self, label, make, run, raises=(), fresh_self=False, cost=1, drain=False):
        self.label, self.make, self.run, self.raises, self.fresh_self = label, make, run, raises, fresh_self
        self.cost, self.drain = cost, drain

    def __repr__(self):
        return self.label


def _call_with(fn, args, kw=None):
    return fn(*args, **(kw or {}))


def _param_cases(label, target, params, required, valid):
    """Success, keyword and error calls of one callable. target(objs) gives the
    callable; valid() gives the valid positional arguments."""
    out = []
    n = len(params)

    def make_full():
        return valid()

    out.append(Case(f"{label}(all)", make_full, lambda *a: target()(*a)))
    if required < n:
        out.append(Case(f"{label}(required)", lambda: valid()[:required], lambda *a: target()(*a)))
    if n:
        names = [p for p, _ in params]
        out.append(Case(f"{label}(keywords)", make_full,
                        lambda *a: target()(**dict(zip(names, a)))))
        out.append(Case(f"{label}(extra keyword)", make_full,
                        lambda *a: target()(*a, not_a_parameter=1), (TypeError,)))
        out.append(Case(f"{label}(repeated)", make_full,
                        lambda *a: target()(*a, **{names[0]: a[0]}), (TypeError,)))
    if required:
        out.append(Case(f"{label}(missing)", lambda: valid()[:required - 1], lambda *a: target()(*a), (TypeError,)))
    out.append(Case(f"{label}(surplus)", lambda: valid() + [fresh_str("surplus argument")], lambda *a: target()(*a),
                    (TypeError,)))
    for i, (pname, kind) in enumerate(params):
        for j, (value, errs) in enumerate(bad_values(kind)):
            def make_bad(i=i, j=j, kind=kind):
                args = valid()
                args[i] = bad_values(kind)[j][0]
                return args
            out.append(Case(f"{label}({pname}=bad{j})", make_bad, lambda *a: target()(*a), errs))
    return out


def _method_cases(name, mname, params, fresh):
    """Method calls on a fresh instance of an engine: objs = [self, *args]."""
    out = []

    def valid():
        return [instances(name)[0]] + valid_args(name, mname, params)

    def run(obj, *a, **kw):
        return getattr(obj, mname)(*a, **kw)

    names = [p for p, _ in params]
    label = f"{name}.{mname}"
    out.append(Case(f"{label}(all)", valid, run, fresh_self=fresh))
    out.append(Case(f"{label}(keywords)", valid, lambda o, *a: run(o, **dict(zip(names, a))), fresh_self=fresh))
    out.append(Case(f"{label}(extra keyword)", valid, lambda o, *a: run(o, *a, x=1), (TypeError,)))
    out.append(Case(f"{label}(repeated)", valid, lambda o, *a: run(o, *a, **{names[0]: a[0]}), (TypeError,)))
    out.append(Case(f"{label}(missing)", lambda: valid()[:-1], run, (TypeError,)))
    out.append(Case(f"{label}(surplus)", lambda: valid() + [fresh_str("surplus argument")], run, (TypeError,)))
    for i, (pname, kind) in enumerate(params):
        for j, (value, errs) in enumerate(bad_values(kind)):
            def make_bad(i=i, j=j, kind=kind):
                objs = valid()
                objs[1 + i] = bad_values(kind)[j][0]
                return objs
            out.append(Case(f"{label}({pname}=bad{j})", make_bad, run, errs))
    for j, more in enumerate(MORE_ARGS.get((name, mname), [])):
        out.append(Case(f"{label}(more{j})", lambda more=more: [instances(name)[0]] + more(), run, fresh_self=fresh))
    for j, (args, errs) in enumerate(ENGINE_BAD.get((name, mname), [])):
        out.append(Case(f"{label}(refused{j})", lambda args=args: [instances(name)[0]] + list(args), run, errs))
    return out


def cases(name):
    """Every call of one class."""
    spec = SURFACE[name]
    cls = getattr(k, name)
    out = []
    if "new" in spec:
        params, required = spec["new"]
        out += _param_cases(name, lambda: cls, params, required,
                            lambda params=params: [VALID[kd]() for _, kd in params])
    else:
        out.append(Case(f"{name}()", lambda: [], lambda: cls(), (TypeError,)))
    for sname, (params, required) in spec.get("statics", {}).items():
        out += _param_cases(f"{name}.{sname}", lambda sname=sname: getattr(cls, sname), params, required,
                            lambda params=params: [VALID[kd]() for _, kd in params])
    n_instances = len(instances(name))
    for fname, kind, settable in spec.get("fields", []):
        for idx in range(n_instances):
            out.append(Case(f"{name}[{idx}].{fname}", lambda idx=idx: [instances(name)[idx]],
                            lambda o, fname=fname: getattr(o, fname)))
        if settable:
            out.append(Case(f"{name}.{fname}=valid", lambda kind=kind: [instances(name)[0], VALID[kind]()],
                            lambda o, v, fname=fname: setattr(o, fname, v)))
            for idx in range(1, n_instances) if name in SHARED else ():  # the first change copies the record
                out.append(Case(f"{name}[{idx}].{fname}=valid",
                                lambda idx=idx, kind=kind: [instances(name)[idx], VALID[kind]()],
                                lambda o, v, fname=fname: setattr(o, fname, v)))
            if kind in OPTIONAL:
                out.append(Case(f"{name}.{fname}=None", lambda: [instances(name)[0]],
                                lambda o, fname=fname: setattr(o, fname, None)))
            for j, (value, errs) in enumerate(bad_values(kind)):
                out.append(Case(f"{name}.{fname}=bad{j}",
                                lambda kind=kind, j=j: [instances(name)[0], bad_values(kind)[j][0]],
                                lambda o, v, fname=fname: setattr(o, fname, v), errs))
            out.append(Case(f"del {name}.{fname}", lambda: [instances(name)[0]],
                            lambda o, fname=fname: delattr(o, fname), (AttributeError,)))
        else:
            out.append(Case(f"{name}.{fname}=readonly", lambda: [instances(name)[0], fresh_str("some value")],
                            lambda o, v, fname=fname: setattr(o, fname, v), (AttributeError,)))
    grows = spec.get("grows", set())
    for mname, params in spec.get("methods", []):
        out += _method_cases(name, mname, params, mname in grows)
    for mname in spec.get("noargs", []):
        out.append(Case(f"{name}.{mname}()", lambda: [instances(name)[0]],
                        lambda o, mname=mname: getattr(o, mname)(), fresh_self=mname in grows))
        out.append(Case(f"{name}.{mname}(surplus)", lambda: [instances(name)[0], fresh_str("surplus argument")],
                        lambda o, a, mname=mname: getattr(o, mname)(a), (TypeError,)))
    if spec.get("repr"):
        for idx in range(n_instances):
            out.append(Case(f"repr({name}[{idx}])", lambda idx=idx: [instances(name)[idx]], repr))
    # A receiver of another class, through the unbound method or descriptor.
    other = k.Message(fresh_str("user"), fresh_str("not the receiver")) if name != "Message" else k.ToolCall(fresh_str("a1"), fresh_str("b1"), fresh_str("{}"))
    for mname, params in spec.get("methods", []):
        out.append(Case(f"{name}.{mname}(wrong self)", lambda mname=mname, params=params:
                        [other] + valid_args(name, mname, params),
                        lambda o, *a, mname=mname: getattr(cls, mname)(o, *a), (TypeError,)))
    for fname, kind, settable in spec.get("fields", [])[:1]:
        desc = cls.__dict__[fname]
        out.append(Case(f"{name}.{fname}.__get__(wrong self)", lambda: [other], lambda o: desc.__get__(o),
                        (TypeError,)))
    out += _patch_cases(name, cls)
    out += FLOODED_CASES.get(name, lambda: [])()
    out += DRAIN_CASES.get(name, lambda: [])()
    return out


# Calls on engines already holding flooded tables.
FLOODED_CASES = {
    "SignalRouter": lambda: [
        Case("SignalRouter.ingest(flooded keys)",
             lambda: [flooded_router(), signal("low", flood("std")[-1]), False], lambda r, s, run: r.ingest(s, run)),
        Case("SignalRouter.ingest(flooded key again)",
             lambda: [flooded_router(), signal("high", flood("std")[3]), True], lambda r, s, run: r.ingest(s, run))],
    "IdlePipeline": lambda: [
        Case("IdlePipeline.feed_synthesis_result(flooded)", lambda: [flooded_synthesis(), fresh_str(IDLE_REPLY)],
             lambda p, reply: p.feed_synthesis_result(reply), fresh_self=True, drain=True),
        Case("IdlePipeline.feed_trigger(many tools failing twice)",
             lambda: [k.IdlePipeline(fresh_str("agent-1")), *large_inputs("trace")[:2], fresh_float(3.0)],
             lambda p, sessions, memories, now: p.feed_trigger(sessions, memories, now), fresh_self=True, cost=250),
        *[Case(f"IdlePipeline.feed_synthesis_result(large: {shape})",
               lambda shape=shape: [large_pipeline(shape), large_inputs(shape)[2]],
               lambda p, reply: p.feed_synthesis_result(reply), fresh_self=True, cost=500, drain=True)
          for shape in ("reply", "trace", "memories")]],
}


def compressed_machine():
    """A machine whose last input recorded a compression."""
    m = k.LoopStateMachine(policy(max_tokens=100))
    m.start(task())
    m.feed_llm_response(message(calls=[("c1", "search", '{"q": 1}')]))
    m.feed_tool_results([k.ToolResult(fresh_str("c1"), fresh_str("found"), False, 76)])
    return m


def queued_router():
    """A router holding three signals, queued out of time order."""
    r = k.SignalRouter(fresh_int(64))
    for t in (30.0, 10.0, 20.0):
        r.ingest(k.RuntimeSignal(fresh_str("system"), fresh_str("normal"), fresh_str(f"at {t}"), fresh_str("event"), fresh_str("{}"), None, fresh_float(t)), True)
    return r


# Calls that hand out what they take from their engine (the idle pipeline's
# pending cycle: its flooded and large cases above).
DRAIN_CASES = {
    "LoopStateMachine": lambda: [
        Case("LoopStateMachine.take_observations(after a compression)", lambda: [compressed_machine()],
             lambda m: m.take_observations(), drain=True)],
    "SignalRouter": lambda: [
        Case("SignalRouter.next(queued)", lambda: [queued_router()], lambda r: r.next(), drain=True)],
}


def _patch_cases(name, cls):
    """Replacing or deleting a class's constructor, a method and an attribute,
    or adding an attribute: refused, the classes being immutable."""
    spec = SURFACE[name]
    methods = [m for m, _ in spec.get("methods", [])] + spec.get("noargs", []) + list(spec.get("statics", {}))
    fields = [f for f, _, _ in spec.get("fields", [])]
    out = []
    for attr in ["__new__", *methods[:1], *fields[:1], "extra_attribute"]:
        out.append(Case(f"{name}.{attr} = (class patch)", lambda: [staticmethod(lambda c, *a: object.__new__(c))],
                        lambda v, attr=attr: setattr(cls, attr, v), (TypeError,)))
        out.append(Case(f"del {name}.{attr} (class patch)", lambda: [],
                        lambda attr=attr: delattr(cls, attr), (TypeError,)))
    return out


def registered():
    """The classes of the module in registration order; every one must be described here."""
    missing = [n for n in k.__all__ if n not in SURFACE]
    if missing:
        raise AssertionError(f"classes without a reliability table: {missing}")
    return list(k.__all__)


def flatten(objs):
    """The objects whose reference counts a call must leave unchanged: the
    arguments, and the items of list arguments."""
    out = []
    for o in objs:
        out.append(o)
        if isinstance(o, (list, tuple)):
            out.extend(o)
    return [o for o in out if sys.getrefcount(o) < 1 << 28]  # immortal objects never move

