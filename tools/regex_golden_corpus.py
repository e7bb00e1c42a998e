#!/usr/bin/env python3
"""Writes the pattern corpus of the regex golden test: the string literals of the regex tests,
extra patterns given on standard input (one escaped pattern a line, e.g. the catalogue's) and
patterns drawn from a small grammar of the dialect, well-formed and not. Deterministic."""
import random
import re
import sys
import warnings
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent


def escape(data: bytes) -> str:
    out = []
    for b in data:
        if b == 0x5C:
            out.append("\\\\")
        elif 0x20 <= b < 0x7F:
            out.append(chr(b))
        else:
            out.append("\\x%02X" % b)
    return "".join(out)


def unescape(text: str) -> bytes:
    out = bytearray()
    i = 0
    while i < len(text):
        if text[i] == "\\":
            if text[i + 1] == "\\":
                out.append(0x5C)
                i += 2
            else:
                out.append(int(text[i + 2:i + 4], 16))
                i += 4
        else:
            out.append(ord(text[i]))
            i += 1
    return bytes(out)


def test_literals():
    found = []
    for name in ("regex_test.cpp", "regex_prefilter_test.cpp"):
        src = (ROOT / "tests" / "platform" / name).read_text(encoding="utf-8")
        for m in re.finditer(r'R"\((.*?)\)"', src, re.S):
            found.append(m.group(1).encode())
        for m in re.finditer(r'(?<![R\w])"((?:[^"\\\n]|\\.)*)"', src):
            try:
                found.append(m.group(1).encode().decode("unicode_escape").encode("latin-1", "backslashreplace"))
            except (UnicodeDecodeError, UnicodeEncodeError):
                found.append(m.group(1).encode())
    return found


LITERALS = ["a", "b", "k", "K", "z", "_", "0", "7", "-", " ", "@", ".", "é", "ß", "\u212a", "\u0660", "\u00a0",
            "x", "=", ":", "/", "'", '"', "#", "é" * 2]
ESCAPES = [r"\w", r"\W", r"\d", r"\D", r"\s", r"\S", r"\v", r"\n", r"\t", r"\r", r"\f", r"\e", r"\a", r"\.",
           r"\-", r"\\", r"\/", r"\x41", r"\x{212A}", r"\x{E9}", r"\x7", r"\xZ", r"\o{101}", r"\N{U+41}", r"\cA",
           r"\pL", r"\p{L}", r"\p{Lu}", r"\p{Ll}", r"\p{Nd}", r"\p{N}", r"\p{Pc}", r"\p{M}", r"\p{Mn}", r"\p{Greek}",
           r"\P{L}", r"\P{Nd}", r"\pé", r"\p{L", r"\Qa.b\E", r"\Q[x\E", r"\Q-", r"\é", r"\ ", r"\q", r"\1", r"\g1",
           r"\k<n>", r"\A", r"\z", r"\Z", r"\G", r"\E", r"\K"]
CLASS_ITEMS = ["a", "z", "A-Z", "a-z", "0-9", "a-f", "z-a", "_", "-", "^", "]", "[", ".", "é", "é-ü", "\\w", "\\W",
               "\\d", "\\D", "\\s", "\\S", "\\v", "\\b", "\\n", "\\-", "\\]", "\\\\", "\\x41", "\\x{212A}", "\\pL",
               "\\p{L}", "\\p{Lu}", "\\P{Nd}", "\\p{Greek}", "\\Q.]\\E", "[:alpha:]", "[:^digit:]", "[:word:]",
               "[:space:]", "[:punct:]", "[:xdigit:]", "[:bogus:]", "[:alnum:]", "[:upper:]", "[:lower:]",
               "[:cntrl:]", "[:print:]", "[:graph:]", "[:blank:]", "[:ascii:]", "[:", "0-\\d", "a-\\x{7A}", "@",
               " ", "'"]
