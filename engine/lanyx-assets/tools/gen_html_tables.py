#!/usr/bin/env python3
"""Writes src/html_tables.inc from data/html_vocabulary.txt: the element,
attribute, keyword and type tables of the HTML vocabulary as constant arrays.

Run from anywhere after editing the data file:
    python3 tools/gen_html_tables.py
With --check it writes nothing and fails when the committed output is stale.
"""
import pathlib
import re
import sys

HERE = pathlib.Path(__file__).resolve().parent.parent
DATA = HERE / "data" / "html_vocabulary.txt"
OUT = HERE / "src" / "html_tables.inc"

SIMPLE = {
    "presence": "Presence", "none": "None", "none-empty": "NoneEmpty", "none-undefined": "NoneUndefined",
    "auto": "Auto", "true-false": "TrueFalseBool", "yes-no": "YesNoBool", "on-off": "OnOffBool",
    "horizontal-dir": "HorizontalDir", "string": "Str", "char": "Char", "int": "Int", "uint": "UInt",
    "posint": "PosInt", "float": "Float", "posfloat": "PosFloat", "datetime": "Datetime",
    "duration": "Duration", "color": "Color", "icon-size": "IconSize", "image-candidate": "ImageCandidate",
    "source-size": "SourceSize",
}
GLOBAL_COUNT = 76


def fail(msg):
    sys.exit(f"gen_html_tables: {msg}")


def split_top(text):
    """Splits a type list at the commas outside parentheses."""
    parts, depth, cur = [], 0, ""
    for ch in text:
        if ch == "(":
            depth += 1
        elif ch == ")":
            depth -= 1
        if ch == "," and depth == 0:
            parts.append(cur.strip())
            cur = ""
        else:
            cur += ch
    parts.append(cur.strip())
    return parts


