"""Helpers shared by several pieces."""

import math

from artlib import *  # noqa: F401,F403
from artlib import BAYER4, Canvas, Rng, halves, solid


def stars(canvas, rng, y0, y1, density, colours=(DGREY, GREY, WHITE), chars=(0xFA, 0xF9, 0x2E, 0xFA)):
    """Scatters small stars over black cells of rows y0..y1."""
    for y in range(y0, y1 + 1):
        for x in range(canvas.width):
            if rng.below(1000) < density and canvas.get(x, y)[0] == SPACE:
                c = colours[rng.below(len(colours))]
                ch = chars[rng.below(len(chars))]
                canvas.put(x, y, ch, c, None)


def mask_cells(mask, px0, py0):
    """For a pixel mask placed at (px0, py0): the dict of cells (x, y) -> (top in, bottom in)."""
    cells = {}
    for j, row in enumerate(mask):
        for i, c in enumerate(row):
            if c != "#":
                continue
            x, py = px0 + i, py0 + j
            key = (x, py // 2)
            top, bottom = cells.get(key, (False, False))
            if py & 1:
                bottom = True
            else:
                top = True
            cells[key] = (top, bottom)
    return cells


def fill_mask(canvas, mask, px0, py0, row_cell, edge_colour=None):
    """Fills a pixel mask: cells wholly inside get row_cell(x, y) (shading allowed), cells half
    inside get a half block in edge_colour(x, y) (default: the main colour of row_cell) over what
    the canvas shows in the other half."""
    for (x, y), (top, bottom) in mask_cells(mask, px0, py0).items():
        if not canvas.inside(x, y):
            continue
        if top and bottom:
            canvas.put_cell(x, y, row_cell(x, y))
            continue
        if edge_colour is not None:
            colour = edge_colour(x, y)
        else:
            ch, fg, bg = row_cell(x, y)
            colour = bg if ch in (SPACE, LIGHT) else fg
        old_top, old_bottom = halves(canvas.get(x, y))
        canvas.put_cell(x, y, half_cell(colour, old_bottom) if top else half_cell(old_top, colour))


def half_cell(top, bottom):
    from artlib import half_cell as hc
    return hc(top, bottom)


def centre(text, width=80):
    return (width - len(text)) // 2


def shifted(mask, dx, dy):
    """The mask moved by dx, dy pixels (grown to keep every pixel)."""
    width = len(mask[0]) + dx
    rows = ["." * width] * dy
    rows += ["." * dx + r for r in mask]
    return rows


def disc_level(cx, cy, r, x, y, aspect=2.0):
    """Distance from (x, y) to a centre in cell units, with rows `aspect` times taller."""
    return math.hypot(x - cx, (y - cy) * aspect) / r
