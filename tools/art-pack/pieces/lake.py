"""LAKE.ANS: a mountain lake on a clear morning: shaded sky, snow peaks, forest, reflection."""

import math

from pieces.common import *  # noqa: F401,F403

SKY = ramp(BLUE, LBLUE, CYAN, LCYAN, GREY, WHITE)

# Darker twins used in the lake's reflection.
DIM = {WHITE: LCYAN, GREY: DGREY, LCYAN: CYAN, LBLUE: BLUE, CYAN: CYAN, DGREY: BLUE,
       BLUE: BLUE, GREEN: BLUE, LGREEN: GREEN, BLACK: BLACK, BROWN: GREEN, YELLOW: BROWN}

SURFACE = 32  # pixel row of the lake's surface


def ridge(px, peaks, noise):
    """Pixel row of a range's crest at column px, the peak that makes it there and whether px
    lies on that peak's left (lit) side."""
    best, who = 1e9, (0, True)
    for i, (xp, top, slope_left, slope_right) in enumerate(peaks):
        slope = slope_left if px < xp else slope_right
        h = top + abs(px + 0.5 - xp) * slope + noise(px)
        if h < best:
            best, who = h, (i, px + 0.5 < xp)
    return best, who


def mountains(c, peaks, noise, rock, snow, snow_line, gully):
    """A range of peaks lit from the left: `rock` and `snow` are (lit, shadow) colour pairs."""
    for px in range(80):
        crest, (i, left) = ridge(px, peaks, noise)
        xp = peaks[i][0]
        for py in range(int(math.ceil(crest)), SURFACE):
            line = snow_line + 2.5 * math.sin(px * 1.7 + py * 0.3) + (py - crest) * 0.1
            snowy = py < line
            # Gullies run down the faces parallel to the slopes.
            streak = ((px - xp) * (1 if left else -1) + py * 0.8) % gully < 1.0
            side = 0 if left else 1
            if snowy:
                colour = snow[side]
                if streak and py > crest + 2:
                    colour = rock[side]
            else:
                colour = rock[side]
                if streak:
                    colour = snow[side] if py < line + 4 else rock[1 - side]
            c.pixel(px, py, colour)


def cloud(c, cx, cy, puffs):
    """A cloud of round puffs (dx, radius) on a flat base at pixel row cy, with a grey belly."""
    for dx, r in puffs:
        for py in range(int(cy - r * 2), cy + 1):
            for px in range(int(cx + dx - r * 3), int(cx + dx + r * 3) + 1):
                d = math.hypot((px + 0.5 - cx - dx) * 0.55, (py + 0.5 - cy + r * 0.2) * 0.8)
                if d <= r * 0.8:
                    c.pixel(px, py, GREY if py >= cy - 1 else WHITE)


def pine(c, px, base, height, colour, light=None, trunk=True):
    """A pine of `height` pixels standing on pixel row `base`, lit on its left edge."""
    for k in range(height):
        py = base - height + k
        tier = k % 3
        half = min(int(0.3 * k + tier * 0.6), height // 3)
        for dx in range(-half, half + 1):
            lit = light is not None and dx == -half and tier == 2
            c.pixel(px + dx, py, light if lit else colour)
    if trunk:
        c.pixel(px, base, BROWN)


def draw():
    rng = Rng(7)
    c = Canvas(24)
    for y in range(SURFACE // 2):
        for x in range(80):
            t = y / (SURFACE // 2 - 1)
            c.shade(x, y, 0.04 + 0.92 * t ** 1.4, SKY)
    cloud(c, 13, 10, ((-8, 1.5), (-5, 2.6), (-1, 3.4), (3, 2.6), (6, 1.8), (9, 1.2)))
    cloud(c, 62, 7, ((-9, 1.4), (-6, 2.4), (-2, 3.6), (2, 2.8), (6, 3.0), (10, 1.8), (13, 1.2)))
    cloud(c, 33, 5, ((-3, 1.3), (0, 2.0), (3, 1.4)))

    far_noise = lambda px: 0.9 * math.sin(px * 1.1) + 0.6 * math.sin(px * 2.9 + 1)
    far = [(6, 14, 1.1, 1.0), (30, 10, 1.2, 1.1), (58, 12, 1.0, 1.3), (77, 9, 1.3, 1.0)]
    mountains(c, far, far_noise, (LBLUE, BLUE), (WHITE, LCYAN), 19, 9.0)
    near_noise = lambda px: 0.8 * math.sin(px * 1.3 + 2) + 0.7 * math.sin(px * 3.7)
    near = [(17, 12, 1.3, 1.4), (44, 4, 1.45, 1.25), (70, 13, 1.2, 1.5)]
    mountains(c, near, near_noise, (GREY, DGREY), (WHITE, LCYAN), 17, 7.0)

    # Forest along the far shore.
    for px in range(80):
        top = 30.5 + math.sin(px * 0.37) * 0.6 + math.sin(px * 0.11 + 1) * 0.6
        for py in range(int(top), SURFACE):
            c.pixel(px, py, GREEN)
    for px in range(0, 80, 2):
        top = 30.5 + math.sin(px * 0.37) * 0.6 + math.sin(px * 0.11 + 1) * 0.6
        pine(c, px + rng.below(2), int(top) + 1, 1 + rng.below(3), GREEN, trunk=False)

    # The lake mirrors everything above it, darker and softened into shades.
    for y in range(SURFACE // 2, 24):
        for x in range(80):
            a = DIM.get(c.get_pixel(x, 2 * SURFACE - 1 - 2 * y), BLUE)
            b = DIM.get(c.get_pixel(x, 2 * SURFACE - 2 - 2 * y), BLUE)
            if (x + y) % 2 and y > SURFACE // 2 + 1:
                a, b = b, a
            if a == b:
                c.put_cell(x, y, solid(a))
            elif b < 8:
                c.put_cell(x, y, (MEDIUM, a, b))
            elif a < 8:
                c.put_cell(x, y, (MEDIUM, b, a))
            else:
                c.put_cell(x, y, (MEDIUM, a, BLUE))
    for px in range(80):
        c.pixel(px, SURFACE, LCYAN if (px * 7) % 11 else WHITE)
    for py in range(SURFACE + 3, 48, 2):
        for _ in range(2 + (py - SURFACE) // 4):
            px = rng.below(74)
            for i in range(3 + rng.below(6)):
                c.pixel(px + i, py, WHITE if py < SURFACE + 4 else LCYAN)

    # Near shore, and big pines at both edges.
    for px in range(80):
        edge = 45 + 1.0 * math.sin(px * 0.15 + 1) - (3 if px < 12 or px > 67 else 0)
        for py in range(int(edge), 48):
            c.pixel(px, py, BROWN if py > edge + 1 else GREEN)
        if px % 3 == 0:
            c.pixel(px, int(edge), LGREEN)
    for px, py in ((20, 47), (21, 47), (36, 47), (52, 47), (53, 47), (60, 47)):
        c.pixel(px, py, GREY)
    trees = ((3, 34), (9, 24), (72, 21), (77, 30))
    for px, h in trees:
        for dx in (-1, 1):
            pine(c, px + dx, 47, h, BLACK, trunk=False)
        pine(c, px, 46, h, BLACK, trunk=False)
    for px, h in trees:
        pine(c, px, 47, h, GREEN, LGREEN)
    sig = "pixelwitch"
    c.text(80 - len(sig) - 2, 23, sig, LGREEN, GREEN)
    return c
