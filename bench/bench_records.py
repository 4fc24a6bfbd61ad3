"""Record classes against a plain Python class with __slots__ doing the same.

Prints ratios measured in one run: construction (target: the kernel at least
2x faster) and a str attribute read (target: at most 4x the __slots__ read).
"""
import sys
import timeit

from orvalin import _kernel as k


class SlotToolCall:
    __slots__ = ("id", "name", "arguments")

    def __init__(self, id, name, arguments):
        self.id = id
        self.name = name
        self.arguments = arguments


class SlotMessage:
    __slots__ = ("role", "content", "token_count", "tool_calls", "content_parts")

    def __init__(self, role, content, token_count=None, tool_calls=None, content_parts=None):
        self.role = role
        self.content = content
        self.token_count = token_count
        self.tool_calls = list(tool_calls) if tool_calls is not None else []
        self.content_parts = content_parts


def best_pair(kernel_stmt, slots_stmt, globs, number, rounds=21):
    """Best time of each, measured in alternation so that both see the same machine."""
    tk = timeit.Timer(kernel_stmt, globals=globs)
    ts = timeit.Timer(slots_stmt, globals=globs)
    bk = bs = float("inf")
    for _ in range(rounds):
        bk = min(bk, tk.timeit(number))
        bs = min(bs, ts.timeit(number))
    return bk / number, bs / number


def main():
    n = 200_000
    g = {"ToolCall": k.ToolCall, "Message": k.Message, "SlotToolCall": SlotToolCall, "SlotMessage": SlotMessage}
    g["tc"] = k.ToolCall("call_1", "search", '{"q": "weather"}')
    g["stc"] = SlotToolCall("call_1", "search", '{"q": "weather"}')
    g["m"] = k.Message("user", "What is the weather in Paris today?", 12)
    g["sm"] = SlotMessage("user", "What is the weather in Paris today?", 12)
    n //= 4
    rows = [
        ("ToolCall(id, name, arguments)",
         *best_pair('ToolCall("call_1", "search", \'{"q": "weather"}\')',
                    'SlotToolCall("call_1", "search", \'{"q": "weather"}\')', g, n), "construct"),
        ("Message(role, content, token_count)",
         *best_pair('Message("user", "What is the weather in Paris today?", 12)',
                    'SlotMessage("user", "What is the weather in Paris today?", 12)', g, n), "construct"),
        ("ToolCall.name read", *best_pair("tc.name", "stc.name", g, n * 5), "read"),
        ("Message.content read", *best_pair("m.content", "sm.content", g, n * 5), "read"),
    ]
    print(f"{'operation':40} {'kernel ns':>10} {'slots ns':>10} {'ratio':>8}  target")
    ok = True
    for name, kern, slot, kind in rows:
        if kind == "construct":
            ratio = slot / kern
            target = "kernel >= 2.0x faster"
            good = ratio >= 2.0
            shown = f"{ratio:.2f}x"
        else:
            ratio = kern / slot
            target = "kernel <= 4.0x slots time"
            good = ratio <= 4.0
            shown = f"{ratio:.2f}x"
        ok &= good
        print(f"{name:40} {kern * 1e9:10.1f} {slot * 1e9:10.1f} {shown:>8}  {target} {'ok' if good else 'MISSED'}")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
