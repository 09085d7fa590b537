"""night city skyline.ans: towers with lit windows under a glowing night sky."""

import math

from pieces.common import *  # noqa: F401,F403

STREET = 21  # first row of the street


def building(c, rng, x0, width, top_py, body, side, lit_share, roof=None, rim=None):
    """A block of pixels from pixel row top_py down to the street: `body` front with a narrow
    `side` face on its right, rows of windows of which about lit_share are lit."""
    bottom = 2 * STREET
    side_w = max(1, width // 6)
    for px in range(x0, x0 + width):
        for py in range(top_py, bottom):
            c.pixel(px, py, side if px >= x0 + width - side_w else body)
    if rim is not None:
        for py in range(top_py, bottom):
            c.pixel(x0, py, rim)
        for px in range(x0, x0 + width - side_w):
            c.pixel(px, top_py, rim)
    for py in range(top_py + 2, bottom - 1, 2):
        for px in range(x0 + 1, x0 + width - side_w - 1, 2):
            if rng.below(100) < lit_share:
                colour = (YELLOW, YELLOW, YELLOW, WHITE, LCYAN, BROWN)[rng.below(6)]
                c.pixel(px, py, colour)
    if roof == "antenna":
        mid = x0 + width // 2
        for py in range(top_py - 7, top_py):
            c.pixel(mid, py, DGREY)
        c.pixel(mid, top_py - 8, LRED)
    elif roof == "steps":
        for k in range(1, 4):
            for px in range(x0 + 2 * k, x0 + width - 2 * k):
                for py in range(top_py - 2 * k, top_py - 2 * k + 2):
                    c.pixel(px, py, body)
    elif roof == "spire":
        mid = x0 + width // 2
        for k in range(12):
            half = max(0, (width // 2 - 1) - k // 2)
            for px in range(mid - half, mid + half + 1):
                c.pixel(px, top_py - 1 - k, body)
        for py in range(top_py - 17, top_py - 12):
            c.pixel(mid, py, GREY)


def draw():
    rng = Rng(21)
    c = Canvas(24)
    sky = ramp(BLACK, BLUE, MAGENTA, LMAGENTA)
    for y in range(STREET):
        for x in range(80):
            c.shade(x, y, 0.08 + 0.8 * (y / STREET) ** 1.8, sky)
    stars(c, rng, 0, 7, 30, colours=(GREY, WHITE, DGREY))
    # A crescent moon.
    for py in range(2, 12):
        for px in range(62, 74):
            d1 = math.hypot((px + 0.5 - 67) * 9, (py + 0.5 - 6.5) * 8)
            d2 = math.hypot((px + 0.5 - 69) * 9, (py + 0.5 - 5.5) * 8)
            if d1 < 38 and d2 > 34:
                c.pixel(px, py, WHITE if d1 < 30 else GREY)
    # Searchlight beams from behind the towers.
    for bx, slope in ((27.0, -1.6), (47.0, 2.3)):
        for y in range(0, 13):
            up = 13 - y
            centre_x = bx + up * slope
            half = 0.5 + up * 0.05
            for x in range(80):
                if abs(x + 0.5 - centre_x) < half:
                    ch, fg, bg = c.get(x, y)
                    if ch in (SPACE, LIGHT, MEDIUM, DARK, 0xFA, 0xF9, 0x2E):
                        c.put_cell(x, y, (LIGHT if up > 7 else MEDIUM, GREY, bg))
    # Far towers: blue, dim windows.
    x = 0
    while x < 80:
        w = 4 + rng.below(6)
        top = 15 + rng.below(14)
        building(c, rng, x, w, top, BLUE, BLUE, 30)
        x += w + rng.below(2)
    # Near towers.
    plan = [(0, 9, 18, None), (11, 7, 26, "antenna"), (19, 10, 12, "spire"), (31, 8, 24, None),
            (40, 11, 7, "antenna"), (54, 8, 21, "steps"), (63, 6, 28, None), (70, 10, 15, "steps")]
    for x0, w, top, roof in plan:
        building(c, rng, x0, w, top, BLACK, BLACK, 45, roof, rim=DGREY)
    # Neon signs.
    for i, ch in enumerate("HOTEL"):
        c.put(34, 14 + i, ord(ch), LMAGENTA, MAGENTA)
    c.text(43, 16, " OPEN ", LCYAN, CYAN)
    c.text(72, 18, "BAR", LRED, RED)
    # The street: pavement, lamps and the light trails of cars.
    for x in range(80):
        c.put_cell(x, STREET, (UPPER, DGREY, BLACK))
        c.put_cell(x, STREET + 1, (SPACE, None, BLACK))
        c.put_cell(x, STREET + 2, (UPPER, DGREY, BLACK))
    for lx in range(4, 80, 13):
        c.put(lx, STREET - 1, 0xDC, YELLOW, None)
    for x in range(80):
        t = (x * 7) % 23
        if t < 10:
            c.put(x, STREET + 1, UPPER, WHITE if t < 6 else YELLOW, BLACK)
        u = (x * 5 + 9) % 19
        if u < 8:
            ch, fg, bg = c.get(x, STREET + 1)
            c.put_cell(x, STREET + 1, half_cell(halves(c.get(x, STREET + 1))[0], LRED if u < 5 else RED))
    sig = "neonmoth"
    c.text(80 - len(sig) - 1, 23, sig, DGREY, BLACK)
    return c
