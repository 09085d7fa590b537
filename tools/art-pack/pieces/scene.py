"""SCENE.DBL: the pack's info file: a header, the crew, the pieces, greetings."""

import os

from fonts import SOURCES, load_glyphs, word_mask
from pieces.common import *  # noqa: F401,F403

FIRE = [(FULL, YELLOW, None), (DARK, YELLOW, BROWN), (MEDIUM, YELLOW, RED), (DARK, LRED, RED),
        (MEDIUM, LRED, RED), (FULL, RED, None), (DARK, RED, BLACK)]


def read_text():
    with open(os.path.join(SOURCES, "scene.txt"), encoding="utf-8") as f:
        return [line.rstrip("\n") for line in f if not line.startswith(";")]


def border(c, y):
    """The frame at the two sides of a row: shades thickening towards the edge."""
    for i, cell in enumerate([(FULL, BLUE, None), (DARK, BLUE, BLACK), (MEDIUM, BLUE, BLACK), (LIGHT, BLUE, BLACK)]):
        c.put_cell(i, y, cell)
        c.put_cell(79 - i, y, cell)


def heading(c, y, text):
    label = " %s " % text
    x0 = centre(label)
    for x in range(6, 74):
        c.put(x, y, 0xC4, BLUE, BLACK)
    c.text(x0 - 2, y, "\xdd", BLUE, BLACK)
    c.put(x0 - 1, y, FULL, BLUE, None)
    c.text(x0, y, label, WHITE, BLUE)
    c.put(x0 + len(label), y, FULL, BLUE, None)
    c.put(x0 + len(label) + 1, y, RIGHT, BLUE, BLACK)


def draw():
    lines = read_text()
    rows_needed = 14 + sum(3 if l.startswith("#") else 1 for l in lines) + 3
    c = Canvas(rows_needed)
    for y in range(rows_needed):
        border(c, y)
    # Header: INFO in doubled letters, fire colours, and the pack's name under it.
    font = load_glyphs("small-font.txt")
    mask = word_mask(font, "INFO", 2)
    mask = ["".join(ch * 2 for ch in row) for row in mask for _ in range(2)]
    px0 = (80 - len(mask[0])) // 2
    fill_mask(c, shifted(mask, 1, 1), px0, 2, lambda x, y: (FULL, DGREY, None), lambda x, y: DGREY)
    fill_mask(c, mask, px0, 2, lambda x, y: FIRE[min(max(y - 1, 0), len(FIRE) - 1)])
    title = "oxil art pack \xf9 volume one"
    c.text(centre(title), 10, title, LCYAN, BLACK)
    y = 12
    for line in lines:
        if line.startswith("#"):
            y += 1
            heading(c, y, line[1:].strip())
            y += 2
        elif line.startswith("|"):
            name, text = (part.strip() for part in line[1:].split("|"))
            c.text(10, y, name, LCYAN, BLACK)
            c.text(10 + len(name) + 1, y, "." * (24 - len(name) - 2), DGREY, BLACK)
            c.text(34, y, text, GREY, BLACK)
            y += 1
        elif line.strip():
            c.text(centre(line), y, line, GREY, BLACK)
            y += 1
    sig = "kestrel/oxil"
    c.text(80 - len(sig) - 6, rows_needed - 2, sig, DGREY, BLACK)
    return c
