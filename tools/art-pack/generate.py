#!/usr/bin/env python3
"""Draws the bundled art pack into examples/art/ and writes its manifest (see README.md).

    generate.py [--out DIR] [--only FILE]

Every piece is drawn by code in pieces/ from the sources in sources/; the output is the same
byte for byte on every run.
"""

import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from artlib import decoded_rows, encode, encode_ice, sauce_block  # noqa: E402
from pieces import cat, dive, fire, lake, logo, pastel, planet, ramps, scene, skyline  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))

# The pack. title None: the piece has no SAUCE record at all.
PIECES = [
    dict(file="ARTPACK.ANS", draw=logo.draw, title="Oxil Art Pack", author="kestrel",
         group="Oxil", date="19960412", comments=[
             "Title piece of the Oxil art pack",
             "Chrome letters over a striped sun setting into still water.",
             "Drawn for the Oxil ANSi Viewer; copy it along with the viewer.",
         ]),
    dict(file="LAKE.ANS", draw=lake.draw, title="Alpine Morning", author="pixelwitch",
         group="Lumen Sect", date="19960307", comments=[]),
    dict(file="PLANET.ANS", draw=planet.draw, title="Ringed Giant", author="vektor",
         group="Blockwerk", date="19960521", comments=[
             "A gas giant, its ring and a moon",
             "Every cell is shaded from a lit sphere and a tilted ring plane.",
         ]),
    dict(file="RAMPS.ANS", draw=ramps.draw, title="Colour Ramp Study", author="kestrel",
         group="Oxil", date="19960602", comments=[]),
    dict(file="SCENE.DBL", draw=scene.draw, title="Oxil Pack Info", author="kestrel",
         group="Oxil", date="19961101", comments=[
             "Who drew what, and how to look",
         ]),
    dict(file="cat.ans", draw=cat.draw, title="Marmalade", author="pixelwitch",
         group="Lumen Sect", date="19960714", comments=[]),
    dict(file="dive.ans", draw=dive.draw, title="The Long Dive", author="pixelwitch",
         group="Lumen Sect", date="19960830", comments=[
             "180 rows: use the scrolling view",
             "From the gulls above the boat down to the chest on the sea bed.",
             "Turn the scrolling view on with F2 and page down through it.",
         ]),
    dict(file="fire.ans", draw=fire.draw, title=None),
    dict(file="night city skyline.ans", draw=skyline.draw, title="Night City Skyline",
         author="neonmoth", group="Oxil", date="19961019", comments=[]),
    # TFlags 0x05: iCE colours (bit 0), 9-dot letter spacing (bits 1-2 = 10).
    dict(file="pastel.ans", draw=pastel.draw, ice=True, title="Pastel Dawn", author="neonmoth",
         group="Oxil", date="19961224", flags=0x05, comments=[
             "iCE colours: bright backgrounds",
             "Try oxil-viewer --ice (or --sauce) to see it as drawn.",
         ]),
]

MANIFEST = os.path.join(HERE, "manifest.txt")


class Rows:
    """The size of a piece drawn as rows of cells (an iCE piece)."""

    def __init__(self, rows):
        self.height = len(rows)


def build(piece):
    """The bytes of one piece, and its canvas (its size, for an iCE piece)."""
    drawn = piece["draw"]()
    if piece.get("ice"):
        data, canvas = encode_ice(drawn), Rows(drawn)
    else:
        data, canvas = encode(drawn), drawn
    rows = decoded_rows(data)
    # A picture that fills column 80 of its last row leaves the cursor one row further down.
    if rows not in (canvas.height, canvas.height + 1):
        raise SystemExit("%s: decodes to %d rows, drawn %d" % (piece["file"], rows, canvas.height))
    if piece.get("title") is not None:
        data += sauce_block(piece["title"], piece["author"], piece["group"], piece["date"],
                            len(data), canvas.height, piece["comments"], piece.get("flags", 0))
    return data, canvas


def manifest_line(piece, canvas):
    if piece.get("title") is None:
        fields = [piece["file"], "no", "0", str(canvas.height), "-", "-", "-", "-"]
    else:
        fields = [piece["file"], "yes", str(len(piece["comments"])), str(canvas.height),
                  piece["title"], piece["author"], piece["group"], piece["date"]]
    return "\t".join(fields)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=os.path.join(ROOT, "examples", "art"))
    parser.add_argument("--only", help="draw only this file (the manifest is left alone)")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    lines = []
    total = 0
    for piece in PIECES:
        if args.only and piece["file"] != args.only:
            continue
        data, canvas = build(piece)
        with open(os.path.join(args.out, piece["file"]), "wb") as f:
            f.write(data)
        total += len(data)
        lines.append(manifest_line(piece, canvas))
        print("%-24s %6d bytes %4d rows" % (piece["file"], len(data), canvas.height))
    print("%-24s %6d bytes" % ("total", total))
    if not args.only:
        with open(MANIFEST, "w", encoding="utf-8") as f:
            f.write("# The pieces of examples/art/ as generate.py writes them; tests/artpack checks\n")
            f.write("# the files against it. Columns (tab-separated): file, SAUCE record (yes/no),\n")
            f.write("# comment lines, rows, title, author, group, date.\n")
            f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
