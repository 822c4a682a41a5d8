#!/usr/bin/python3
"""Turns the colour emoji font's WOFF file into the TrueType file the program
embeds: the same tables unwrapped, without the SVG table (the glyphs are drawn
from their COLR version 1 layers; SVG would only double the size).

Usage: woff_to_ttf.py <input.woff> <output.ttf>
"""
import sys

from fontTools.ttLib import TTFont


def main(source, target):
    font = TTFont(source)
    if "COLR" not in font or font["COLR"].version != 1:
        sys.exit(f"{source}: no COLR version 1 table")
    if "SVG " in font:
        del font["SVG "]
    font.flavor = None
    font.save(target)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
