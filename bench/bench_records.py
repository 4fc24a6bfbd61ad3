"""Record classes against a plain Python class with __slots__ doing the same.

Prints ratios measured in one run: construction (target: the kernel at least
2x faster), construction of objects kept in a list of 100,000, so that fresh
memory is taken as a rendered context takes it (target: at least 1.5x faster),
and a str attribute read (target: at most 4x the __slots__ read). Also prints
the size of each object.
"""
import sys

from orvalin import _kernel as k
from peers import SlotMessage, best_pair


class SlotToolCall:
    __slots__ = ("id", "name", "arguments")

    def __init__(self, id, name, arguments):
        self.id = id
        self.name = name
        self.arguments = arguments


def main():
    n = 200_000
    g = {"ToolCall": k.ToolCall, "Message": k.Message, "SlotToolCall": SlotToolCall, "SlotMessage": SlotMessage}
    g["tc"] = k.ToolCall("call_1", "search", '{"q": "weather"}')
    g["stc"] = SlotToolCall("call_1", "search", '{"q": "weather"}')
    g["m"] = k.Message("user", "What is the weather in Paris today?", 12)
    g["sm"] = SlotMessage("user", "What is the weather in Paris today?", 12)
    g["r"] = range(100_000)
    n //= 4
    rows = [
        ("ToolCall(id, name, arguments)",
         *best_pair('ToolCall("call_1", "search", \'{"q": "weather"}\')',
                    'SlotToolCall("call_1", "search", \'{"q": "weather"}\')', n, globs=g), "construct"),
        ("Message(role, content, token_count)",
         *best_pair('Message("user", "What is the weather in Paris today?", 12)',
                    'SlotMessage("user", "What is the weather in Paris today?", 12)', n, globs=g), "construct"),
        ("100,000 ToolCall kept in a list",
         *best_pair('[ToolCall("call_1", "search", \'{"q": "weather"}\') for _ in r]',
                    '[SlotToolCall("call_1", "search", \'{"q": "weather"}\') for _ in r]', 1, globs=g),
         "kept"),
        ("100,000 Message kept in a list",
         *best_pair('[Message("user", "What is the weather in Paris today?", 12) for _ in r]',
                    '[SlotMessage("user", "What is the weather in Paris today?", 12) for _ in r]', 1,
                    globs=g), "kept"),
        ("ToolCall.name read", *best_pair("tc.name", "stc.name", n * 5, globs=g), "read"),
        ("Message.content read", *best_pair("m.content", "sm.content", n * 5, globs=g), "read"),
    ]
    print(f"{'operation':40} {'kernel ns':>10} {'slots ns':>10} {'ratio':>8}  target")
    ok = True
    for name, kern, slot, kind in rows:
        if kind == "kept":  # per object
            kern, slot = kern / len(g["r"]), slot / len(g["r"])
        if kind in ("construct", "kept"):
            ratio = slot / kern
            need = 2.0 if kind == "construct" else 1.5
            target = f"kernel >= {need}x faster"
            good = ratio >= need
            shown = f"{ratio:.2f}x"
        else:
            ratio = kern / slot
            target = "kernel <= 4.0x slots time"
            good = ratio <= 4.0
            shown = f"{ratio:.2f}x"
        ok &= good
        print(f"{name:40} {kern * 1e9:10.1f} {slot * 1e9:10.1f} {shown:>8}  {target} {'ok' if good else 'MISSED'}")
    for name, kern, slot in (("ToolCall", g["tc"], g["stc"]), ("Message", g["m"], g["sm"])):
        print(f"{name} object: kernel {sys.getsizeof(kern)} bytes, __slots__ {sys.getsizeof(slot)} bytes")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
