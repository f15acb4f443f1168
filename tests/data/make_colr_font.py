#!/usr/bin/python3
# One-off generator of colr_test.ttf, a tiny font for the colour glyph tests (needs python3-fonttools):
#   /usr/bin/python3 make_colr_font.py colr_test.ttf
# U+2605 is a colour glyph of two layers: a red square and a blue bar over it. "P" is a plain glyph.
import sys
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.colorLib.builder import buildCOLR, buildCPAL


def rect(x0, y0, x1, y1):
    pen = TTGlyphPen(None)
    pen.moveTo((x0, y0))
    pen.lineTo((x0, y1))
    pen.lineTo((x1, y1))
    pen.lineTo((x1, y0))
    pen.closePath()
    return pen.glyph()


order = [".notdef", "plain", "star", "square", "bar"]
fb = FontBuilder(1000, isTTF=True)
fb.setupGlyphOrder(order)
fb.setupCharacterMap({0x50: "plain", 0x2605: "star"})
fb.setupGlyf({
    ".notdef": rect(100, 0, 500, 700),
    "plain": rect(100, 0, 700, 700),
    "star": rect(100, 0, 900, 800),
    "square": rect(100, 0, 900, 800),
    "bar": rect(400, 0, 600, 800),
})
fb.setupHorizontalMetrics({name: (1000, 100) for name in order})
fb.setupHorizontalHeader(ascent=880, descent=-120)
fb.setupOS2(sTypoAscender=880, sTypoDescender=-120, usWinAscent=880, usWinDescent=120,
            yStrikeoutPosition=300, yStrikeoutSize=50)
fb.setupNameTable({"familyName": "Korvel Colour Test", "styleName": "Regular"})
fb.setupPost()
fb.font["COLR"] = buildCOLR({"star": [("square", 0), ("bar", 1)]})
fb.font["CPAL"] = buildCPAL([[(1.0, 0.0, 0.0, 1.0), (0.0, 0.0, 1.0, 1.0)]])
fb.save(sys.argv[1] if len(sys.argv) > 1 else "colr_test.ttf")
