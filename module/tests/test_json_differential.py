"""The JSON layer against CPython's own json module.

Documents are generated (nested objects and arrays, escapes, non-ASCII text,
integers at the 64-bit edges, floats), written out in varied but valid forms,
and also mutated into texts that are mostly invalid. Each text goes in as the
arguments of a tool call and comes back from "execute_tools". What comes back
must be what json makes of the same text:

    json.dumps(json.loads(text), sort_keys=True, separators=(",", ":"), ensure_ascii=False)

and a text that json refuses must be refused too. The kernel's documented
differences are applied to json's reading and writing, nothing else:

- NaN, Infinity and -Infinity are refused, and so is a float literal beyond
  the float range (json reads it as inf);
- "-0" is a float (written -0.0); an integer beyond the 64-bit ranges is a
  float, refused when it is beyond the float range too;
- a string holding an unpaired surrogate escape is refused, and opening the
  128th nested array or object is refused, also inside a value that a
  repeated key replaces;
- floats are written in the kernel's notation: fixed for decimal exponents
  -5 to 15 (100.0, 0.00001), otherwise d.ddde+X / d.ddde-X (1e+16, 1e-6).
"""
import json
import math
import random
import re
import time
import unittest
from decimal import Decimal

from orvalin import _kernel as k

SEED = 0x5EED_0F_7E57
TIME_BUDGET_S = 15.0
MAX_DOCS = 20000


# --- the oracle: json with the documented differences -------------------------------


class Refused(Exception):
    pass


def _parse_int(s):
    n = int(s)
    if n == 0 and s.startswith("-"):
        return -0.0
    if -(2**63) <= n < 2**64:
        return n
    return float(n)  # OverflowError beyond the float range: refused


def _parse_float(s):
    f = float(s)
    if math.isinf(f):
        raise Refused(s)
    return f


def _parse_constant(s):
    raise Refused(s)


def kernel_float(f):
    """A float in the kernel's notation, from the shortest round-trip digits."""
    if f == 0.0:
        return "-0.0" if math.copysign(1.0, f) < 0 else "0.0"
    sign = "-" if f < 0 else ""
    t = Decimal(repr(abs(f))).normalize().as_tuple()
    digits = "".join(map(str, t.digits))
    e = len(digits) - 1 + t.exponent  # decimal exponent of the first digit
    if -5 <= e <= 15:
        if t.exponent >= 0:
            body = digits + "0" * t.exponent + ".0"
        elif e >= 0:
            body = digits[: e + 1] + "." + digits[e + 1:]
        else:
            body = "0." + "0" * (-e - 1) + digits
    else:
        body = digits[0] + ("." + digits[1:] if len(digits) > 1 else "") + "e" + ("+" if e >= 0 else "-") + str(abs(e))
    return sign + body


class _Object(dict):
    """An object as json reads it, keeping the values that a repeated key replaced:
    the kernel reads those too, so a surrogate or a deep nesting in them counts."""
    replaced = ()


def _object_pairs(pairs):
    obj, replaced = _Object(), []
    for key, value in pairs:
        if key in obj:
            replaced.append(obj[key])
        obj[key] = value
    obj.replaced = replaced
    return obj


def _scan(v, depth=0):
    """(deepest container nesting, holds a surrogate)."""
    if isinstance(v, str):
        return depth, any(0xD800 <= ord(c) <= 0xDFFF for c in v)
    if isinstance(v, list):
        inner = [_scan(x, depth + 1) for x in v]
    elif isinstance(v, dict):
        inner = [_scan(x, depth + 1) for x in list(v.values()) + list(getattr(v, "replaced", ()))]
        inner += [_scan(key, depth + 1) for key in v]
    else:
        return depth, False
    return max([depth + 1] + [d for d, _ in inner]), any(s for _, s in inner)


class _Float:
    def __init__(self, value):
        self.value = value


