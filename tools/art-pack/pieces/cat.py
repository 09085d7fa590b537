"""cat.ans: Marmalade the cat on the windowsill on a moonlit night."""

import math

from fonts import load_picture
from pieces.common import *  # noqa: F401,F403

WIN_X0, WIN_X1, WIN_Y1 = 17, 62, 19  # window opening: columns and last row
SILL = 20


def draw():
    rng = Rng(11)
    c = Canvas(24)
    # Wall: dark wallpaper with a small diamond pattern.
    for y in range(24):
        for x in range(80):
            c.put_cell(x, y, (0x04 + 0xF5 - 0xF5 if False else 0xFA, BROWN, BLACK)
                       if (x + 2 * y) % 6 == 0 and y % 2 == 0 else (SPACE, None, BLACK))
    # Night sky through the window, city lights far below.
    night = ramp(BLACK, BLUE, LBLUE)
    for y in range(0, WIN_Y1 + 1):
        for x in range(WIN_X0, WIN_X1 + 1):
            c.shade(x, y, 0.05 + 0.4 * (y / WIN_Y1) ** 1.5, night)
    stars(c, rng, 0, 12, 90, colours=(GREY, WHITE, LCYAN))
    for y in range(0, WIN_Y1 + 1):
        for x in range(80):
            if not WIN_X0 <= x <= WIN_X1:
                c.put_cell(x, y, (SPACE, None, BLACK))
    # The moon, with shading and craters.
    mx, my, mr = 55.5 * 9, 4.0 * 16, 34.0
    moon = ramp(BROWN, YELLOW)
    for py in range(0, 22):
        for px in range(46, WIN_X1 + 1):
            d = math.hypot((px + 0.5) * 9 - mx, (py + 0.5) * 8 - my)
            if d < mr:
                crater = any(math.hypot(px - a, py - b) < r for a, b, r in ((51.5, 6, 1.1), (56, 9.5, 1.4)))
                dark = (px + 0.5) * 9 - mx > mr * 0.55
                c.pixel(px, py, BROWN if crater or dark else YELLOW)
    # City skyline at the bottom of the window.
    x = WIN_X0
    while x <= WIN_X1:
        w, h = 2 + rng.below(4), 3 + rng.below(7)
        for bx in range(x, min(x + w, WIN_X1 + 1)):
            for py in range(2 * WIN_Y1 + 2 - h, 2 * WIN_Y1 + 2):
                c.pixel(bx, py, DGREY if (bx + py) % 7 else DGREY)
                if py % 2 == 0 and rng.below(5) == 0 and py < 2 * WIN_Y1:
                    c.pixel(bx, py, YELLOW)
        x += w
    # Window frame and cross bars.
    wood = (FULL, BROWN, None)
    for y in range(0, WIN_Y1 + 1):
        c.put(WIN_X0 - 1, y, RIGHT, BROWN, BLACK)
        c.put(WIN_X1 + 1, y, LEFT, BROWN, BLACK)
        c.put((WIN_X0 + WIN_X1) // 2, y, FULL, BROWN, None)
    for x in range(WIN_X0, WIN_X1 + 1):
        c.pixel(x, 19, BROWN)
    # Curtains with folds, both sides.
    folds = ramp(BLACK, RED, LRED)
    for y in range(0, SILL + 1):
        sway = 1.5 * (y / SILL) ** 2
        for x in range(0, 80):
            if x < 16 - sway:
                t = (x - 16 + sway) / 16 + 1
            elif x > 63 + sway:
                t = (79 - x) / 16
            else:
                continue
            fold = 0.5 + 0.45 * math.sin(x * 1.05 + (y / SILL) * 0.8 * (1 if x < 40 else -1))
            c.shade(x, y, fold * (0.35 + 0.65 * t), folds, dither=False)
    # The sill.
    for x in range(8, 76):
        c.put_cell(x, SILL, (UPPER, YELLOW, BROWN))
        c.put_cell(x, SILL + 1, (UPPER, BROWN, BLACK))
    # Marmalade.
    palette, rows = load_picture("cat.txt")
    c.pixels(18, 2 * SILL - len(rows), rows, palette)
    # A plant on the sill.
    pot = ["rrrrrrr", "RRRRRRR", ".rrrrr.", ".rrrrr.", "..rrr.."]
    leaves = [
        "...g.....g..",
        "..gG....gG..",
        ".gGg..g.Gg..",
        ".gG..gGgG..g",
        "..gGgGgg..gG",
        "g..gGGg..gGg",
        "Gg..gGG.gGg.",
        ".gGg.GggG...",
        "..gGgGGg....",
        "....gGg.....",
    ]
    c.pixels(65, 2 * SILL - len(pot) - len(leaves) + 1, leaves, {"g": GREEN, "G": LGREEN})
    c.pixels(67, 2 * SILL - len(pot), pot, {"r": RED, "R": LRED})
    name = "marmalade"
    c.text(centre(name), 22, name, YELLOW, BLACK)
    c.text(80 - 10, 23, "pixelwitch", DGREY, BLACK)
    return c
