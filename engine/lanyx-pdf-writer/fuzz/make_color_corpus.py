#!/usr/bin/env python3
"""Writes the seeds of the colour-glyph fuzz corpus: the writer tests'
colour font, and fonts whose paint graphs refer to themselves, nest past the
depth limit, or whose COLR table is cut short; and Debian's bitmap emoji font
(fonts-noto-color-emoji) cut down to two glyphs, whole and with its CBLC
index overwritten.

Usage: make_color_corpus.py OUT_DIR
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "fonts"))
import make_test_fonts  # noqa: E402

from fontTools import subset
from fontTools.fontBuilder import FontBuilder
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables import otTables as ot


def graph_font(path, colour):
    order = [".notdef", "a", "b"]
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({0x61: "a", 0x62: "b"})
    fb.setupGlyf({n: make_test_fonts.box(0, 0, 500, 500) for n in order})
    fb.setupHorizontalMetrics({n: (500, 0) for n in order})
    fb.setupHorizontalHeader(ascent=1000, descent=-200)
    fb.setupCPAL([[(1, 0, 0, 1)]])
    fb.setupCOLR(colour, version=1)
    make_test_fonts.names(fb, "Lanyx Fuzz Seed")
    fb.save(path)


def overwrite_half(seed, tag, path):
    data = TTFont(seed).reader[tag]
    with open(seed, "rb") as f:
        blob = bytearray(f.read())
    offset = blob.find(data)
    half = len(data) // 2
    blob[offset + half: offset + len(data)] = b"\xff" * (len(data) - half)
    with open(path, "wb") as f:
        f.write(blob)


def main(out):
    os.makedirs(out, exist_ok=True)
    make_test_fonts.colour_font(os.path.join(out, "layers-and-gradients"))
    # a and b draw each other: only the depth limit ends it.
    cycle = {"Format": ot.PaintFormat.PaintColrGlyph, "Glyph": "b"}
    back = {"Format": ot.PaintFormat.PaintColrGlyph, "Glyph": "a"}
    graph_font(os.path.join(out, "glyphs-drawing-each-other"), {"a": cycle, "b": back})
    # Translations nested 100 deep around a solid fill.
    paint = {"Format": ot.PaintFormat.PaintGlyph, "Glyph": "a",
             "Paint": {"Format": ot.PaintFormat.PaintSolid, "PaletteIndex": 0, "Alpha": 1.0}}
    for _ in range(100):
        paint = {"Format": ot.PaintFormat.PaintTranslate, "dx": 1, "dy": 1, "Paint": paint}
    graph_font(os.path.join(out, "deep-nesting"), {"a": paint})
    # The first font with the second half of its COLR table overwritten.
    overwrite_half(os.path.join(out, "layers-and-gradients"), "COLR", os.path.join(out, "colr-half-overwritten"))
    # PNG pictures in CBDT, indexed by CBLC: a grinning face and a space.
    bitmaps = os.path.join(out, "bitmap-pictures")
    options = subset.Options()
    font = TTFont("/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf")
    sub = subset.Subsetter(options)
    sub.populate(unicodes=[0x20, 0x1F600])
    sub.subset(font)
    font.save(bitmaps)
    overwrite_half(bitmaps, "CBLC", os.path.join(out, "bitmap-index-overwritten"))


if __name__ == "__main__":
    main(sys.argv[1])