def _box_floats(v):
    if isinstance(v, float):
        return _Float(v)
    if isinstance(v, list):
        return [_box_floats(x) for x in v]
    if isinstance(v, dict):
        return {key: _box_floats(x) for key, x in v.items()}
    return v


def oracle(text):
    """The expected compact text, or None when the text must be refused."""
    try:
        value = json.loads(text, parse_int=_parse_int, parse_float=_parse_float, parse_constant=_parse_constant,
                           object_pairs_hook=_object_pairs)
    except (ValueError, Refused, OverflowError, RecursionError):
        return None
    depth, surrogate = _scan(value)
    if surrogate or depth >= 128:
        return None
    # json writes everything but the floats; each float goes through a marker.
    floats = []
    marker = "\uf8ffF{}\uf8ff"

    def default(o):
        floats.append(o.value)
        return marker.format(len(floats) - 1)

    out = json.dumps(_box_floats(value), sort_keys=True, separators=(",", ":"), ensure_ascii=False, default=default)
    return re.sub('"\uf8ffF(\\d+)\uf8ff"', lambda m: kernel_float(floats[int(m.group(1))]), out)


# --- the kernel's side ------------------------------------------------------------


def through_kernel(texts):
    """For each text: the arguments read back from "execute_tools", or None when refused."""
    out = []
    machine = None
    for i, text in enumerate(texts):
        if i % 200 == 0:
            machine = k.LoopStateMachine(k.LoopPolicy())
        reply = k.Message("assistant", "", None, [k.ToolCall("c", "f", text)])
        try:
            action = machine.feed_llm_response(reply)
        except ValueError as e:
            if not str(e).startswith("invalid JSON arguments: "):
                raise
            out.append(None)
            continue
        assert action.kind == "execute_tools"
        out.append(action.calls[0].arguments)
    return out


# --- generation ---------------------------------------------------------------------

EDGE_INTS = [0, 1, -1, 2**53, 2**53 + 1, 2**63 - 1, 2**63, -(2**63), 2**64 - 1, 2**64, -(2**63) - 1,
             10**19, 10**20, -(10**19), 2**70, -(2**70)]
EDGE_FLOATS = [0.0, -0.0, 0.1, 0.5, 1.0, 100.0, 123.0, 12.5, 1e15, 1e16, 9007199254740993.0, 1e-5, 1e-6,
               0.00001234, 1.2345e-7, 1.5e300, -1.5e-300, 5e-324, 2.2250738585072014e-308,
               1.7976931348623157e308, 123456789012345680.0, 0.30000000000000004, 1 / 3]
CHARS = (list("abcxyz AZ09_-+.,:;{}[]") + ['"', "\\", "/", "\x7f", "\u00e9", "\u00df", "\u20ac", "\u2028",
         "\u0301", "\ufeff", "\U0001F600", "\U00010000", "\U0010FFFF", "\u4e2d"] + [chr(c) for c in range(0, 32, 5)])
SHORT_ESCAPES = {'"': '\\"', "\\": "\\\\", "\n": "\\n", "\r": "\\r", "\t": "\\t", "\b": "\\b", "\f": "\\f"}


def gen_string(rng):
    return "".join(rng.choice(CHARS) for _ in range(rng.randrange(0, 12)))


def gen_float(rng):
    r = rng.random()
    if r < 0.3:
        return rng.choice(EDGE_FLOATS)
    if r < 0.6:
        # Any finite double, from 64 random bits.
        while True:
            f = struct_double(rng.getrandbits(64))
            if math.isfinite(f):
                return f
    return round(rng.uniform(-1e6, 1e6), rng.randrange(0, 8)) * 10.0 ** rng.randrange(-30, 30)


def struct_double(bits):
    import struct
    return struct.unpack("<d", bits.to_bytes(8, "little"))[0]