class Tables:
    def __init__(self):
        self.groups = {}  # name -> list of (word, docs)
        self.group_order = []
        self.globals = []  # (name, type, docs)
        self.attrs = []  # (name, elems or None, type, docs)
        self.elems = []  # (name, [attr], docs)
        self.pool = []  # constructed types stored for unions and lists
        self.pool_index = {}

    def group(self, name):
        if name not in self.groups:
            self.groups[name] = []
            self.group_order.append(name)
        return self.groups[name]

    def parse(self, text):
        for lineno, raw in enumerate(text.splitlines(), 1):
            line = raw.strip()
            if not line or line.startswith("#"):
                continue
            head, _, rest = line.partition(" ")
            fields = [f.strip() for f in rest.split("|")]
            if head == "keywords":
                self.group(fields[0]).extend((w, "") for w in fields[1].split())
            elif head == "kw":
                self.group(fields[0]).append((fields[1], fields[2]))
            elif head == "global":
                self.globals.append((fields[0], fields[1], fields[2]))
            elif head == "attr":
                m = re.fullmatch(r"(\S+)(?:\s*\[([^\]]*)\])?", fields[0])
                if not m:
                    fail(f"line {lineno}: bad attribute head")
                elems = m.group(2).split() if m.group(2) else None
                self.attrs.append((m.group(1), elems, fields[1], fields[2]))
            elif head == "elem":
                self.elems.append((fields[0], fields[1].split(), fields[2]))
            else:
                fail(f"line {lineno}: unknown line kind {head!r}")

    def build(self):
        # Keywords: each group one contiguous range, in definition order.
        self.keywords, self.ranges = [], {}
        for name in self.group_order:
            start = len(self.keywords)
            self.keywords.extend(self.groups[name])
            self.ranges[name] = (start, len(self.keywords))
        if len(self.globals) != GLOBAL_COUNT:
            fail(f"{len(self.globals)} global attributes, expected {GLOBAL_COUNT}")
        globals_sorted = sorted(self.globals, key=lambda g: g[0].encode())
        if [g[0] for g in globals_sorted] != [g[0] for g in self.globals]:
            fail("global attributes are not sorted by name")
        own = sorted(self.attrs, key=lambda a: a[0].encode())
        self.entries = [(n, self.ty(t), d) for n, t, d in self.globals] + [(n, self.ty(t), d) for n, _, t, d in own]
        if len(self.entries) > 256:
            fail("more attribute entries than an 8-bit index reaches")
        global_names = {g[0] for g in self.globals}
        names = [e[0] for e in self.elems]
        if names != sorted(names, key=str.encode):
            fail("elements are not sorted by name")
        self.elem_rows = []
        used = set()
        for ename, attrs, docs in self.elems:
            idx = []
            for a in attrs:
                if a in global_names:
                    fail(f"{ename}: {a} is a global attribute")
                hits = [GLOBAL_COUNT + i for i, (n, el, _, _) in enumerate(own) if n == a and (el is None or ename in el)]
                if len(hits) != 1:
                    fail(f"{ename}: attribute {a} matches {len(hits)} entries")
                idx.append(hits[0])
                used.add(hits[0])
            idx.sort(key=lambda i: self.entries[i][0].encode())
            self.elem_rows.append((ename, docs, idx))
        for i, (n, el, _, _) in enumerate(own):
            if GLOBAL_COUNT + i not in used:
                fail(f"attribute entry {n} {el} is used by no element")
            for e in el or []:
                if e not in names:
                    fail(f"attribute {n} names unknown element {e}")

    def ty(self, text):
        """The C++ initializer of a type, its constructed parts pooled."""
        text = text.strip()
        if text in SIMPLE:
            return f"T{{Kind::{SIMPLE[text]}}}"
        if text.startswith("kw:"):
            name = text[3:]
            if name not in self.ranges:
                fail(f"unknown keyword group {name}")
            a, b = self.ranges[name]
            return f"T{{Kind::Strings, 0, false, {a}, {b}}}"
        m = re.fullmatch(r"(union|list)\((.*)\)", text)
        if not m:
            fail(f"bad type {text!r}")
        args = split_top(m.group(2))
        if m.group(1) == "union":
            members = [self.ty(a) for a in args]
            start = self.pooled(members)
            return f"T{{Kind::Union, 0, false, {start}, {len(members)}}}"
        item = self.ty(args[0])
        sep = {"space": "' '", "comma": "','"}[args[1]]
        shorthand = len(args) > 2 and args[2] == "shorthand"
        start = self.pooled([item])
        return f"T{{Kind::List, {sep}, {str(shorthand).lower()}, {start}, 1}}"

    def pooled(self, items):
        key = tuple(items)
        if key not in self.pool_index:
            self.pool_index[key] = len(self.pool)
            self.pool.extend(items)
        return self.pool_index[key]

    def render(self):
        q = lambda s: '"' + s.replace("\\", "\\\\").replace('"', '\\"') + '"'
        out = ["// Generated by tools/gen_html_tables.py from data/html_vocabulary.txt; do not edit.", ""]
        out.append(f"constexpr Keyword kKeywords[] = {{")
        out += [f"    {{{q(w)}, {q(d)}}}," for w, d in self.keywords]
        out.append("};")
        out.append("constexpr T kTypePool[] = {")
        out += [f"    {t}," for t in self.pool]
        out.append("};")
        out.append("constexpr AttrInfo kAttrs[] = {")
        out += [f"    {{{t}, {q(n)}, {q(d)}}}," for n, t, d in self.entries]
        out.append("};")
        flat, spans = [], []
        for _, _, idx in self.elem_rows:
            spans.append((len(flat), len(idx)))
            flat.extend(idx)
        out.append("constexpr uint8_t kOwnAttrs[] = {")
        for k in range(0, len(flat), 16):
            out.append("    " + ", ".join(str(i) for i in flat[k:k + 16]) + ",")
        out.append("};")
        out.append("constexpr ElemInfo kElems[] = {")
        for (name, docs, _), (start, n) in zip(self.elem_rows, spans):
            out.append(f"    {{{q(name)}, {q(docs)}, {{kOwnAttrs + {start}, {n}}}}},")
        out.append("};")
        return "\n".join(out) + "\n"


def main():
    t = Tables()
    t.parse(DATA.read_text(encoding="utf-8"))
    t.build()
    text = t.render()
    if "--check" in sys.argv[1:]:
        if OUT.read_text(encoding="utf-8") != text:
            fail(f"{OUT.name} is stale: run tools/gen_html_tables.py")
        return
    OUT.write_text(text, encoding="utf-8")


if __name__ == "__main__":
    main()
