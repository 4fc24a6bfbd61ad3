"""Texts chosen to collide in the hash tables the kernel used to key by outside
text, and random texts of the same size and alphabet to compare them with.

Two unkeyed hashes were inverted:
  - `std_hash`: the C++ library's string hash on 64-bit GNU systems (a
    Murmur-style multiply-and-mix over 8-byte blocks, seed 0xc70f6907); it
    keyed the dedupe-key set, the per-tool tallies and the skill and
    blocked-tool sets;
  - `word_hash`: the curation word index's fixed multiply-xorshift hash.

Both fold a text in 8-byte blocks through a step that is a bijection of the
block for a fixed state, so from any state and any first block there is
exactly one second block reaching a chosen state; a random first block makes
that second block printable ASCII about once in 3,000 tries. The options found
for each two-block stage combine freely: s stages of m options give m^s texts
of 16*s bytes with one and the same 64-bit hash. Every text is printable
ASCII without white space, so it is also one word.
"""
import itertools
import random

M64 = (1 << 64) - 1

# --- the two hashes as they were -------------------------------------------------

_MUL = 0xC6A4A7935BD1E995
_MUL_INV = pow(_MUL, -1, 1 << 64)
_SEED = 0xC70F6907


def _shift_mix(v):
    return v ^ (v >> 47)  # its own inverse: 47 >= 32


def _std_block(x):
    return (_shift_mix((x * _MUL) & M64) * _MUL) & M64


def _std_block_inv(y):
    return (_shift_mix((y * _MUL_INV) & M64) * _MUL_INV) & M64


def std_hash(data):
    n = len(data)
    h = (_SEED ^ (n * _MUL)) & M64
    full = n & ~7
    for i in range(0, full, 8):
        h = ((h ^ _std_block(int.from_bytes(data[i:i + 8], "little"))) * _MUL) & M64
    if n & 7:
        h = ((h ^ int.from_bytes(data[full:], "little")) * _MUL) & M64
    h = (_shift_mix(h) * _MUL) & M64
    return _shift_mix(h)


_W_START = 0x9E3779B97F4A7C15
_W_MUL = 0xBF58476D1CE4E5B9
_W_MUL_INV = pow(_W_MUL, -1, 1 << 64)
_W_TAIL = 0x94D049BB133111EB


def word_hash(data):
    n = len(data)
    h = _W_START ^ n
    full = n & ~7
    for i in range(0, full, 8):
        h = ((h ^ int.from_bytes(data[i:i + 8], "little")) * _W_MUL) & M64
        h ^= h >> 31
    h = ((h ^ int.from_bytes(data[full:], "little")) * _W_TAIL) & M64
    return h ^ (h >> 29)


# One block step of each hash, and the block that takes a state to a target.
HASHES = {
    "std": dict(
        start=lambda n: (_SEED ^ (n * _MUL)) & M64,
        step=lambda h, x: ((h ^ _std_block(x)) * _MUL) & M64,
        solve=lambda h, t: _std_block_inv(((t * _MUL_INV) & M64) ^ h),
        full=std_hash),
    "word": dict(
        start=lambda n: _W_START ^ n,
        step=lambda h, x: (lambda v: v ^ (v >> 31))(((h ^ x) * _W_MUL) & M64),
        solve=lambda h, t: h ^ (((t ^ (t >> 31) ^ (t >> 62)) * _W_MUL_INV) & M64),
        full=word_hash),
}

# --- the texts ---------------------------------------------------------------------

ALPHABET = bytes(range(0x21, 0x7F))  # printable ASCII, no white space


_TO_ALPHABET = bytes(ALPHABET[i % len(ALPHABET)] for i in range(256))


def _block(rng):
    return int.from_bytes(rng.randbytes(8).translate(_TO_ALPHABET), "little")


def _printable(x):
    return not x.to_bytes(8, "little").translate(None, ALPHABET)


def colliding(hash_name, count, seed=0):
    """`count` distinct texts (str) with one 64-bit hash under `hash_name`."""
    h = HASHES[hash_name]
    stages = 1
    while True:  # the fewest stages with at most 64 options each
        per_stage = 2
        while per_stage ** stages < count:
            per_stage += 1
        if per_stage <= 64:
            break
        stages += 1
    rng = random.Random(f"{hash_name}:{seed}:{count}")
    step, solve = h["step"], h["solve"]
    state = h["start"](16 * stages)
    options = []
    for _ in range(stages):
        a, b = _block(rng), _block(rng)
        target = step(step(state, a), b)
        found = {(a, b)}
        while len(found) < per_stage:
            a = _block(rng)
            b = solve(step(state, a), target)
            if _printable(b):
                found.add((a, b))
        options.append([x.to_bytes(8, "little") + y.to_bytes(8, "little") for x, y in sorted(found)])
        state = target
    out = []
    for parts in itertools.islice(itertools.product(*options), count):
        out.append(b"".join(parts).decode("ascii"))
    return out


def random_like(texts, seed=0):
    """Random texts of the same sizes and alphabet."""
    rng = random.Random(f"random:{seed}:{len(texts)}")
    return [rng.randbytes(len(t)).translate(_TO_ALPHABET).decode("ascii") for t in texts]


def check_colliding(hash_name, texts):
    """True when every text has the same hash (the generator's own check)."""
    full = HASHES[hash_name]["full"]
    return len({full(t.encode()) for t in texts}) == 1 and len(set(texts)) == len(texts)
