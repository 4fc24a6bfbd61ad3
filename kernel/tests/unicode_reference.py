"""Reference values of the kernel's Unicode properties, from the interpreter.

    python3.12 unicode_reference.py UCD_DIR

Prints, for test_unicode.cpp:
    version <unicodedata.unidata_version>
    printable|grapheme_extend|white_space <first>-<last> ...   (hex, inclusive)
    fail <reason>                                             (one per broken check)

unicodedata has no lookup for Grapheme_Extend or White_Space, so they are
rebuilt here: Grapheme_Extend as Mn + Me + Other_Grapheme_Extend (and checked
to be exactly what DerivedCoreProperties.txt lists), White_Space from
PropList.txt (str.isspace is a different set, checked separately).
"""

import os
import sys
import unicodedata

UCD = sys.argv[1]
ALL = range(0x110000)
NOT_PRINTABLE = {"Cc", "Cf", "Zl", "Zp", "Zs", "Cs", "Co", "Cn"}
fails = []


def listed(filename, prop):
    cps = set()
    with open(os.path.join(UCD, filename), encoding="utf-8") as f:
        for line in f:
            data = line.split("#", 1)[0]
            if ";" not in data:
                continue
            span, name = (s.strip() for s in data.split(";")[:2])
            if name == prop:
                lo, _, hi = span.partition("..")
                cps.update(range(int(lo, 16), int(hi or lo, 16) + 1))
    if not cps:
        fails.append(f"{filename} lists no {prop}")
    return cps


def derivation(filename, prop):
    """The 'Generated from:' line of a derived property's section."""
    with open(os.path.join(UCD, filename), encoding="utf-8") as f:
        lines = f.read().splitlines()
    for i, line in enumerate(lines):
        if line.strip() == f"# Derived Property: {prop}":
            for follow in lines[i + 1:i + 4]:
                if "Generated from:" in follow:
                    return follow.split("Generated from:", 1)[1].strip()
    return None


def ranges(flags):
    out, start = [], None
    for cp in range(len(flags) + 1):
        on = cp < len(flags) and flags[cp]
        if on and start is None:
            start = cp
        elif not on and start is not None:
            out.append(f"{start:x}-{cp - 1:x}")
            start = None
    return " ".join(out)


cats = [unicodedata.category(chr(cp)) for cp in ALL]
printable = [cp == 0x20 or c not in NOT_PRINTABLE for cp, c in enumerate(cats)]

other_extend = listed("PropList.txt", "Other_Grapheme_Extend")
grapheme_extend = [c in ("Mn", "Me") or cp in other_extend for cp, c in enumerate(cats)]
rule = derivation("DerivedCoreProperties.txt", "Grapheme_Extend")
if rule is None or sorted(p.strip() for p in rule.split("+")) != ["Me", "Mn", "Other_Grapheme_Extend"]:
    fails.append(f"Grapheme_Extend is derived as {rule!r}, not Me + Mn + Other_Grapheme_Extend")
derived = listed("DerivedCoreProperties.txt", "Grapheme_Extend")
if derived != {cp for cp in ALL if grapheme_extend[cp]}:
    fails.append("Mn + Me + Other_Grapheme_Extend differs from the listed Grapheme_Extend")

white = listed("PropList.txt", "White_Space")
white_space = [cp in white for cp in ALL]

# str.isspace: general category Zs, or bidirectional class WS, B or S.
space = set()
for cp in ALL:
    ch = chr(cp)
    rule_says = cats[cp] == "Zs" or unicodedata.bidirectional(ch) in ("WS", "B", "S")
    if ch.isspace() != rule_says:
        fails.append(f"str.isspace of U+{cp:04X} breaks its documented rule")
    if ch.isspace():
        space.add(cp)
# It takes in the information separators U+001C..U+001F (bidi B and S), which
# are not White_Space; everything White_Space is a str.isspace character.
if space - white != set(range(0x1C, 0x20)) or white - space:
    fails.append(f"str.isspace vs White_Space: extra {sorted(space - white)}, missing {sorted(white - space)}")

print("version", unicodedata.unidata_version)
print("printable", ranges(printable))
print("grapheme_extend", ranges(grapheme_extend))
print("white_space", ranges(white_space))
for reason in fails:
    print("fail", reason)