QUANTS = ["", "", "", "", "?", "*", "+", "{2}", "{0}", "{0,1}", "{1,3}", "{2,}", "{0,}", "*?", "+?", "??", "{1,2}?",
          "*+", "++", "{3,1}", "{,2}", "{", "{x}"]
GROUP_OPENS = ["(", "(?:", "(?<n>", "(?P<n>", "(?<_x1>", "(?i:", "(?i)", "(?-i:", "(?s:", "(?m)", "(?im:", "(?x:",
               "(?>", "(?=", "(?!", "(?<=", "(?<!", "(?P=n)", "(?#", "(?<", "(?"]
TAILS = ["", "", "", "(", ")", "[", "\\", "{", "|", "[a", "(?", "\\p{"]


def gen_class(r):
    out = "[" + ("^" if r.random() < 0.3 else "")
    for _ in range(r.randint(0 if r.random() < 0.1 else 1, 4)):
        out += r.choice(CLASS_ITEMS)
    return out + ("]" if r.random() < 0.95 else "")


def gen_atom(r, depth):
    k = r.random()
    if k < 0.3:
        return r.choice(LITERALS)
    if k < 0.5:
        return r.choice(ESCAPES)
    if k < 0.65:
        return gen_class(r)
    if k < 0.72:
        return r.choice([r"\b", r"\B", "^", "$"])
    if k < 0.75:
        return r.choice([".", "|"])
    if depth < 3:
        opener = r.choice(GROUP_OPENS)
        if opener.endswith(")"):
            return opener
        return opener + gen_alt(r, depth + 1) + (")" if r.random() < 0.93 else "")
    return r.choice(LITERALS)


def gen_seq(r, depth):
    return "".join(gen_atom(r, depth) + r.choice(QUANTS) for _ in range(r.randint(0, 5)))


def gen_alt(r, depth):
    return "|".join(gen_seq(r, depth) for _ in range(1 if r.random() < 0.7 else r.randint(2, 3)))


def boundary_shapes(r):
    # Shapes the boundary rewrite treats specially: a \b or \B at the edges, around classes.
    edge = [r"\b", r"\B"]
    head = [r"\w+", r"[A-Za-z_]+", r"[a-z0-9-]{2,8}", r"[^\s]+", "[@a-z]+", r"\d{3}", "[-.a]", "(?:ab|cd)", r"\s?",
            "x", "-", "é", r"[a-z]*?", r"[\w.]+", "(?i)", "[[:alpha:]@]{1,4}"]
    mid = ["", "a", "@", r"\.", r"\d+", "-", r"[a-z]", "(?:x|y)", "é"]
    return (r.choice(["", "(?i)", "(?m)^"]) + r.choice(edge + [""]) + r.choice(head) + r.choice(edge + [""]) +
            r.choice(mid) + r.choice(edge + [""]) + r.choice(head) + r.choice(edge + [""]))


def main():
    warnings.simplefilter("ignore", DeprecationWarning)
    r = random.Random(20261216)
    corpus = []
    seen = set()

    def add(p: bytes):
        if p not in seen:
            seen.add(p)
            corpus.append(p)

    for line in sys.stdin.read().splitlines():
        if line:
            add(unescape(line))
    for p in test_literals():
        add(p)
    for _ in range(2500):
        add((gen_alt(r, 0) + r.choice(TAILS)).encode())
    for _ in range(1200):
        add(boundary_shapes(r).encode())
    for _ in range(300):
        # Arbitrary bytes of the dialect's alphabet, to reach malformed corners.
        add("".join(r.choice("\\[]()|?*+{},-^$.:<>=!PpQEbBwWdsSxaz09_é") for _ in range(r.randint(1, 10))).encode())
    out = ROOT / "tests" / "data" / "regex-golden" / "patterns.txt"
    out.write_text("".join(escape(p) + "\n" for p in corpus), encoding="ascii")
    print(len(corpus), "patterns")


if __name__ == "__main__":
    main()
