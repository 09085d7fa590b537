"""Pixel letters from the text sources in sources/."""

import os

SOURCES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "sources")


def load_glyphs(name):
    """Glyphs of a source file: '== X' starts letter X, then its rows of '#' and '.'."""
    glyphs, current = {}, None
    with open(os.path.join(SOURCES, name), encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("#") and not set(line) <= {"#", "."}:
                continue
            if line.startswith("== "):
                current = line[3:]
                glyphs[current] = []
            elif line and current is not None:
                glyphs[current].append(line)
    for key, rows in glyphs.items():
        if len(set(map(len, rows))) != 1:
            raise ValueError("%s: glyph %r has rows of different widths" % (name, key))
    return glyphs


def word_mask(glyphs, word, gap):
    """Pixel rows of a word set in the given glyphs, `gap` empty pixels between letters."""
    height = max(len(g) for g in glyphs.values())
    rows = [""] * height
    for i, letter in enumerate(word):
        g = glyphs["_" if letter == " " else letter]
        for r in range(height):
            rows[r] += (g[r] if r < len(g) else "." * len(g[0])) + ("." * gap if i < len(word) - 1 else "")
    return rows


def load_picture(name):
    """A pixel picture: a header of 'c = colour' lines, a blank line, then rows of
    characters. Returns (palette, rows)."""
    palette, rows, in_rows = {}, [], False
    with open(os.path.join(SOURCES, name), encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not in_rows:
                if line.startswith(";"):
                    continue
                if not line.strip():
                    in_rows = bool(palette)
                    continue
                key, value = line.split("=")
                palette[key.strip()] = int(value)
            else:
                rows.append(line)
    return palette, rows


# Colour letters of the sprite sheets: lower case the dark colours, upper case the bright ones.
SPRITE_COLOURS = {"k": 0, "b": 1, "g": 2, "c": 3, "r": 4, "m": 5, "n": 6, "l": 7,
                  "K": 8, "B": 9, "G": 10, "C": 11, "R": 12, "M": 13, "Y": 14, "W": 15}


def load_sprites(name):
    """Named pixel sprites: '== name' starts one, then its rows in the letters of
    SPRITE_COLOURS ('.' is transparent)."""
    sprites, current = {}, None
    with open(os.path.join(SOURCES, name), encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith(";"):
                continue
            if line.startswith("== "):
                current = line[3:]
                sprites[current] = []
            elif line and current is not None:
                sprites[current].append(line)
    return sprites
