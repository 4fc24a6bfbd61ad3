"""What the benchmarks share: the plain-Python message peer and the timing rule."""
import timeit


class SlotMessage:
    __slots__ = ("role", "content", "token_count", "tool_calls", "content_parts")

    def __init__(self, role, content, token_count=None, tool_calls=None, content_parts=None):
        self.role = role
        self.content = content
        self.token_count = token_count
        self.tool_calls = list(tool_calls) if tool_calls is not None else []
        self.content_parts = content_parts


def best_pair(kernel, peer, number, rounds=21, globs=None):
    """Best time per call of each (a callable or a statement), measured in
    alternation so that both see the same machine."""
    tk = timeit.Timer(kernel, globals=globs)
    tp = timeit.Timer(peer, globals=globs)
    bk = bp = float("inf")
    for _ in range(rounds):
        bk = min(bk, tk.timeit(number))
        bp = min(bp, tp.timeit(number))
    return bk / number, bp / number


def load_floor():
    """The C floor of bench/floor, compiled on first use with the interpreter's
    own compiler and headers into bench/floor/build (never part of the module)."""
    import importlib.util
    import os
    import shlex
    import subprocess
    import sysconfig

    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "floor")
    out_dir = os.path.join(here, "build")
    target = os.path.join(out_dir, "floor" + sysconfig.get_config_var("EXT_SUFFIX"))
    source = os.path.join(here, "floor.c")
    if not os.path.exists(target) or os.path.getmtime(target) < os.path.getmtime(source):
        os.makedirs(out_dir, exist_ok=True)
        cc = shlex.split(sysconfig.get_config_var("CC") or "cc")
        subprocess.check_call(cc + ["-O2", "-shared", "-fPIC", "-I" + sysconfig.get_paths()["include"],
                                    source, "-o", target])
    spec = importlib.util.spec_from_file_location("floor", target)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def floor_ns(batch=1000, number=200_000, rounds=9):
    """Best time, in seconds, to create and free one 48-byte object holding two
    str references, the objects kept alive `batch` at a time."""
    floor = load_floor()
    a, b = "assistant" + "", "x" * 400
    return min(floor.run(number, a, b, batch) for _ in range(rounds)) / number
