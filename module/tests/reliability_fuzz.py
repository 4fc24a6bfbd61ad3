"""Random driver of the Python surface.

    python3.12 reliability_fuzz.py SEED SECONDS [--trace]

Calls constructors, static methods, attribute reads, writes and deletions,
methods and reprs of every class with random arguments: values of the right
kind, wrong types, huge and negative integers, NaN and infinities, str
subclasses, lone surrogates, sequences that raise or lie about their length,
conversion hooks that raise, callbacks that call back into the object the
call is working on, texts that collide in unkeyed hash tables (as dedupe keys,
names, words) and engines already holding many of them; and tries to patch
the classes themselves, which must be refused. Every call must succeed or raise one of the documented
errors (or the callbacks' own); after every call the object it worked on must
be free again (an exclusive use of it succeeds). Prints a JSON summary; with
--trace, every step before it runs (to find the step of a crash).
"""
import json
import math
import random
import sys
import time

from orvalin import _kernel as k

import reliability_cases as rc

BORROW_TEXTS = {"Already borrowed", "Already mutably borrowed"}


class CallbackError(Exception):
    """Raised by the driver's own hooks and sequences."""


class Text(str):
    pass


class Index:
    def __init__(self, value):
        self.value = value

    def __index__(self):
        if isinstance(self.value, BaseException):
            raise self.value
        return self.value


class Floaty:
    def __init__(self, value):
        self.value = value

    def __float__(self):
        if isinstance(self.value, BaseException):
            raise self.value
        return self.value


class Seq:
    """A sequence with a chosen length, items, and a hook run per item."""

    def __init__(self, items, length=None, hook=None, fail_at=None):
        self.items, self.length, self.hook, self.fail_at = items, length, hook, fail_at

    def __len__(self):
        if self.length is None:
            return len(self.items)
        if isinstance(self.length, BaseException):
            raise self.length
        return self.length

    def __getitem__(self, i):
        if self.hook:
            self.hook()
        if i == self.fail_at:
            raise CallbackError("sequence failed")
        return self.items[i]


