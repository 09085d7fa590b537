"""pastel.ans: a pastel dawn over a harbour, drawn in iCE colours.

Sky and sea are shade steps between two bright colours, the objects half blocks whose two
pixels may both be bright: a cell's background may be any of the sixteen colours, and a bright
background needs attribute bit 7, which the file sets with ESC[5m. The viewer as it always was ignores ESC[5m, so those pixels show in
their dark colours; with iCE colours (--ice, or --sauce, since the SAUCE record sets the iCE
flag) they are the picture.
"""

import math

from artlib import BAYER4, Rng

BLACK, BLUE, GREEN, CYAN, RED, MAGENTA, BROWN, GREY = range(8)
DGREY, LBLUE, LGREEN, LCYAN, LRED, LMAGENTA, YELLOW, WHITE = range(8, 16)

WIDTH, HEIGHT = 80, 48  # pixels: 24 rows of two
HORIZON = 30  # the first pixel row of the sea
LIGHT, MEDIUM, DARK, FULL, UPPER = 0xB0, 0xB1, 0xB2, 0xDB, 0xDF


def shaded(stops, t, x):
    """The cell at `t` (0-1) along `stops`: between two stops the shade characters lay the next
    colour over the one before, a light, medium or dark step. Any colour may be either, which
    only iCE colours allow."""
    t = min(max(t, 0.0), 1.0) * (len(stops) - 1)
    base = min(int(t), len(stops) - 2)
    step = int((t - base) * 5 + (BAYER4[0][x & 3] + 0.5) / 16)
    a, b = stops[base], stops[base + 1]
    return [(0x20, a, a), (LIGHT, b, a), (MEDIUM, b, a), (DARK, b, a), (FULL, b, b)][min(step, 4)]


def main_colour(cell):
    """The colour a shaded cell shows most of."""
    ch, fg, bg = cell
    return fg if ch in (MEDIUM, DARK, FULL) else bg


def objects():
    """The pixels drawn over sky and sea (None where there is none)."""
    rng = Rng(96)
    px = [[None] * WIDTH for _ in range(HEIGHT)]

    def put(x, y, colour):
        if 0 <= x < WIDTH and 0 <= y < HEIGHT:
            px[y][x] = colour

    sun_x, sun_y, sun_r = 52.0, HORIZON + 1.0, 8.5
    # The sun, half risen, white with a yellow rim.
    for y in range(HORIZON):
        for x in range(WIDTH):
            d = math.hypot(x - sun_x, (y - sun_y) * 1.1)
            if d < sun_r - 1.5:
                put(x, y, WHITE)
            elif d < sun_r:
                put(x, y, YELLOW)
    # Clouds: soft white puffs with pink undersides.
    for cx, cy, w in ((14, 8, 11), (30, 5, 7), (67, 11, 12), (43, 16, 6)):
        for y in range(HORIZON):
            for x in range(WIDTH):
                puff = ((x - cx) / w) ** 2 + ((y - cy) / 2.2) ** 2
                if puff < 1.0 + math.sin(x * 0.9 + cx) * 0.25:
                    put(x, y, LMAGENTA if y > cy + 0.6 else WHITE)
    # Birds, far off.
    for bx, by in ((22, 18), (26, 16), (72, 21)):
        for dx, dy in ((-1, -1), (0, 0), (1, -1)):
            put(bx + dx, by + dy, MAGENTA)
    # The sun's path on the water and glints of light.
    for y in range(HORIZON, HEIGHT):
        depth = (y - HORIZON) / (HEIGHT - 1 - HORIZON)
        for x in range(WIDTH):
            off = abs(x - sun_x)
            if off < 2 + depth * 9 and (x + y * 3) % 4 != 0 and rng.chance(2, 3):
                put(x, y, YELLOW if off > 1 + depth * 4 else WHITE)
            elif rng.chance(1, 40):
                put(x, y, WHITE if depth < 0.4 else LCYAN)
    # A harbour wall on the left and a lighthouse on it.
    for y in range(HORIZON - 3, HEIGHT):
        for x in range(0, 13 + (y - HORIZON) // 3):
            put(x, y, BROWN if (x + 2 * y) % 7 else RED)
    for y in range(HORIZON - 16, HORIZON - 3):
        for x in range(5, 10):
            put(x, y, WHITE if (y // 3) % 2 else LRED)
    for x in range(4, 11):
        put(x, HORIZON - 17, RED)
    put(7, HORIZON - 18, YELLOW)
    # A sailboat between the wall and the sun.
    bx, by = 31, HORIZON + 2
    for j in range(10):
        for i in range(j // 2 + 1):
            put(bx - i, by - 11 + j, WHITE)
            if j > 2:
                put(bx + 1 + i // 2, by - 11 + j, LMAGENTA)
    for i in range(-6, 5):
        put(bx + i, by - 1, RED)
        if -5 < i < 4:
            put(bx + i, by, MAGENTA)
    return px


def draw():
    """The cells, (character, foreground, background): sky and sea in shade steps, and where a
    pixel of an object falls, an upper half block of its two pixels."""
    px = objects()
    rows = []
    for row in range(HEIGHT // 2):
        cells = []
        for x in range(WIDTH):
            if 2 * row < HORIZON:
                # Pale blue above, through pink and coral to the yellow of the horizon.
                t = (row / (HORIZON / 2 - 1)) ** 1.2
                back = shaded([LBLUE, LMAGENTA, LRED, YELLOW], t, x)
            else:
                depth = (row - HORIZON / 2) / (HEIGHT / 2 - 1 - HORIZON / 2)
                wave = math.sin(x * 0.45 + row * 1.7) * 0.08
                back = shaded([LCYAN, CYAN, LBLUE, BLUE], depth + wave, x)
            top, bottom = px[2 * row][x], px[2 * row + 1][x]
            if top is None and bottom is None:
                cells.append(back)
                continue
            fill = main_colour(back)
            cells.append((UPPER, fill if top is None else top, fill if bottom is None else bottom))
        rows.append(cells)
    return rows
