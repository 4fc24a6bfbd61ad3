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