def gen_value(rng, depth=0):
    r = rng.random()
    if depth < 6 and r < 0.25:
        return [gen_value(rng, depth + 1) for _ in range(rng.randrange(0, 5))]
    if depth < 6 and r < 0.5:
        return {gen_string(rng): gen_value(rng, depth + 1) for _ in range(rng.randrange(0, 5))}
    r = rng.random()
    if r < 0.1:
        return rng.choice([None, True, False])
    if r < 0.35:
        return rng.choice(EDGE_INTS) if rng.random() < 0.5 else rng.randrange(-10**6, 10**6)
    if r < 0.65:
        return gen_float(rng)
    return gen_string(rng)


def ws(rng):
    return "" if rng.random() < 0.6 else "".join(rng.choice(" \t\n\r") for _ in range(rng.randrange(1, 3)))


def u_escape(rng, cp):
    """\\uXXXX, as a surrogate pair beyond the BMP; hex digits in either case."""
    if cp > 0xFFFF:
        v = cp - 0x10000
        units = [0xD800 + (v >> 10), 0xDC00 + (v & 0x3FF)]
    else:
        units = [cp]
    return "".join(("\\u%04X" if rng.random() < 0.5 else "\\u%04x") % u for u in units)


def write_string(rng, s):
    out = ['"']
    for c in s:
        cp = ord(c)
        if cp < 32 or c in '"\\':  # must be escaped
            out.append(SHORT_ESCAPES[c] if c in SHORT_ESCAPES and rng.random() < 0.7 else u_escape(rng, cp))
        elif rng.random() < 0.15:
            out.append(u_escape(rng, cp))
        elif c == "/" and rng.random() < 0.3:
            out.append("\\/")
        else:
            out.append(c)
    out.append('"')
    return "".join(out)


def write_float(rng, f):
    r = rng.random()
    if r < 0.5:
        return repr(f)
    if r < 0.7:
        return ("%.17g" % f).replace("e+", rng.choice(["e+", "E+", "e", "E"]))
    # Same digits, written with a shifted exponent and padding zeros.
    t = Decimal(repr(f)).as_tuple()
    digits = "".join(map(str, t.digits))
    shift = rng.randrange(0, 4)
    text = ("-" if t.sign else "") + digits[:1] + "." + (digits[1:] or "0") + "0" * shift
    return text + "e" + str(t.exponent + len(digits) - 1)


def write_value(rng, v):
    if v is None:
        return "null"
    if v is True:
        return "true"
    if v is False:
        return "false"
    if isinstance(v, int):
        return str(v)
    if isinstance(v, float):
        return write_float(rng, v)
    if isinstance(v, str):
        return write_string(rng, v)
    if isinstance(v, list):
        return "[" + ws(rng) + ("," + ws(rng)).join(write_value(rng, x) + ws(rng) for x in v) + "]"
    keys = [write_string(rng, key) for key in v]
    members = [key + ws(rng) + ":" + ws(rng) + write_value(rng, x) + ws(rng) for key, x in zip(keys, v.values())]
    if keys and rng.random() < 0.1:  # a duplicated key: the later value wins
        members.append(keys[0] + ':"dup"')
    return "{" + ws(rng) + ("," + ws(rng)).join(members) + "}"


MUTATION_CHARS = list('{}[],:"\\-0.eE+ xn\x01') + ["\\u", "\\ud800", "NaN", "Infinity", "1e999"]


def mutate(rng, text):
    if not text:
        return rng.choice(MUTATION_CHARS)
    i = rng.randrange(len(text) + 1)
    r = rng.random()
    if r < 0.3:
        return text[:i] + text[i + 1:]
    if r < 0.6:
        return text[:i] + rng.choice(MUTATION_CHARS) + text[i:]
    if r < 0.8:
        return text[:i] + rng.choice(MUTATION_CHARS) + text[i + 1:]
    return text[:i]


