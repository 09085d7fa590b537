"""PLANET.ANS: a ringed gas giant with a small moon, lit from the upper left."""

import math

from pieces.common import *  # noqa: F401,F403

# Cloud bands of the planet, each a ramp from its night side to full light.
BANDS = [
    ramp(BLACK, RED, BROWN, YELLOW),
    ramp(BLACK, BROWN, GREY, WHITE),
    ramp(BLACK, RED, LRED),
    ramp(BLACK, BROWN, YELLOW),
    ramp(BLACK, BROWN, GREY, WHITE),
]
STORM = ramp(BLACK, RED, LRED)
RING = [ramp(BLACK, DGREY, GREY, WHITE), ramp(BLACK, BROWN, GREY, WHITE), ramp(BLACK, DGREY, GREY)]
MOON = ramp(BLACK, DGREY, GREY, WHITE)

LIGHT_DIR = (-0.62, -0.48, 0.62)


def norm(v):
    n = math.sqrt(sum(a * a for a in v))
    return tuple(a / n for a in v)


def dot(a, b):
    return sum(x * y for x, y in zip(a, b))


class Scene:
    def __init__(self):
        self.light = norm(LIGHT_DIR)
        tilt, roll = math.radians(17), math.radians(-12)
        n = (0.0, math.cos(tilt), -math.sin(tilt))
        self.normal = (n[0] * math.cos(roll) - n[1] * math.sin(roll),
                       n[0] * math.sin(roll) + n[1] * math.cos(roll), n[2])
        self.inner, self.gap, self.outer = 1.32, 1.7, 2.25
        self.radius_dots, self.cx, self.cy = 146.0, 40 * 9 + 4.5, 12 * 16.0

    def ring_at(self, p):
        """The ring's material at a point of its plane, or None off the ring."""
        r = math.sqrt(dot(p, p))
        if not self.inner < r < self.outer:
            return None
        if abs(r - self.gap) < 0.06:
            return None
        return 0 if r > self.gap + 0.2 else (1 if r > self.gap else 2)

    def shadowed_by_planet(self, p):
        b = dot(p, self.light)
        disc = b * b - (dot(p, p) - 1.0)
        return disc >= 0 and -b + math.sqrt(disc) > 0

    def shadowed_by_ring(self, p):
        nl = dot(self.normal, self.light)
        if abs(nl) < 1e-6:
            return False
        t = -dot(self.normal, p) / nl
        if t <= 0:
            return False
        q = tuple(a + t * b for a, b in zip(p, self.light))
        return self.ring_at(q) is not None

    def sample(self, dx, dy):
        """(ramp, level) at a screen point given in planet radii, or None for empty space."""
        sx, sy = dx, dy
        nz = self.normal[2]
        z_ring = -(self.normal[0] * sx + self.normal[1] * sy) / nz
        ring_point = (sx, sy, z_ring)
        ring = self.ring_at(ring_point)
        on_disc = sx * sx + sy * sy < 1.0
        z_sphere = math.sqrt(1.0 - sx * sx - sy * sy) if on_disc else None
        if ring is not None and (not on_disc or z_ring > z_sphere):
            lit = 0.15 if self.shadowed_by_planet(ring_point) else 0.55 + 0.4 * abs(dot(self.normal, self.light))
            return RING[ring], lit
        if not on_disc:
            return None
        p = (sx, sy, z_sphere)
        level = max(0.0, dot(p, self.light)) * 1.05
        if self.shadowed_by_ring(p):
            level *= 0.45
        # Latitude along the ring's tilt, bent a little by turbulence.
        lat = dot(p, self.normal) + 0.035 * math.sin(sx * 7 + sy * 2)
        band = BANDS[int((lat + 1.0) * 2.9) % len(BANDS)]
        if math.hypot((sx + 0.35) * 1.0, (lat - 0.28) * 3.2) < 0.2:
            band = STORM
        return band, 0.06 + 0.94 * level ** 0.75


def colour_at(cells, level):
    """The single colour that stands for a ramp at a level, for half-block edges."""
    cell = cells[min(int(level * (len(cells) - 1) + 0.5), len(cells) - 1)]
    return halves(cell)[0]


def draw():
    rng = Rng(3)
    c = Canvas(24)
    stars(c, rng, 0, 23, 28, colours=(DGREY, GREY, WHITE, LCYAN))
    scene = Scene()
    for y in range(24):
        for x in range(80):
            samples = []
            for half in (0, 1):
                dx = ((x + 0.5) * 9 - scene.cx) / scene.radius_dots
                dy = ((y * 2 + half + 0.5) * 8 - scene.cy) / scene.radius_dots
                samples.append(scene.sample(dx, dy))
            top, bottom = samples
            if top is None and bottom is None:
                continue
            if top is not None and bottom is not None and top[0] is bottom[0]:
                c.shade(x, y, (top[1] + bottom[1]) / 2, top[0])
                continue
            old_top, old_bottom = BLACK, BLACK
            ct = colour_at(*top) if top else old_top
            cb = colour_at(*bottom) if bottom else old_bottom
            c.put_cell(x, y, half_cell(ct, cb))

    # A small moon, upper left.
    mx, my, mr = 9 * 9 + 4.5, 4 * 16.0, 30.0
    for y in range(1, 8):
        for x in range(4, 16):
            ddx = ((x + 0.5) * 9 - mx) / mr
            levels = []
            for half in (0, 1):
                ddy = ((y * 2 + half + 0.5) * 8 - my) / mr
                if ddx * ddx + ddy * ddy < 1:
                    p = (ddx, ddy, math.sqrt(1 - ddx * ddx - ddy * ddy))
                    levels.append(max(0.0, dot(p, scene.light)))
                else:
                    levels.append(None)
            if levels[0] is not None and levels[1] is not None:
                c.shade(x, y, sum(levels) / 2, MOON)
            elif levels[0] is not None or levels[1] is not None:
                t = colour_at(MOON, levels[0]) if levels[0] is not None else BLACK
                b = colour_at(MOON, levels[1]) if levels[1] is not None else BLACK
                c.put_cell(x, y, half_cell(t, b))
    sig = "vektor"
    c.text(80 - len(sig) - 1, 23, sig, DGREY, BLACK)
    return c
