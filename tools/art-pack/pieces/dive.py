"""dive.ans: a tall scroller: from the sky down through the sea to the treasure on the floor."""

import math

from fonts import SPRITE_COLOURS, load_glyphs, load_sprites, word_mask
from pieces.common import *  # noqa: F401,F403

HEIGHT = 180
SURFACE = 22   # row of the waves
DEEP = 150     # row where the sea floor begins to show
SKY = ramp(BLUE, LBLUE, CYAN, LCYAN, GREY, WHITE)
SEA = ramp(BLACK, BLUE, CYAN, LCYAN)
SAND = ramp(BLACK, BROWN, YELLOW)


def scaled(mask, sx, sy):
    return [("".join(ch * sx for ch in row)) for row in mask for _ in range(sy)]


def sprite(c, name, px, py, sprites, flip=False):
    rows = sprites[name]
    if flip:
        rows = [r[::-1] for r in rows]
    c.pixels(px, py, rows, SPRITE_COLOURS)


def sea_level(y):
    """Brightness of open water at a row: bright under the surface, black in the deep."""
    t = (y - SURFACE) / (DEEP - 10 - SURFACE)
    return 0.9 * max(0.0, 1 - t) ** 1.6


def draw():
    rng = Rng(5)
    sprites = load_sprites("sprites.txt")
    font = load_glyphs("small-font.txt")
    c = Canvas(HEIGHT)

    # ---- Sky: sun, title, gulls.
    for y in range(SURFACE):
        for x in range(80):
            c.shade(x, y, 0.08 + 0.56 * (y / SURFACE) ** 1.2, SKY)
    sx, sy = 12 * 9, 7 * 16
    for py in range(0, 2 * SURFACE):
        for px in range(0, 30):
            d = math.hypot((px + 0.5) * 9 - sx, (py + 0.5) * 8 - sy)
            core = math.hypot((px + 0.5) * 9 - sx, (py // 2 * 2 + 1) * 8 - sy)
            if d < 44:
                c.pixel(px, py, WHITE if core < 28 else YELLOW)
    words = word_mask(font, "THE LONG", 1)
    big = scaled(word_mask(font, "DIVE", 2), 2, 2)
    x_big = 80 - len(big[0]) - 3
    x_words = x_big + (len(big[0]) - len(words[0])) // 2
    fill_mask(c, shifted(words, 1, 1), x_words, 1, lambda x, y: (FULL, BLUE, None), lambda x, y: BLUE)
    fill_mask(c, words, x_words, 1, lambda x, y: (FULL, WHITE, None), lambda x, y: WHITE)
    fill_mask(c, shifted(big, 1, 1), x_big, 10, lambda x, y: (FULL, BLUE, None), lambda x, y: BLUE)
    fill_mask(c, big, x_big, 10, lambda x, y: (FULL, WHITE, None) if y < 9 else (DARK, WHITE, CYAN))
    for x, y in ((4, 25), (15, 28), (27, 31), (38, 26), (22, 23)):
        sprite(c, "gull" if x % 2 else "gull2", x, y, sprites)

    # ---- Open water: brightness falling with depth, light shafts near the top.
    for y in range(SURFACE, HEIGHT):
        for x in range(80):
            level = sea_level(y)
            if y < 80:
                shaft = math.sin((x - y * 0.55) * 0.3) + 0.4 * math.sin((x + y * 0.2) * 0.13)
                if shaft > 0.85:
                    level += 0.14 * (1 - (y - SURFACE) / 58)
            c.shade(x, y, level, SEA, dither="noise")
    # Waves along the surface, the boat riding them.
    for px in range(80):
        crest = 2 * SURFACE + 1.2 * math.sin(px * 0.45) + 0.6 * math.sin(px * 1.3 + 1)
        for py in range(int(crest), 2 * SURFACE + 3):
            c.pixel(px, py, WHITE if py == int(crest) else LCYAN)
    sprite(c, "boat", 50, 2 * SURFACE - 12, sprites)
    for px in range(48, 72):
        c.pixel(px, 2 * SURFACE + 3, CYAN)

    # Bubbles rising from below the boat.
    for y in range(SURFACE + 2, 95):
        if rng.below(3) == 0:
            x = int(60 + 2.5 * math.sin(y * 0.4) + rng.below(3) - 1)
            ch = (ord("o"), 0xF8, ord("O"), 0xF9)[rng.below(4)]
            c.put_over(x, y, ch, WHITE if y < 50 else LCYAN)

    # A school of fish, swimming in a loose band.
    for k in range(18):
        px = 6 + (k % 6) * 8 + (k // 6) * 3 + rng.below(3)
        py = 2 * 33 + (k // 6) * 5 + int(5 * math.sin(px * 0.12)) + rng.below(2)
        sprite(c, "fish" if k % 4 else "fish2", px, py, sprites)

    # Jellyfish drifting.
    for px, py in ((14, 2 * 74), (55, 2 * 86), (33, 2 * 98)):
        sprite(c, "jelly", px, py, sprites)

    # The deep: glowing specks and the angler fish.
    for y in range(105, DEEP):
        for x in range(80):
            if rng.below(1000) < 12 and c.get(x, y)[0] == SPACE:
                c.put(x, y, 0xFA, (LCYAN, LGREEN, LMAGENTA, BLUE)[rng.below(4)], None)
    sprite(c, "angler", 44, 2 * 122, sprites)
    note = "it is very dark down here"
    c.text(6, 136, note, DGREY, BLACK)

    # ---- The sea floor: sand, rocks, weed, a crab and the chest.
    floor = [2 * 163 + 5 * math.sin(px * 0.09) + 2 * math.sin(px * 0.31 + 2) for px in range(80)]
    for y in range(DEEP, HEIGHT):
        for x in range(80):
            top = min(floor[x], floor[x]) / 2
            if y + 1 > top:
                depth = y - top
                c.shade(x, y, min(0.8, 0.4 + depth * 0.03), SAND, dither="noise")
    for px in range(80):
        c.pixel(px, int(floor[px]), BROWN)
    for rx, rw, rh in ((3, 9, 6), (31, 6, 4), (66, 11, 7)):
        for px in range(rx, rx + rw):
            base = int(floor[px]) + 1
            hump = rh * math.sin(math.pi * (px - rx + 0.5) / rw)
            for py in range(int(base - hump), base + 1):
                c.pixel(px, py, GREY if px < rx + rw / 2.5 and py < base - hump + 2 else DGREY)
    for wx in (10, 14, 23, 27, 45, 48, 62, 75):
        height = 14 + rng.below(18)
        base = int(floor[wx]) + 1
        for i in range(height):
            px = wx + int(round(1.3 * math.sin(i * 0.35 + wx)))
            c.pixel(px, base - i, GREEN if i % 5 else LGREEN)
            if i % 4 == 2:
                c.pixel(px + (1 if (i // 4) % 2 else -1), base - i, GREEN)
    sprite(c, "chest", 36, int(floor[40]) - 6, sprites)
    for px, py in ((34, 1), (55, 0), (56, 1), (57, 0), (33, 0)):
        c.pixel(px, int(floor[px]) + 2 + py, YELLOW)
    sprite(c, "crab", 16, int(floor[20]) - 3, sprites)
    sprite(c, "shell", 58, int(floor[60]) - 1, sprites)
    end = word_mask(font, "THE END", 1)
    fill_mask(c, end, centre("x" * len(end[0])), 2 * 143, lambda x, y: (FULL, BROWN, None), lambda x, y: BROWN)

    # Depth marks down the left edge, each on the colour of its water.
    for k, y in enumerate(range(SURFACE + 8, DEEP - 10, 16)):
        mark = " %d m " % ((k + 1) * 10)
        cell = SEA[min(int(sea_level(y) * (len(SEA) - 1) + 0.5), len(SEA) - 1)]
        bg = cell[2] if cell[2] is not None else cell[1] & 7
        c.text(0, y, "\xc4" + mark, WHITE if y < 70 else (GREY if y < 110 else DGREY), bg)
    # A black footer row: after a replay the key prompt plays on it, not on the sand.
    c.fill(0, HEIGHT - 1, 79, HEIGHT - 1, (SPACE, None, BLACK))
    sig = "pixelwitch / lumen sect"
    c.text(80 - len(sig) - 1, HEIGHT - 1, sig, BROWN, BLACK)
    return c
