#!/usr/bin/env python3
"""Builds the two small fonts the PDF writer tests draw with.

colour.ttf: colour glyphs whose paint covers solid layers with alpha, a
linear, a radial and a sweep gradient, a translated layer, a layer that
reuses another colour glyph, a layer in the text's colour, a composite
that blends, a plain outline glyph without colour, a red square composed
with a blue circle in each Porter-Duff mode and in plus, and radial and
sweep gradients whose colour lines reflect and repeat.
pictures.ttf: an sbix font without outlines whose glyph "smile" is a red
square in its 20 ppem strike and a blue one in its 160 ppem strike.
blank.ttf: a font with a character map and advances but neither outlines
nor pictures of its glyphs, which nothing can draw.
variable.ttf: one axis, wght 400..900, whose glyph "I" widens from 100 to
500 units (and its advance with it) at the heaviest instance.

Usage: make_test_fonts.py OUT_DIR
"""
import math
import os
import struct
import sys
import zlib

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib.tables import otTables as ot
from fontTools.ttLib.tables.TupleVariation import TupleVariation


def box(x0, y0, x1, y1):
    pen = TTGlyphPen(None)
    pen.moveTo((x0, y0))
    pen.lineTo((x0, y1))
    pen.lineTo((x1, y1))
    pen.lineTo((x1, y0))
    pen.closePath()
    return pen.glyph()


def polygon(points):
    pen = TTGlyphPen(None)
    pen.moveTo(points[0])
    for p in points[1:]:
        pen.lineTo(p)
    pen.closePath()
    return pen.glyph()


def circle(cx, cy, r, n=64):
    # Clockwise, as TrueType outlines run.
    return polygon([(round(cx + r * math.cos(-2 * math.pi * i / n)),
                     round(cy + r * math.sin(-2 * math.pi * i / n))) for i in range(n)])


# The composite modes drawn with a red square (0..600) as the source and a
# blue circle (centre 600, 600, radius 350) as the destination, from U+1F610 on.
COMPOSITES = ["src_in", "dest_in", "src_out", "dest_out", "src_atop", "dest_atop", "xor", "plus",
              "src_over"]


def empty():
    return TTGlyphPen(None).glyph()


def names(fb, family):
    fb.setupNameTable({"familyName": family, "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=1000, usWinDescent=200)
    fb.setupPost()


def colour_font(path):
    order = [".notdef", "space", "A", "full", "tl", "br", "q", "smile", "radial", "sweep", "reuse",
             "ink", "blend", "square", "circle", "reflect", "repeat"] + ["c_" + m for m in COMPOSITES]
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({0x20: "space", 0x41: "A", 0x1F600: "smile", 0x1F601: "radial",
                          0x1F602: "sweep", 0x1F603: "reuse", 0x1F604: "ink",
                          0x1F605: "blend", 0x1F61A: "reflect", 0x1F61B: "repeat",
                          **{0x1F610 + i: "c_" + m for i, m in enumerate(COMPOSITES)}})
    glyphs = {
        ".notdef": box(50, 0, 450, 700),
        "space": empty(),
        "A": box(100, 0, 500, 700),
        "full": box(0, 0, 1000, 1000),
        "tl": box(0, 500, 500, 1000),
        "br": box(500, 0, 1000, 500),
        "q": box(0, 0, 500, 500),
        "smile": box(0, 0, 1000, 1000),
        "radial": box(0, 0, 1000, 1000),
        "sweep": box(0, 0, 1000, 1000),
        "reuse": box(0, 0, 1000, 1000),
        "ink": box(0, 0, 1000, 1000),
        "blend": box(0, 0, 1000, 1000),
        "square": box(0, 0, 600, 600),
        "circle": circle(600, 600, 350),
        "reflect": box(0, 0, 1000, 1000),
        "repeat": box(0, 0, 1000, 1000),
    }
    for m in COMPOSITES:
        glyphs["c_" + m] = box(0, 0, 1000, 1000)
    fb.setupGlyf(glyphs)
    # The left side bearing is each outline's left edge, as renderers expect.
    fb.setupHorizontalMetrics({n: (1000 if n not in ("A", ".notdef", "space") else 600,
                                   getattr(glyphs[n], "xMin", 0)) for n in order})
    fb.setupHorizontalHeader(ascent=1000, descent=-200)
    # Palette 0: red, white, blue, yellow, green, black.
    fb.setupCPAL([[(1, 0, 0, 1), (1, 1, 1, 1), (0, 0, 1, 1), (1, 1, 0, 1), (0, 1, 0, 1),
                   (0, 0, 0, 1)]])
    solid = lambda i, a=1.0: {"Format": ot.PaintFormat.PaintSolid, "PaletteIndex": i, "Alpha": a}
    layer = lambda g, p: {"Format": ot.PaintFormat.PaintGlyph, "Glyph": g, "Paint": p}
    stops = lambda a, b: {"Extend": "pad", "ColorStop": [
        {"StopOffset": 0.0, "PaletteIndex": a, "Alpha": 1.0},
        {"StopOffset": 1.0, "PaletteIndex": b, "Alpha": 1.0}]}
    colour = {
        "smile": {"Format": ot.PaintFormat.PaintColrLayers, "Layers": [
            layer("full", solid(0)),
            # blue at the left edge to green at x = 500
            layer("tl", {"Format": ot.PaintFormat.PaintLinearGradient, "ColorLine": stops(2, 4),
                         "x0": 0, "y0": 0, "x1": 500, "y1": 0, "x2": 0, "y2": 500}),
            # half-transparent yellow over the red: orange
            layer("br", solid(3, 0.5)),
            # the lower-left square moved to the top right, in blue
            {"Format": ot.PaintFormat.PaintTranslate, "dx": 500, "dy": 500,
             "Paint": layer("q", solid(2))},
        ]},
        # white in the middle to black at radius 500 and beyond
        "radial": layer("full", {"Format": ot.PaintFormat.PaintRadialGradient,
                                 "ColorLine": stops(1, 5), "x0": 500, "y0": 500, "r0": 0,
                                 "x1": 500, "y1": 500, "r1": 500}),
        # red at 0 degrees turning to blue at 360, counter-clockwise
        "sweep": layer("full", {"Format": ot.PaintFormat.PaintSweepGradient,
                                "ColorLine": stops(0, 2), "centerX": 500, "centerY": 500,
                                "startAngle": 0, "endAngle": 360}),
        # the radial glyph, drawn through a reference, scaled to the lower half
        "reuse": {"Format": ot.PaintFormat.PaintScale, "scaleX": 1.0, "scaleY": 0.5,
                  "Paint": {"Format": ot.PaintFormat.PaintColrGlyph, "Glyph": "radial"}},
        # the text's own colour on the left half, red on the right
        "ink": {"Format": ot.PaintFormat.PaintColrLayers, "Layers": [
            layer("q", solid(0xFFFF)), layer("br", solid(0))]},
        # blue screened over red: magenta
        "blend": {"Format": ot.PaintFormat.PaintComposite, "CompositeMode": "screen",
                  "SourcePaint": layer("full", solid(2)), "BackdropPaint": layer("full", solid(0))},
    }
    for m in COMPOSITES:
        colour["c_" + m] = {"Format": ot.PaintFormat.PaintComposite, "CompositeMode": m,
                            "SourcePaint": layer("square", solid(0)),
                            "BackdropPaint": layer("circle", solid(2))}
    # red at the centre to blue at radius 200, reflected: red again at 400
    line = lambda extend: {"Extend": extend, "ColorStop": [
        {"StopOffset": 0.0, "PaletteIndex": 0, "Alpha": 1.0},
        {"StopOffset": 1.0, "PaletteIndex": 2, "Alpha": 1.0}]}
    colour["reflect"] = layer("full", {"Format": ot.PaintFormat.PaintRadialGradient,
                                       "ColorLine": line("reflect"), "x0": 500, "y0": 500, "r0": 0,
                                       "x1": 500, "y1": 500, "r1": 200})
    # red at 0 degrees to blue at 90, repeated: red again just past 90
    colour["repeat"] = layer("full", {"Format": ot.PaintFormat.PaintSweepGradient,
                                      "ColorLine": line("repeat"), "centerX": 500, "centerY": 500,
                                      "startAngle": 0, "endAngle": 90})
    fb.setupCOLR(colour, version=1)
    names(fb, "Lanyx Colour Test")
    fb.save(path)


def png(width, height, rgba):
    def chunk(tag, data):
        return (struct.pack(">I", len(data)) + tag + data +
                struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF))
    row = b"\x00" + bytes(rgba) * width
    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(row * height)) + chunk(b"IEND", b""))


