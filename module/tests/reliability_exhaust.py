"""Allocation-failure driver: runs calls of the surface tables while one
allocation fails, at each point in turn, and checks what each call leaves.

    python3.12 reliability_exhaust.py MODE CLASS...

MODE is "py-one" (the n-th allocation of the interpreter fails),
"py-rest" (the n-th and every later one fails, until the call returns) or
"cpp" (the n-th C++ allocation fails; hook builds without sanitizers). For each
call, n runs from 0 until the call no longer meets the failure. One JSON line
per call: {"case", "points", "outcomes", "problems"}; a line "START label" is
written before each call, so that a crash names the call it happened in.
A call that hands out what it removes (a drain) and fails must keep it: the
next call on the object hands out what the call without failure did.
"""
import json
import sys

from orvalin import _kernel as k

import reliability_cases as rc

MAX_POINTS = 5000


def value_of(x):
    """A comparable copy of an attribute value, kernel objects included."""
    if isinstance(x, list):
        return [value_of(i) for i in x]
    name = type(x).__name__
    if getattr(k, name, None) is type(x):
        # A new RuntimeSignal draws a random id: not part of the comparison.
        return (name, tuple(value_of(getattr(x, f)) for f, _, _ in rc.SURFACE[name].get("fields", [])
                            if (name, f) != ("RuntimeSignal", "id")))
    if isinstance(x, float) and x != x:
        return "nan"
    return x


def messages(ms):
    return [(m.role, m.content, m.token_count, value_of(m.tool_calls), value_of(m.content_parts)) for m in ms]


# What each engine lets Python see of its state. The reads may change the
# engine (a timeout, a drained queue, a fed reply), so each state is read from
# an object of its own.
ENGINE_STATE = {
    "LoopStateMachine": lambda m: (m.turn(), m.pressure(), m.is_terminal(), messages(m.render()),
                                   value_of(m.feed_timeout().result)),
    "ContextEngine": lambda e: (e.total_tokens(), e.pressure(), messages(e.render(0))),
    "SignalRouter": lambda r: (r.depth(), [(s.urgency, s.summary) for s in iter(r.next, None)]),
    "Governance": lambda g: None,
    "IdlePipeline": lambda p: (p.is_idle(), value_of(p.feed_synthesis_result(rc.IDLE_REPLY))),
    "EvalPipeline": lambda p: (p.is_idle(), value_of(p.feed_eval_result(rc.SKILL_REPLY))),
}

# An exclusive call per engine: it fails with "Already borrowed" if a borrow
# was left held.
ENGINE_PROBE = {
    "LoopStateMachine": lambda m: m.set_knowledge_enabled(False),
    "ContextEngine": lambda e: e.set_available_skills([]),
    "SignalRouter": lambda r: r.clear_dedup(),
    "Governance": lambda g: g.set_time(0),
    "IdlePipeline": lambda p: p.reset(),
    "EvalPipeline": lambda p: p.reset(),
}


def state(obj):
    name = type(obj).__name__
    if name in ENGINE_STATE:
        return ENGINE_STATE[name](obj)
    return value_of(obj)


def probe(obj):
    """Takes every borrow the object allows, exclusive where there is one."""
    name = type(obj).__name__
    if name in ENGINE_PROBE:
        ENGINE_PROBE[name](obj)
        return
    for f, _, settable in rc.SURFACE[name].get("fields", []):
        v = getattr(obj, f)
        if settable:
            setattr(obj, f, v)


def receiver(objs):
    """The kernel object a call works on (self), if any."""
    if objs and getattr(k, type(objs[0]).__name__, None) is type(objs[0]):
        return objs[0]
    return None


class Injector:
    def __init__(self, mode):
        self.mode = mode
        self.left = 0
        if mode.startswith("py"):
            import _testcapi
            self.capi = _testcapi
            self.remove = _testcapi.remove_mem_hooks
        else:
            k._test_hook("fail_cpp_alloc_after", 0)
            self.remove = self._cpp_remove

    def arm(self, n):
        if self.mode == "py-one":
            self.capi.set_nomemory(n, n + 1)
        elif self.mode == "py-rest":
            self.capi.set_nomemory(n, 0)
        else:
            k._test_hook("fail_cpp_alloc_after", n + 1)

    def _cpp_remove(self):
        self.left = k._test_hook("cpp_alloc_left")
        k._test_hook("fail_cpp_alloc_after", 0)

    def finished(self, clean, clean_run):
        """True when the armed point lies beyond the call."""
        if self.mode == "cpp":
            return self.left > 0
        if self.mode == "py-rest":
            return clean
        return clean_run >= 20  # one failing allocation may be absorbed; stop after 20 clean runs


