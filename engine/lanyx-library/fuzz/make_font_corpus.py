#!/usr/bin/env python3
"""Writes the seed inputs of the font fuzz target: small faces built table by
table, each with one kind of damage a hostile font file may carry."""
import os
import struct
import sys

out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "font_corpus")


def sfnt(tables, version=0x00010000):
    tags = sorted(tables)
    head = struct.pack(">IHHHH", version, len(tags), 0, 0, 0)
    offset = 12 + 16 * len(tags)
    body = b""
    records = b""
    for t in tags:
        data = tables[t]
        records += t.encode("latin-1") + struct.pack(">III", 0, offset + len(body), len(data))
        body += data + b"\0" * (-len(data) % 4)
    return head + records + body


def base(upem=1000):
    return {
        "head": struct.pack(">IIIIHH", 0x10000, 0, 0, 0x5F0F3CF5, 0, upem) + b"\0" * 34,
        "hhea": struct.pack(">Ihh", 0x10000, 800, -200) + b"\0" * 28,
        "maxp": struct.pack(">IH", 0x5000, 4),
    }


def name(recs):
    storage = b""
    t = struct.pack(">HHH", 0, len(recs), 6 + 12 * len(recs))
    for p, e, i, raw in recs:
        t += struct.pack(">HHHHHH", p, e, 0, i, len(raw), len(storage))
        storage += raw
    return t + storage


def utf16(s):
    return s.encode("utf-16-be")


def cmap(subtables):
    t = struct.pack(">HH", 0, len(subtables))
    offset = 4 + 8 * len(subtables)
    body = b""
    for p, e, data in subtables:
        t += struct.pack(">HHI", p, e, offset + len(body))
        body += data
    return t + body


