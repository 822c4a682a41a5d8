#!/usr/bin/env python3
"""Writes the math layout tests' fixture font: a face of rectangles with
round MATH constants (1000 units per em), so that expected positions can be
worked out by hand.

Glyphs (outline boxes as x_min, y_min, x_max, y_max):
  x        500 wide, box 0 0 500 500 (also the italic x, U+1D465); italics correction 50, top accent at
           300, top-right kerns 10 / 20 / 30 split at heights 100 and 300
  (        300 wide, box 0 -300 300 700; vertical variants of 1000, 1500
           and 2000, and an assembly of bottom 600, extender 500, top 600
           overlapping by 100 (minimum 50)
  |        200 wide, box 0 0 200 1000; only an assembly, whose parts
           overlap by 20: less than the minimum
  U+2211   800 wide, box 0 -200 800 800; variants of 1000 and 1400
  U+2195   400 wide, box 0 0 400 1000; a vertical and a horizontal variant
  U+0302   accent, 400 wide, box 0 600 400 700
"""
import struct
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib.tables.DefaultTable import DefaultTable

GLYPHS = [
    # name, advance, box or None, code point
    (".notdef", 500, (0, 0, 500, 700), None),
    ("space", 250, None, 0x20),
    ("x", 500, (0, 0, 500, 500), ord("x")),
    ("parenleft", 300, (0, -300, 300, 700), ord("(")),
    ("parenleft.v1", 300, (0, -500, 300, 1000), None),
    ("parenleft.v2", 300, (0, -750, 300, 1250), None),
    ("parenleft.bot", 300, (0, 0, 300, 600), None),
    ("parenleft.ext", 300, (0, 0, 300, 500), None),
    ("parenleft.top", 300, (0, 0, 300, 600), None),
    ("bar", 200, (0, 0, 200, 1000), ord("|")),
    ("bar.bot", 200, (0, 0, 200, 600), None),
    ("bar.ext", 200, (0, 0, 200, 500), None),
    ("summation", 800, (0, -200, 800, 800), 0x2211),
    ("summation.display", 1000, (0, -400, 1000, 1000), None),
    ("arrowupdown", 400, (0, 0, 400, 1000), 0x2195),
    ("arrowupdown.big", 600, (0, 0, 600, 1500), None),
    ("circumflex", 400, (0, 600, 400, 700), 0x302),
]
ID = {name: i for i, (name, _, _, _) in enumerate(GLYPHS)}


class T:
    """A subtable: 16-bit fields and offsets to other subtables, which are
    relative to the start of the subtable holding them."""

    def __init__(self, *items):
        self.items = list(items)

    def size(self):
        return 2 * len(self.items)


def pack(root):
    order, i = [root], 0
    while i < len(order):
        for item in order[i].items:
            if isinstance(item, T) and all(item is not t for t in order):
                order.append(item)
        i += 1
    pos, at = {}, 0
    for t in order:
        pos[id(t)] = at
        at += t.size()
    out = b""
    for t in order:
        for item in t.items:
            if isinstance(item, T):
                out += struct.pack(">H", pos[id(item)] - pos[id(t)])
            elif item is None:
                out += struct.pack(">H", 0)
            else:
                out += struct.pack(">h" if item < 0 else ">H", item)
    return out


def coverage(*names):
    ids = sorted(ID[n] for n in names)
    return T(1, len(ids), *ids)


def value_records(values):
    items = []
    for v in values:
        items += [v, None]
    return items


def constants():
    # Byte offset of each value in the constants subtable; the records at 8
    # and later are (value, device offset).
    values = {
        12: 250, 16: 450, 20: 650, 24: 200, 28: 400, 32: 50, 36: 350, 40: 300, 44: 100, 48: 250,
        52: 150, 56: 400, 60: 50, 64: 100, 68: 300, 72: 100, 76: 600, 80: 450, 84: 700, 88: 350,
        92: 700, 96: 150, 100: 350, 120: 400, 124: 700, 128: 350, 132: 700, 136: 50, 140: 150,
        144: 50, 148: 50, 152: 150, 156: 350, 160: 100, 164: 150, 168: 50, 172: 50, 176: 150,
        180: 50, 184: 50, 188: 50, 192: 150, 196: 50, 200: 50, 204: 250, 208: -500,
    }
    items = [70, 50, 1500, 1300]
    for at in range(8, 212, 4):
        items += [values.get(at, 0), None]
    items.append(60)
    return T(*items)


def math_table():
    italics = T(coverage("x"), 1, *value_records([50]))
    accents = T(coverage("x"), 1, *value_records([300]))
    extended = coverage("parenleft.v2")
    kern = T(2, *value_records([100, 300]), *value_records([10, 20, 30]))
    kerns = T(coverage("x"), 1, kern, None, None, None)
    glyph_info = T(italics, accents, extended, kerns)

    def construction(variants, assembly=None):
        items = [assembly, len(variants)]
        for name, advance in variants:
            items += [ID[name], advance]
        return T(*items)

    def assembly(parts, italics=0):
        items = [italics, None, len(parts)]
        for name, start, end, full, extender in parts:
            items += [ID[name], start, end, full, 1 if extender else 0]
        return T(*items)

    paren = construction(
        [("parenleft", 1000), ("parenleft.v1", 1500), ("parenleft.v2", 2000)],
        assembly([("parenleft.bot", 0, 100, 600, False), ("parenleft.ext", 100, 100, 500, True),
                  ("parenleft.top", 100, 0, 600, False)], italics=30))
    bar = construction([], assembly([("bar.bot", 0, 20, 600, False), ("bar.ext", 20, 20, 500, True),
                                     ("bar.bot", 20, 0, 600, False)]))
    summation = construction([("summation", 1000), ("summation.display", 1400)])
    updown_v = construction([("arrowupdown", 1000), ("arrowupdown.big", 1500)])
    updown_h = construction([("arrowupdown", 400), ("arrowupdown.big", 600)])
    # The vertical constructions in the order of their coverage.
    vertical = {"parenleft": paren, "bar": bar, "summation": summation, "arrowupdown": updown_v}
    in_order = [vertical[n] for n in sorted(vertical, key=lambda n: ID[n])]
    variants = T(50, coverage(*vertical), coverage("arrowupdown"), len(vertical), 1, *in_order, updown_h)
    return pack(T(1, 0, constants(), glyph_info, variants))


def build(path):
    fb = FontBuilder(1000, isTTF=True)
    names = [g[0] for g in GLYPHS]
    fb.setupGlyphOrder(names)
    cmap = {cp: name for name, _, _, cp in GLYPHS if cp is not None}
    # Equations set a lone letter in the italic alphabet.
    cmap[0x1D465] = "x"
    fb.setupCharacterMap(cmap)
    glyphs = {}
    for name, _, box, _ in GLYPHS:
        pen = TTGlyphPen(None)
        if box:
            x0, y0, x1, y1 = box
            pen.moveTo((x0, y0))
            pen.lineTo((x0, y1))
            pen.lineTo((x1, y1))
            pen.lineTo((x1, y0))
            pen.closePath()
        glyphs[name] = pen.glyph()
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics({name: (adv, box[0] if box else 0) for name, adv, box, _ in GLYPHS})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Round Math", "styleName": "Regular", "psName": "RoundMath-Regular"})
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200, sxHeight=500,
                sCapHeight=700)
    fb.setupPost()
    math = DefaultTable("MATH")
    math.data = math_table()
    fb.font["MATH"] = math
    fb.save(path)


if __name__ == "__main__":
    build(sys.argv[1])