class Driver:
    def __init__(self, seed, trace=False):
        self.rng = random.Random(seed)
        self.trace = trace
        self.names = rc.registered()
        self.target = None  # the object the current call works on
        self.stats = {"calls": 0, "ok": 0, "errors": {}, "reentrant": {}, "bad": []}
        self.pool = {n: [] for n in self.names}
        for n in self.names:
            self.pool[n] += rc.instances(n)
        self.pool["SignalRouter"].append(rc.flooded_router())
        self.pool["IdlePipeline"].append(rc.flooded_synthesis())
        self.pool["SessionData"].append(rc.flooded_session())
        self.pool["MemoryEntry"].append(rc.flooded_memory())
        self.floods = [t for h, seed in (("std", 0), ("std", 1), ("std", 2), ("word", 0)) for t in rc.flood(h, seed)]
        # Large curations: pipelines awaiting their replies, the replies among
        # the texts, the trace and the memories among the records; a pipeline
        # that has committed is replaced now and then.
        self.large = ("reply", "trace", "memories")
        for shape in self.large:
            self.pool["IdlePipeline"].append(rc.large_pipeline(shape))
        self.large_replies = [rc.large_inputs(shape)[2] for shape in ("reply", "memories")]
        self.pool["SessionData"].append(rc.large_inputs("trace")[0][0])
        self.pool["MemoryEntry"] += rc.large_inputs("memories")[1][:40]

    # --- values ---------------------------------------------------------------

    def reenter(self):
        """A callback into the object the current call works on."""
        obj = self.target
        if obj is None:
            return
        name = type(obj).__name__
        spec = rc.SURFACE.get(name, {})
        choices = [("get", f) for f, _, _ in spec.get("fields", [])]
        choices += [("set", f) for f, kd, s in spec.get("fields", []) if s]
        choices += [("noargs", m) for m in spec.get("noargs", [])]
        choices += [("method", m) for m, _ in spec.get("methods", [])]
        if not choices:
            return
        how, member = self.rng.choice(choices)
        try:
            if how == "get":
                getattr(obj, member)
            elif how == "set":
                setattr(obj, member, getattr(obj, member))
            elif how == "noargs":
                getattr(obj, member)()
            else:
                params = dict(spec["methods"])[member]
                getattr(obj, member)(*rc.valid_args(name, member, params))
            outcome = "ok"
        except RuntimeError as e:
            outcome = str(e) if str(e) in BORROW_TEXTS else f"RuntimeError: {e}"
        except (TypeError, ValueError, OverflowError, AttributeError) as e:
            outcome = type(e).__name__
        self.stats["reentrant"][outcome] = self.stats["reentrant"].get(outcome, 0) + 1
        if outcome.startswith("RuntimeError"):
            self.stats["bad"].append(f"re-entrant call: {outcome}")

    def junk(self, depth=0):
        r = self.rng
        c = r.randrange(30)
        if c == 0:
            return r.choice([0, 1, -1, 255, 256, 2 ** 31, 2 ** 32 - 1, 2 ** 32, 2 ** 63, 2 ** 64 - 1, 2 ** 64,
                             -2 ** 63, -2 ** 70, 10 ** 40, r.randrange(-2 ** 70, 2 ** 70)])
        if c == 1:
            return r.choice([math.nan, math.inf, -math.inf, -0.0, 1e308, 5e-324, 1.5, -1e30, 1.8446744073709552e19])
        if c == 2:
            return r.choice(["", "x", "héllo", "\ud800", "a\udfffb", "\x00nul", "{", "[1, 2", '{"a": 1}', "null",
                             "🙂" * 50, "\u0301", "x" * r.choice([100, 5000, 100000])])
        if c == 3:
            return Text(r.choice(["user", "assistant", "normal", '{"k": [1]}', "\ud83d"]))
        if c == 4:
            return r.choice([True, False, None, b"bytes", 1j, object(), Ellipsis])
        if c == 5:
            return [self.junk(depth + 1) for _ in range(r.randrange(4))] if depth < 2 else []
        if c == 6:
            return tuple(self.junk(depth + 1) for _ in range(r.randrange(3))) if depth < 2 else ()
        if c == 7:
            return r.choice([{}, {"a": 1}, {1, 2}, frozenset(), range(3), (i for i in range(2)), iter([1])])
        if c == 8:
            return Index(r.choice([0, 5, -1, 2 ** 64, CallbackError("index failed"), 10 ** 30]))
        if c == 9:
            return Floaty(r.choice([0.5, math.nan, -math.inf, CallbackError("float failed"), "not a float"]))
        if c == 10:
            return Index(None) if r.random() < 0.5 else Floaty(None)
        if c in (11, 12, 13):
            n = r.choice(self.names)
            return r.choice(self.pool[n]) if self.pool[n] else None
        if c in (14, 15):
            return self.sequence_of(r.choice(self.names))
        if c == 16:
            return Seq([], length=CallbackError("len failed"))
        if c == 17:
            return Seq(["a", "b"], length=10 ** 9)
        if c == 18:
            return r.choice(self.floods) if r.random() < 0.7 else " ".join(r.sample(self.floods, r.randrange(2, 40)))
        return r.choice([0, 1.0, "text", None, [], [""]])

    def sequence_of(self, name):
        r = self.rng
        items = [r.choice(self.pool[name]) for _ in range(r.randrange(4))] if self.pool[name] else []
        if r.random() < 0.3:
            items.append(self.junk(2))
        kind = r.randrange(5)
        if kind == 0:
            return items
        if kind == 1:
            return tuple(items)
        if kind == 2:
            return Seq(items, hook=self.reenter)
        if kind == 3:
            return Seq(items, fail_at=r.randrange(len(items) + 1))
        return Seq(items, length=r.choice([0, 100, -5]))

    def value(self, kind):
        """A value for a parameter of this kind: mostly valid, often not."""
        r = self.rng
        x = r.random()
        if x < 0.45:
            v = rc.VALID[kind]() if kind in rc.VALID else None
            if kind.startswith(("l:", "ol:")) and r.random() < 0.5:
                base = kind.split(":", 1)[1]
                v = self.sequence_of(base) if base in self.pool else v
            return v
        if x < 0.55:
            if kind.endswith("u32") or kind.endswith("u64") or kind.endswith("u8"):
                return Index(r.choice([1, 7, 2 ** 40])) if r.random() < 0.5 else r.randrange(0, 2 ** 33)
            if kind.endswith("float"):
                return r.choice([Floaty(2.5), 3, math.nan, 1e300])
            if kind in ("str", "ostr"):
                if r.random() < 0.1:
                    return r.choice(self.large_replies)
                return r.choice([Text(r.choice(["user", "tool", "x"])), r.choice(self.floods)])
            if kind in ("json", "ojson"):
                return Text(r.choice(['{"a":1}', "x"]))
            if kind in ("bool", "obool"):
                return r.choice([True, False])
        if x < 0.6 and kind in rc.VALID:
            bad = rc.bad_values(kind)
            if bad:
                return r.choice(bad)[0]
        return self.junk()

    # --- calls ------------------------------------------------------------------

    def call_with(self, fn, params, required):
        r = self.rng
        args = [self.value(kd) for _, kd in params]
        n = len(params)
        m = r.choice([n, n, n, required, r.randrange(n + 1), n + 1]) if n else r.choice([0, 0, 1])
        pos = args[:m] + [self.junk() for _ in range(max(0, m - n))]
        kw = {}
        if r.random() < 0.3 and n:
            split = r.randrange(n + 1)
            pos = args[:split]
            kw = {p: a for (p, _), a in zip(params[split:], args[split:])}
            if r.random() < 0.2:
                kw[r.choice(["x", params[0][0], "\u00e9", "é"])] = self.junk()
        return fn(*pos, **kw)

    def step(self):
        r = self.rng
        if r.random() < 0.002:
            pipelines = self.pool["IdlePipeline"]
            pipelines[r.randrange(len(pipelines))] = rc.large_pipeline(r.choice(self.large))
        name = r.choice(self.names)
        spec = rc.SURFACE[name]
        cls = getattr(k, name)
        objs = self.pool[name]
        obj = r.choice(objs) if objs else None
        options = ["new", "patch"]
        if obj is not None:
            options += ["get", "set", "del", "repr"] + ["method"] * 4 + ["noargs"] * 2
        what = r.choice(options)
        self.target = obj if what != "new" else None

        def run():
            if what == "patch":
                members = [n for n in vars(cls) if not n.startswith("__")]
                attr = r.choice(["__new__", "__repr__", "__doc__", "extra"] + members)
                if r.random() < 0.3:
                    delattr(cls, attr)
                else:
                    setattr(cls, attr, r.choice([staticmethod(lambda c, *a: object.__new__(c)),
                                                 property(lambda o: None), self.junk()]))
                self.stats["bad"].append(f"class {name} patched: {attr}")
                return None
            if what == "new":
                if "new" not in spec:
                    return cls()
                if spec.get("statics") and r.random() < 0.4:
                    sname = r.choice(list(spec["statics"]))
                    params, req = spec["statics"][sname]
                    return self.call_with(getattr(cls, sname), params, req)
                params, req = spec["new"]
                return self.call_with(cls, params, req)
            fields = spec.get("fields", [])
            if what == "get" and fields:
                return getattr(obj, r.choice(fields)[0])
            if what == "set" and fields:
                f, kd, _ = r.choice(fields)
                setattr(obj, f, self.value(kd))
                return None
            if what == "del" and fields:
                delattr(obj, r.choice(fields)[0])
                return None
            if what == "repr":
                return repr(obj)
            if what == "method" and spec.get("methods"):
                m, params = r.choice(spec["methods"])
                return self.call_with(getattr(obj, m), params, len(params))
            if what == "noargs" and spec.get("noargs"):
                m = r.choice(spec["noargs"])
                return getattr(obj, m)(*([self.junk()] if r.random() < 0.05 else []))
            return None

        label = f"{name}.{what}"
        if self.trace:
            print(f"STEP {self.stats['calls']} {label}", flush=True)
        self.stats["calls"] += 1
        try:
            result = run()
        except BaseException as e:  # noqa: B902 - InternalFault derives from BaseException
            self.record_error(label, e)
        else:
            self.stats["ok"] += 1
            self.keep(result)
        self.target = None
        if obj is not None:
            self.check_free(obj)

    def record_error(self, label, e):
        t = type(e)
        documented = (TypeError, ValueError, OverflowError, AttributeError, MemoryError, CallbackError,
                      rc.SequenceBroke)
        ok = isinstance(e, documented) or rc.is_internal_fault(e) or (t is RuntimeError and str(e) in BORROW_TEXTS)
        if t is SystemError or (isinstance(e, RuntimeError) and str(e) not in BORROW_TEXTS):
            ok = False
        key = t.__name__ if t is not RuntimeError else str(e)
        self.stats["errors"][key] = self.stats["errors"].get(key, 0) + 1
        if not ok:
            self.stats["bad"].append(f"{label}: {t.__name__}: {e}")

    def keep(self, result):
        """Touches what a call handed out and keeps kernel objects for later calls."""
        items = result if isinstance(result, list) else [result]
        for x in items:
            name = type(x).__name__
            if getattr(k, name, None) is type(x):
                repr(x)
                for f, _, _ in rc.SURFACE[name].get("fields", []):
                    getattr(x, f)
                pool = self.pool[name]
                if len(pool) < 8:
                    pool.append(x)
                else:
                    pool[self.rng.randrange(8)] = x

    def check_free(self, obj):
        """No borrow is left once a call has returned: an exclusive use succeeds."""
        name = type(obj).__name__
        spec = rc.SURFACE[name]
        try:
            settable = [f for f, _, s in spec.get("fields", []) if s]
            if settable:
                f = settable[0]
                setattr(obj, f, getattr(obj, f))
            elif name == "SignalRouter":
                obj.depth() if self.rng.random() < 0.5 else None
            elif name == "Governance":
                obj.set_time(0)
            elif name == "ContextEngine":
                obj.total_tokens()
            elif name == "LoopStateMachine":
                obj.set_knowledge_enabled(False)
            elif name in ("IdlePipeline", "EvalPipeline"):
                obj.is_idle()
        except BaseException as e:  # noqa: B902
            self.stats["bad"].append(f"{name} not free after a call: {type(e).__name__}: {e}")


def main(argv):
    seed, seconds = int(argv[0]), float(argv[1])
    d = Driver(seed, trace="--trace" in argv)
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        for _ in range(200):
            d.step()
        if len(d.stats["bad"]) > 50:
            break
    print(json.dumps(d.stats))


if __name__ == "__main__":
    main(sys.argv[1:])