HAND_CASES = [
    "NaN", "-NaN", "Infinity", "-Infinity", "[NaN]", '{"a": Infinity}', "1e400", "-1e400", "1e-400", "-1e-400",
    "", " ", "\t\n\r 1 \n", "-0", "-0.0", "0e10", "-0e-5", "1E2", "1e+2", "01", "-01", "1.", ".5", "+1", "-",
    "1e", "1e+", "[1,]", '{"a":1,}', "[,1]", "nul", "nulx", "tru", "True", "null null", "{} x",
    "[" * 127 + "]" * 127, "[" * 128 + "]" * 128, '{"a":' * 127 + "1" + "}" * 127, '{"a":' * 128 + "1" + "}" * 128,
    '"\\ud800"', '"\\udc00"', '"\\ud83d\\ude00"', '"\\ud83d\\u0041"', '"\\ud83dx"', '"\\ud83d\\n"', '"\\uDC00\\uD800"',
    '{"\\ud800":1}', '"\\u00e9\\u00E9"', '"\\/"', '"\x7f"', '"\u2028\u2029"', "\ufeff{}", '"\\x41"', '"\\u12"',
    '"a\x00b"', '"a\x1fb"', '"\\u0000"', "'a'", '{"a":1,"a":2}', '{"b":1,"a":{"d":[],"c":{}}}', '{"a" 1}',
    '{1:2}', "[1 2]", "18446744073709551615", "18446744073709551616", "-9223372036854775808",
    "-9223372036854775809", "9223372036854775808", "100000000000000000000", "1e16", "1e15", "100.0", "123456789.0",
    "0.00001", "0.000001", "0.0001234", "1.5e300", "5e-324", "2.2250738585072014e-308", "1.7976931348623157e308",
    "12345678901234567890123", "-12345678901234567890123", "[1e-7, 1E-5, 1.0e1, 2.50]", "0.1", "1.0", "[]", "{}",
]


class JsonDifferentialTest(unittest.TestCase):
    def check(self, texts, what):
        expected = [oracle(t) for t in texts]
        got = through_kernel(texts)
        mismatches = [(t, e, g) for t, e, g in zip(texts, expected, got) if e != g]
        self.assertFalse(mismatches, f"{what}: {len(mismatches)} of {len(texts)} differ, first ones:\n" +
                         "\n".join(f"  text={t!r}\n    json ={e!r}\n    kernel={g!r}" for t, e, g in mismatches[:5]))
        return expected

    def test_hand_picked_texts(self):
        expected = self.check(HAND_CASES, "hand-picked")
        # The table reaches both verdicts and the documented differences.
        table = dict(zip(HAND_CASES, expected))
        self.assertEqual(table["-0"], "-0.0")
        self.assertEqual(table["1e16"], "1e+16")
        self.assertEqual(table["100.0"], "100.0")
        self.assertEqual(table["18446744073709551616"], "1.8446744073709552e+19")
        self.assertEqual(table["0.000001"], "1e-6")
        for refused in ("NaN", "Infinity", "-Infinity", "1e400", '"\\ud800"', "[" * 128 + "]" * 128):
            self.assertIsNone(table[refused], refused)

    def test_generated_documents(self):
        rng = random.Random(SEED)
        deadline = time.monotonic() + TIME_BUDGET_S
        valid, mutated = [], []
        while len(valid) < MAX_DOCS and time.monotonic() < deadline:
            text = write_value(rng, gen_value(rng))
            valid.append(text)
            mutated.append(mutate(rng, text))
        self.assertGreater(len(valid), 500, "too few documents generated in the time budget")
        expected = self.check(valid, f"generated (seed {SEED:#x})")
        self.assertTrue(all(e is not None for e in expected), "every generated document is valid JSON")
        expected = self.check(mutated, f"mutated (seed {SEED:#x})")
        refused = sum(e is None for e in expected)
        self.assertTrue(0 < refused < len(mutated), "mutations reach both verdicts")


if __name__ == "__main__":
    unittest.main()
