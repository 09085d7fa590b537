"""ARTPACK.ANS: the pack's title piece, a chrome OXIL logo over a sunset grid."""

import math

from fonts import load_glyphs, word_mask
from pieces.common import *  # noqa: F401,F403

# Chrome: a bright sky reflected in the top half of the letters, a hard horizon through the
# middle, warm ground below.
CHROME = [
    (FULL, WHITE, None),
    (DARK, WHITE, CYAN),
    (MEDIUM, LCYAN, CYAN),
    (LIGHT, LCYAN, BLUE),
    (LOWER, RED, BLUE),
    (MEDIUM, LRED, RED),
    (MEDIUM, YELLOW, RED),
    (DARK, YELLOW, BROWN),
    (FULL, YELLOW, None),
]

HORIZON = 16  # first water row


def half_line(c, x, y, colour):
    """A thin vertical line piece at fractional column x: the left or right half of a cell."""
    col = int(math.floor(x))
    if not 0 <= col < 80:
        return
    ch, fg, bg = c.get(col, y)
    c.put(col, y, LEFT if x - col < 0.5 else RIGHT, colour, BLACK)


def draw():
    rng = Rng(1)
    c = Canvas(24)
    # Sky: black at the top, deep blue lower down, magenta and red at the horizon.
    sky = ramp(BLACK, BLUE, MAGENTA, LMAGENTA)
    for y in range(HORIZON):
        for x in range(80):
            t = y / (HORIZON - 1)
            c.shade(x, y, 0.85 * t ** 2.0, sky)
    stars(c, rng, 0, 9, 40)

    # The sun sits on the horizon, cut by stripes that widen towards the water.
    cx, cy, r = 40.0, HORIZON * 2.0, 92.0
    for py in range(HORIZON * 2 - 14, HORIZON * 2):
        up = HORIZON * 2 - py
        if up in (1, 3, 6):
            continue
        for px in range(80):
            d = math.hypot((px + 0.5 - cx) * 9, (py + 0.5 - cy) * 8)
            if d > r:
                continue
            colour = YELLOW if up > 9 else (LRED if up > 4 else RED)
            c.pixel(px, py, colour)

    # Still water: the sky's glow near the horizon, then the sun's reflection in streaks.
    water = ramp(BLACK, BLUE, MAGENTA)
    for y in range(HORIZON, 24):
        for x in range(80):
            t = (y - HORIZON) / (23 - HORIZON)
            c.shade(x, y, 0.55 * (1 - t) ** 1.5, water)
    for py in range(HORIZON * 2 + 1, 48, 2):
        down = py - HORIZON * 2
        half_width = 6 + down * 0.5
        colour = YELLOW if down < 4 else (LRED if down < 9 else (RED if down < 13 else MAGENTA))
        px = int(40 - half_width)
        while px < 40 + half_width:
            dash = 2 + rng.below(6)
            for i in range(dash):
                if px + i < 40 + half_width:
                    c.pixel(px + i, py, colour)
            px += dash + 1 + rng.below(3)

    # The logo, lifted from the sky by a dark extrusion.
    glyphs = load_glyphs("logo-font.txt")
    mask = word_mask(glyphs, "OXIL", 3)
    px0 = (80 - len(mask[0])) // 2
    py0 = 1
    fill_mask(c, shifted(mask, 1, 1), px0, py0, lambda x, y: (FULL, DGREY, None), lambda x, y: DGREY)
    top_row = py0 // 2
    fill_mask(c, mask, px0, py0, lambda x, y: CHROME[min(max(y - top_row, 0), len(CHROME) - 1)])

    # Tag line under the logo, the signature on the water.
    tag = "the art pack"
    x0 = px0 + len(mask[0]) - len(tag)
    c.text(x0 - 2, 10, "\xfe " + tag, WHITE, BLACK)
    c.put(x0 - 2, 10, 0xFE, LMAGENTA)
    sig = "kestrel/oxil"
    c.text(80 - 2 - len(sig), 23, sig, DGREY, BLACK)
    return c