def pictures_font(path):
    from fontTools.ttLib import newTable
    from fontTools.ttLib.tables import sbixGlyph, sbixStrike
    order = [".notdef", "smile"]
    fb = FontBuilder(1000, isTTF=False)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({0x1F600: "smile"})
    fb.setupHorizontalMetrics({".notdef": (500, 0), "smile": (1000, 0)})
    fb.setupHorizontalHeader(ascent=1000, descent=-200)
    fb.setupMaxp()
    names(fb, "Lanyx Pictures Test")
    sbix = newTable("sbix")
    for ppem, colour in ((20, (255, 0, 0, 255)), (160, (0, 0, 255, 255))):
        strike = sbixStrike.Strike(ppem=ppem, resolution=72)
        # A full em, from the baseline up.
        strike.glyphs["smile"] = sbixGlyph.Glyph(glyphName="smile", graphicType="png ",
                                                 imageData=png(ppem, ppem, colour))
        sbix.strikes[ppem] = strike
    fb.font["sbix"] = sbix
    fb.save(path)


def blank_font(path):
    order = [".notdef", "space", "H", "e", "l", "o"]
    fb = FontBuilder(1000, isTTF=False)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({0x20: "space", 0x48: "H", 0x65: "e", 0x6C: "l", 0x6F: "o"})
    fb.setupHorizontalMetrics({n: (500, 0) for n in order})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupMaxp()
    names(fb, "Lanyx Blank Test")
    fb.save(path)


def variable_font(path):
    order = [".notdef", "I"]
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({0x49: "I"})
    fb.setupGlyf({".notdef": box(50, 0, 450, 700), "I": box(0, 0, 100, 700)})
    fb.setupHorizontalMetrics({".notdef": (500, 50), "I": (100, 0)})
    fb.setupHorizontalHeader(ascent=1000, descent=-200)
    names(fb, "Lanyx Variable Test")
    fb.setupFvar([("wght", 400, 400, 900, "Weight")], [])
    # The box's right edge and the advance move 400 units at wght 900; the
    # four phantom points follow the contour's four.
    deltas = [(0, 0), (0, 0), (400, 0), (400, 0), (0, 0), (400, 0), (0, 0), (0, 0)]
    fb.setupGvar({"I": [TupleVariation({"wght": (0, 1.0, 1.0)}, deltas)]})
    fb.save(path)


if __name__ == "__main__":
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    colour_font(os.path.join(out, "colour.ttf"))
    variable_font(os.path.join(out, "variable.ttf"))
    blank_font(os.path.join(out, "blank.ttf"))
    pictures_font(os.path.join(out, "pictures.ttf"))
