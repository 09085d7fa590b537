#!/usr/bin/env python3
"""Renders an ANSI file of the pack as a PNG, the way the viewer's decoder reads it, so that a
piece can be looked at while it is being drawn.

    preview.py FILE [-o OUT.png] [--half]

The glyphs are the window backend's IBM VGA 8x16 font, read from the build (build/ of the
project, made by `make build`), or else the Linux console font default8x16 when console-data is
installed; without either, blocks and shades are drawn and other characters show as small boxes. Cells are nine
dots wide, as on a VGA in text mode (the line-drawing range 0xC0-0xDF repeats its eighth dot).
"""

import argparse
import gzip
import os
import re
import struct
import sys
import zlib

EGA = [
    (0, 0, 0), (0, 0, 170), (0, 170, 0), (0, 170, 170), (170, 0, 0), (170, 0, 170),
    (170, 85, 0), (170, 170, 170), (85, 85, 85), (85, 85, 255), (85, 255, 85),
    (85, 255, 255), (255, 85, 85), (255, 85, 255), (255, 255, 85), (255, 255, 255),
]
TEXT_OF_ANSI = [0, 4, 2, 6, 1, 5, 3, 7]
FONT_PATH = "/usr/share/consolefonts/default8x16.psf.gz"
BUILT_FONTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "build",
                           "platform", "render", "fonts.cpp")


def decode(data):
    """Cells (character, attribute) of up to 400 rows, by the viewer's decoding rules."""
    grid = [[(0, 0)] * 80 for _ in range(400)]
    x = y = 1
    sx = sy = 1
    attr, bold, lines, i, n = 0x0F, 0, 0, 0, len(data)
    while i < n:
        ch = data[i]
        i += 1
        if ch == 0x1B:
            i += 1
            params = bytearray()
            while i < n and not chr(data[i]).isalpha():
                params.append(data[i])
                i += 1
            letter = chr(data[i]) if i < n else ""
            i += 1
            vals = [int(p) if p.strip().lstrip(b"-").isdigit() else 0 for p in bytes(params).split(b";")] if params else []
            count = vals[0] if vals else 1
            if letter == "A":
                y = max(1, y - count)
            elif letter == "B":
                y = min(200, y + count)
            elif letter == "C":
                x = min(80, x + count)
            elif letter == "D":
                x = max(1, x - count)
            elif letter in ("H", "f"):
                y, x = (vals[0], vals[1] if len(vals) > 1 else 1) if vals else (1, 1)
            elif letter == "J" and vals and vals[0] == 2:
                grid = [[(0x20, attr)] * 80 for _ in range(400)]
                x = y = 1
            elif letter == "K":
                for cx in range(x, 81):
                    if 1 <= y <= 399:
                        grid[y - 1][cx - 1] = (0x20, attr)
            elif letter == "m":
                for v in vals:
                    if v == 0:
                        bold, attr = 0, 0x07
                    elif v == 1:
                        bold, attr = 1, attr | 0x08
                    elif 30 <= v <= 37:
                        attr = (attr & 0xF0) | TEXT_OF_ANSI[v - 30] | (8 if bold else 0)
                    elif 40 <= v <= 47:
                        attr = (attr & 0x0F) | (TEXT_OF_ANSI[v - 40] << 4)
            elif letter == "s":
                sx, sy = x, y
            elif letter == "u":
                x, y = sx, sy
        elif ch == 0x0D:
            i += 1
            y += 1
            x = 1
        else:
            if 1 <= x <= 80 and 1 <= y <= 399:
                grid[y - 1][x - 1] = (ch, attr)
            x += 1
            if x > 80:
                x, y = 1, y + 1
        lines = max(lines, y)
        if y >= 400 or (i < n and data[i] == 0x1A):
            break
    return grid[: min(lines, 400)]


def load_built_font():
    """The font_8x16 table of the generated fonts.cpp, or None."""
    try:
        text = open(BUILT_FONTS).read()
    except OSError:
        return None
    start = text.find("font_8x16[256][16] = {")
    if start < 0:
        return None
    rows = re.findall(r"\{(0x[0-9A-F, x]*)\}", text[start:])[:256]
    if len(rows) != 256:
        return None
    return [bytes(int(v, 16) for v in row.split(",")) for row in rows]


def load_font():
    built = load_built_font()
    if built:
        return built
    try:
        raw = gzip.open(FONT_PATH).read()
    except OSError:
        return None
    if raw[:2] != b"\x36\x04" or raw[3] != 16:
        return None
    return [raw[4 + 16 * g : 4 + 16 * g + 16] for g in range(256)]


def fallback_glyph(ch):
    rows = []
    for r in range(16):
        if ch == 0xDB:
            bits = 0xFF
        elif ch == 0xDF:
            bits = 0xFF if r < 8 else 0
        elif ch == 0xDC:
            bits = 0xFF if r >= 8 else 0
        elif ch == 0xDD:
            bits = 0xF0
        elif ch == 0xDE:
            bits = 0x0F
        elif ch in (0xB0, 0xB1, 0xB2):
            pattern = {0xB0: (0x22, 0x88), 0xB1: (0x55, 0xAA), 0xB2: (0xDD, 0x77)}[ch]
            bits = pattern[r & 1]
        elif ch in (0, 0x20):
            bits = 0
        else:
            bits = 0x7E if r in (4, 11) else (0x42 if 4 < r < 11 else 0)
        rows.append(bits)
    return bytes(rows)


def render(grid, half=False):
    font = load_font()
    glyphs = font or [fallback_glyph(c) for c in range(256)]
    width, height = 80 * 9, len(grid) * 16
    rows = []
    for cells in grid:
        for r in range(16):
            line = bytearray()
            for ch, attr in cells:
                fg, bg = EGA[attr & 15], EGA[(attr >> 4) & 7]
                bits = glyphs[ch][r]
                for d in range(9):
                    on = bits >> (7 - d) & 1 if d < 8 else (bits & 1 if 0xC0 <= ch <= 0xDF else 0)
                    line += bytes(fg if on else bg)
            rows.append(bytes(line))
    if half:
        small = []
        for j in range(0, height - 1, 2):
            a, b = rows[j], rows[j + 1]
            line = bytearray()
            for i in range(0, width - 1, 2):
                for c in range(3):
                    line.append((a[3 * i + c] + a[3 * i + 3 + c] + b[3 * i + c] + b[3 * i + 3 + c]) // 4)
            small.append(bytes(line))
        rows, width, height = small, width // 2, height // 2
    return width, height, rows


def png(width, height, rows):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    raw = b"".join(b"\0" + r for r in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("file")
    parser.add_argument("-o", "--out", default="preview.png")
    parser.add_argument("--half", action="store_true", help="half size")
    args = parser.parse_args()
    with open(args.file, "rb") as f:
        grid = decode(f.read())
    if not grid:
        sys.exit("%s: empty picture" % args.file)
    with open(args.out, "wb") as f:
        f.write(png(*render(grid, args.half)))
    print("%s: %d rows -> %s" % (args.file, len(grid), args.out))


if __name__ == "__main__":
    main()