def cases():
    good = base()
    good["name"] = name([(3, 1, 1, utf16("Seed")), (1, 0, 4, b"Seed Caf\x8e"), (3, 1, 6, utf16("Seed-Regular"))])
    fmt4 = struct.pack(">HHHHHHH", 4, 32, 0, 4, 0, 0, 0) + struct.pack(">HHHHHHHHHH", 0x7A, 0xFFFF, 0, 0x41, 0xFFFF, 0xFFC0, 1, 0, 0, 0)
    good["cmap"] = cmap([(3, 1, fmt4)])
    yield "plain-face", sfnt(good)

    yield "empty", b""
    yield "collection-huge-count", b"ttcf" + struct.pack(">III", 0x10000, 0xFFFFFFFF, 12)
    yield "collection-bad-offset", b"ttcf" + struct.pack(">IIII", 0x10000, 2, 0x7FFFFFF0, 16)

    short_head = base()
    short_head["head"] = short_head["head"][:20]
    short_head["name"] = name([(3, 1, 1, utf16("X"))])
    yield "short-head", sfnt(short_head)

    bad_name = base()
    bad_name["name"] = struct.pack(">HHH", 0, 0xFFFF, 0xFFF0) + struct.pack(">HHHHHH", 3, 1, 0, 1, 0xFFFF, 0xFFFF)
    yield "name-out-of-range", sfnt(bad_name)

    # Segments that overlap and repeat, and a group that spans every code point.
    hostile = base()
    hostile["name"] = name([(0, 3, 1, utf16("Hostile")), (3, 1, 1, b"\xd8\x00")])
    segs = 200
    fmt4 = struct.pack(">HHHHHHH", 4, 0, 0, segs * 2, 0, 0, 0)
    fmt4 += struct.pack(">" + "H" * segs, *([0xFFFE] * segs)) + b"\0\0"
    fmt4 += struct.pack(">" + "H" * segs, *([0] * segs))
    fmt4 += struct.pack(">" + "H" * segs, *([1] * segs))
    fmt4 += struct.pack(">" + "H" * segs, *([0xFFFE] * segs))
    groups = 50
    fmt12 = struct.pack(">HHIII", 12, 0, 16 + 12 * groups, 0, groups)
    fmt12 += struct.pack(">III", 0, 0xFFFFFFFF, 1) * groups
    hostile["cmap"] = cmap([(0, 3, fmt4), (3, 10, fmt12), (3, 10, fmt12[:40]), (0, 4, b"\0\x0e")])
    yield "cmap-hostile", sfnt(hostile)

    axes = base()
    axes["name"] = name([(3, 1, 1, utf16("Axes"))])
    axes["fvar"] = struct.pack(">HHHHHHHH", 1, 0, 16, 0, 1000, 20, 0, 0) + b"wght" + struct.pack(">iii", 900 << 16, 100 << 16, 100 << 16)
    axes["OS/2"] = struct.pack(">HhHH", 5, 0, 0xFFFF, 0xFFFF) + b"\0" * 70
    axes["post"] = b"\0" * 12 + struct.pack(">I", 1)
    yield "fvar-and-short-tables", sfnt(axes)

    # Tables read for instances: a MATH table whose constants lie past its
    # end, vertical metrics that promise more than they hold, metric
    # variations that are garbage, a space mapped past the last glyph, and
    # an OS/2 table of version 2 too short for its heights.
    inst = base()
    inst["name"] = name([(3, 1, 1, utf16("Inst")), (3, 1, 6, utf16("CambriaMath"))])
    inst["MATH"] = struct.pack(">IHHH", 0x10000, 0xFFF0, 0, 0)
    inst["vhea"] = struct.pack(">I", 0x11000) + b"\0" * 30 + struct.pack(">H", 0xFFFF)
    inst["vmtx"] = b"\x01"
    inst["MVAR"] = struct.pack(">HHHHHH", 1, 0, 0, 8, 3, 12) + b"hasc\xff\xff\xff\xff" * 3
    inst["OS/2"] = struct.pack(">HhHH", 2, 0, 400, 5) + b"\0" * 70
    inst["cmap"] = cmap([(0, 3, struct.pack(">HHHHHHHHHHH", 6, 0, 0, 0x20, 1, 0xFFFF, 0, 0, 0, 0, 0))])
    inst["fvar"] = struct.pack(">HHHHHHHH", 1, 0, 16, 0, 2, 20, 0, 0) + (
        b"wght" + struct.pack(">iii", 100 << 16, 400 << 16, 900 << 16) + b"\0" * 4
        + b"opsz" + struct.pack(">iii", -(1 << 30), 0, 1 << 30) + b"\0" * 4)
    yield "instance-tables", sfnt(inst)

    # A MATH table whose constants stop after AxisHeight.
    short_math = base()
    short_math["name"] = name([(3, 1, 1, utf16("ShortMath"))])
    short_math["MATH"] = struct.pack(">IHHH", 0x10000, 10, 0, 0) + struct.pack(">hhHHHHhH", 60, 40, 0, 0, 0, 0, 250, 0)
    yield "math-short-constants", sfnt(short_math)

    # Glyph info and variants: italics, accents, extended shapes and kerns
    # for glyph 1, constructions with an assembly for glyph 2; then damaged
    # copies (a coverage running past the end, construction offsets past
    # the end, kern arrays that do not fit), and an assembly of many
    # extenders that would build millions of glyphs.
    def math_table(assembly_parts):
        t = struct.pack(">HHHHH", 1, 0, 0, 10, 96)
        t += struct.pack(">HHHH", 8, 22, 40, 46)
        t += struct.pack(">HHhH", 8, 1, 50, 0) + struct.pack(">HHH", 1, 1, 1)
        t += struct.pack(">HHhH", 8, 1, 300, 0) + struct.pack(">HHHHH", 2, 1, 1, 1, 0)
        t += struct.pack(">HHH", 1, 1, 2)
        t += struct.pack(">HHHHHH", 12, 1, 18, 0, 0, 0) + struct.pack(">HHH", 1, 1, 1)
        t += struct.pack(">HhHhH", 2, 100, 0, 200, 0) + struct.pack(">hHhHhH", 10, 0, 20, 0, 30, 0)
        t += struct.pack(">HHHHHHH", 20, 14, 14, 1, 1, 20, 68) + struct.pack(">HHH", 1, 1, 2)
        t += struct.pack(">HHHHHH", 12, 2, 2, 1000, 3, 1500)
        t += struct.pack(">hHH", 7, 0, len(assembly_parts))
        for part in assembly_parts:
            t += struct.pack(">HHHHH", *part)
        return t

    three = [(4, 0, 30, 300, 0), (5, 40, 40, 400, 1), (6, 30, 0, 300, 0)]
    def with_math(label, table):
        face = base()
        face["name"] = name([(3, 1, 1, utf16(label))])
        face["MATH"] = table
        return sfnt(face)

    good = math_table(three)
    yield "math-glyph-info-and-variants", with_math("MathGlyphs", good)
    bad = bytearray(good)
    bad[28:30] = struct.pack(">H", 60000)
    bad[106:110] = struct.pack(">HH", 0xFFF0, 0xFFF0)
    bad[74:76] = struct.pack(">H", 5000)
    yield "math-damaged-glyph-data", with_math("MathDamaged", bytes(bad))
    yield "math-cut-assembly", with_math("MathCut", good[:148])
    yield "math-many-extenders", with_math("MathMany", math_table([(4, 0, 0, 1, 0)] + [(5, 0, 0, 1, 1)] * 2000))


os.makedirs(out, exist_ok=True)
for file, data in cases():
    with open(os.path.join(out, file), "wb") as f:
        f.write(data)
