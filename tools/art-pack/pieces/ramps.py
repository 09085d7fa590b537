"""RAMPS.ANS: a colour study: six shaded ramps and a chart of every colour's shade steps."""

from pieces.common import *  # noqa: F401,F403

STRIPS = [
    ("night", ramp(BLACK, BLUE, LBLUE)),
    ("sea", ramp(BLACK, BLUE, CYAN, LCYAN, GREY, WHITE)),
    ("meadow", ramp(BLACK, GREEN, LGREEN)),
    ("fire", ramp(BLACK, RED, BROWN, YELLOW, GREY, WHITE)),
    ("dusk", ramp(BLACK, BLUE, MAGENTA, RED, LRED)),
    ("steel", ramp(BLACK, DGREY, GREY, WHITE)),
]

NAMES = ["black", "blue", "green", "cyan", "red", "magenta", "brown", "grey"]


def draw():
    c = Canvas(24)
    title = " colour ramp study "
    x0 = centre(title)
    fade = [(LIGHT, DGREY, BLACK), (MEDIUM, DGREY, BLACK), (DARK, DGREY, BLACK), (FULL, DGREY, None)]
    for i in range(x0):
        c.put_cell(i, 0, fade[min(i * 4 // x0, 3)])
        c.put_cell(79 - i, 0, fade[min(i * 4 // x0, 3)])
    c.text(x0, 0, title, WHITE, BLACK)
    c.put(x0 - 1, 0, LEFT, DGREY, BLACK)
    c.put(x0 + len(title), 0, RIGHT, DGREY, BLACK)

    # Six long ramps, each two rows: dithered steps on top, the undithered steps below.
    for k, (name, cells) in enumerate(STRIPS):
        y = 2 + 2 * k
        c.text(1, y, name.rjust(7), GREY, BLACK)
        c.text(1, y + 1, ("%d steps" % len(cells)).rjust(7), DGREY, BLACK)
        for x in range(10, 79):
            level = (x - 10) / (78 - 10)
            c.shade(x, y, level, cells)
            c.shade(x, y + 1, level, cells, dither=False)

    # Every colour from black through its dark shade to its bright twin, one column each.
    for hue in range(8):
        x = 1 + hue * 10
        label = "%d/%d" % (hue, hue + 8)
        c.text(x + (8 - len(label)) // 2, 15, label, hue + 8 if hue else DGREY, BLACK)
        steps = ramp(BLACK, hue, hue + 8) if hue else ramp(BLACK, DGREY)
        steps = steps[::-1]
        for i in range(8):
            cell = steps[min(i, len(steps) - 1)]
            for dx in range(8):
                c.put_cell(x + dx, 16 + i, cell)
        c.text(x + (8 - len(NAMES[hue])) // 2, 23, NAMES[hue], GREY, BLACK)
    return c