def interpreter_artefact(err):
    """The interpreter's own complaint about a callee that returned NULL with
    no error, when that callee is not the kernel's: the interpreter loses an
    error when one of its own allocations fails while it unwinds (around its
    own functions and Python functions too). The kernel's entries never return
    NULL without an error (their guard sets ErrorNotSetError, another text),
    and their reprs name "builtins.", so a complaint about them still counts."""
    if type(err) is not SystemError:
        return False
    text = str(err)
    return text == "error return without exception set" or (
        text.endswith("returned NULL without setting an exception") and "builtins." not in text)


def attempt(inj, case, objs, n):
    run, remove = case.run, inj.remove
    inj.arm(n)
    try:
        run(*objs)
    except BaseException as e:  # noqa: B902
        remove()  # first of all: the handler itself must not meet the failure
        return e
    remove()
    return None


def check_case(inj, case):
    """Returns (points tried, outcome counts, problems)."""
    problems, outcomes = [], {}
    # The state before and after the call without failures, on objects made the same way.
    before_state = state(case.make()[0]) if receiver(case.make()) else None
    twin = case.make()
    try:
        twin_result = value_of(case.run(*twin))
    except BaseException:  # noqa: B902
        twin_result = None
    after_state = state(twin[0]) if receiver(twin) else None
    allowed = (MemoryError,) + (case.raises or ())
    n = clean_run = tried = 0
    while n < MAX_POINTS * case.cost:
        tried += 1
        objs = case.make()
        err = attempt(inj, case, objs, n)
        clean = err is None or (isinstance(err, case.raises or ()) and not isinstance(err, MemoryError))
        clean_run = clean_run + 1 if clean else 0
        kind = "ok" if err is None else type(err).__name__
        if interpreter_artefact(err):
            kind = "interpreter"
        outcomes[kind] = outcomes.get(kind, 0) + 1
        if err is not None and not (isinstance(err, allowed) or rc.is_internal_fault(err) or kind == "interpreter"):
            problems.append(f"point {n}: {type(err).__name__}: {err}")
        if err is None and case.raises:
            problems.append(f"point {n}: succeeded, expected {case.raises}")
        self_obj = receiver(objs)
        if self_obj is not None:
            try:
                if case.drain and err is not None:
                    # Before any read of the state, which may drain it too.
                    again = value_of(case.run(*objs))
                    if again != twin_result:
                        problems.append(f"point {n}: the failed call lost what it would have handed out: the "
                                        f"next call gave {again!r}, not {twin_result!r}")
                now = state(self_obj)
                if now != before_state and now != after_state:
                    problems.append(f"point {n}: half-changed: {now!r} is neither {before_state!r} "
                                    f"nor {after_state!r}")
                probe(self_obj)
                # Usable once memory is back: the same call on the same object.
                if not case.raises:
                    case.run(*objs)
            except BaseException as e:  # noqa: B902
                problems.append(f"point {n}: object unusable afterwards: {type(e).__name__}: {e}")
        if inj.finished(clean, clean_run):
            break
        n += 1 if n < 100 else case.cost
    return tried, outcomes, problems


def main(argv):
    mode, names = argv[0], argv[1:]
    inj = Injector(mode)
    # The fault type is made on first use; make it before any allocation fails.
    try:
        k.Message(5, 5)
    except TypeError:
        pass
    for name in names:
        for case in rc.cases(name):
            sys.stdout.write(f"START {case.label}\n")
            sys.stdout.flush()
            points, outcomes, problems = check_case(inj, case)
            print(json.dumps({"case": case.label, "points": points, "outcomes": outcomes, "problems": problems}),
                  flush=True)


if __name__ == "__main__":
    main(sys.argv[1:])
