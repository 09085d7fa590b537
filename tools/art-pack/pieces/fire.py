"""fire.ans: flames licking up from the bottom of the screen, burning through a word."""

import math

from fonts import load_glyphs, word_mask
from pieces.common import *  # noqa: F401,F403

# Black through red and orange to a white-hot core.
FLAME = [
    (SPACE, None, BLACK), (LIGHT, RED, BLACK), (MEDIUM, RED, BLACK), (DARK, RED, BLACK),
    (SPACE, None, RED), (LIGHT, LRED, RED), (MEDIUM, LRED, RED), (DARK, LRED, RED),
    (MEDIUM, YELLOW, RED), (DARK, YELLOW, RED), (DARK, YELLOW, BROWN), (FULL, YELLOW, None),
    (LIGHT, WHITE, BROWN), (MEDIUM, WHITE, BROWN), (DARK, WHITE, GREY), (FULL, WHITE, None),
]

W, H = 80, 48


def simulate(rng, letters):
    heat = [[0.0] * W for _ in range(H + 2)]
    for frame in range(90):
        for x in range(W):
            # Tongues: the floor burns hotter in a few broad places.
            tongue = 0.5 + 0.5 * math.sin(x * 0.23 + 1.3) * math.sin(x * 0.071 + 0.4)
            heat[H][x] = heat[H + 1][x] = (0.45 + 0.55 * tongue) * (0.7 + 0.3 * rng.unit())
        for (px, py) in letters:
            if rng.below(10) < 8:
                heat[py][px] = 0.8 + 0.2 * rng.unit()
        new = [row[:] for row in heat]
        for y in range(H):
            for x in range(W):
                s = heat[y + 1][x] + heat[y + 1][(x - 1) % W] + heat[y + 1][(x + 1) % W] + heat[y + 2][x]
                cooling = 0.024 + 0.02 * ((x * 7 + y * 13 + frame) % 5) / 4
                new[y][x] = max(0.0, s / 4.0 - cooling)
        heat = new
    return heat


def draw():
    rng = Rng(42)
    font = load_glyphs("small-font.txt")
    mask = word_mask(font, "FIRE", 2)
    mask = ["".join(ch * 2 for ch in row) for row in mask for _ in range(2)]
    px0, py0 = (W - len(mask[0])) // 2, 20
    # The letters burn along their upper edges.
    letters = [(px0 + i, py0 + j) for j, row in enumerate(mask) for i, ch in enumerate(row)
               if ch == "#" and (j == 0 or mask[j - 1][i] != "#")]
    heat = simulate(rng, letters)
    c = Canvas(24)
    for y in range(24):
        for x in range(W):
            level = (heat[2 * y][x] + heat[2 * y + 1][x]) / 2
            c.shade(x, y, min(1.0, level * 1.25) ** 1.1, FLAME, dither="noise")
    # The letters glow like iron in a forge: white hot at the top, cooling to grey.
    top = py0 // 2
    iron = [(FULL, WHITE, None), (FULL, YELLOW, None), (DARK, YELLOW, RED), (FULL, LRED, None),
            (DARK, LRED, RED), (MEDIUM, DGREY, RED), (FULL, DGREY, None)]
    fill_mask(c, shifted(mask, 1, 1), px0, py0, lambda x, y: (SPACE, None, BLACK), lambda x, y: BLACK)
    fill_mask(c, mask, px0, py0, lambda x, y: iron[min(max(y - top, 0), len(iron) - 1)])
    return c
