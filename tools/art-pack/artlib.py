"""Drawing, encoding and SAUCE writing for the bundled art pack.

A picture is drawn on a Canvas of 80-column rows of cells (character, foreground, background)
and encoded into CP437 bytes with the small ANSI subset the viewer decodes: ESC[0m, ESC[1m,
ESC[3Xm, ESC[4Xm, ESC[nC, ESC[2J and CR LF. Colours are the 16 text colours; a background is
one of the eight dark ones, a foreground any of the sixteen (bright ones through ESC[1;3Xm).
An iCE piece (encode_ice) may use the eight bright backgrounds too, through ESC[5m.
"""

import struct

# Text colours, numbered as the attribute byte numbers them.
BLACK, BLUE, GREEN, CYAN, RED, MAGENTA, BROWN, GREY = range(8)
DGREY, LBLUE, LGREEN, LCYAN, LRED, LMAGENTA, YELLOW, WHITE = range(8, 16)

SPACE = 0x20
FULL, LOWER, LEFT, RIGHT, UPPER = 0xDB, 0xDC, 0xDD, 0xDE, 0xDF
LIGHT, MEDIUM, DARK = 0xB0, 0xB1, 0xB2

# ANSI numbers its colours black, red, green, yellow, blue, magenta, cyan, white.
ANSI_OF_TEXT = [0, 4, 2, 6, 1, 5, 3, 7]

BAYER4 = [[0, 8, 2, 10], [12, 4, 14, 6], [3, 11, 1, 9], [15, 7, 13, 5]]


class Rng:
    """A small xorshift generator, so that the pack comes out byte for byte the same on every
    Python version."""

    def __init__(self, seed):
        self.state = (seed * 2654435761 + 0x9E3779B9) & 0xFFFFFFFF or 1

    def next(self):
        s = self.state
        s ^= (s << 13) & 0xFFFFFFFF
        s ^= s >> 17
        s ^= (s << 5) & 0xFFFFFFFF
        self.state = s
        return s

    def below(self, n):
        return self.next() % n

    def chance(self, numerator, denominator):
        return self.below(denominator) < numerator

    def unit(self):
        return self.next() / 4294967296.0


def solid(colour):
    """The cell that shows one colour all over."""
    return (SPACE, None, colour) if colour < 8 else (FULL, colour, None)


def blend(a, b):
    """The shading steps from colour a to colour b, a excluded, b included. One of the two must
    be a dark colour, since only dark colours can be backgrounds."""
    if a < 8:
        return [(LIGHT, b, a), (MEDIUM, b, a), (DARK, b, a), solid(b)]
    if b < 8:
        return [(DARK, a, b), (MEDIUM, a, b), (LIGHT, a, b), solid(b)]
    raise ValueError("no shading between two bright colours %d and %d" % (a, b))


def ramp(*stops):
    """A list of cells going through the given colours with shade steps between them."""
    cells = [solid(stops[0])]
    for a, b in zip(stops, stops[1:]):
        cells += blend(a, b)
    return cells


def halves(cell):
    """The colours of the upper and lower half of a cell, as near as two colours can say."""
    ch, fg, bg = cell
    if ch == FULL:
        return fg, fg
    if ch == UPPER:
        return fg, bg
    if ch == LOWER:
        return bg, fg
    if ch in (MEDIUM, DARK):
        return fg, fg
    return bg, bg


def half_cell(top, bottom):
    """The cell whose upper half shows `top` and lower half `bottom`."""
    if top == bottom:
        return solid(top)
    if bottom < 8:
        return (UPPER, top, bottom)
    if top < 8:
        return (LOWER, bottom, top)
    # Two bright colours cannot share a cell: the lower half takes the dark twin of its colour.
    return (UPPER, top, bottom - 8)


class Canvas:
    def __init__(self, height, width=80):
        self.width = width
        self.height = height
        self.cells = [[(SPACE, GREY, BLACK)] * width for _ in range(height)]

    def inside(self, x, y):
        return 0 <= x < self.width and 0 <= y < self.height

    def get(self, x, y):
        return self.cells[y][x]

    def put(self, x, y, ch, fg=None, bg=None):
        """Sets a cell; a colour given as None keeps the cell's colour."""
        if not self.inside(x, y):
            return
        old = self.cells[y][x]
        self.cells[y][x] = (ch, old[1] if fg is None else fg, old[2] if bg is None else bg)

    def put_cell(self, x, y, cell):
        if self.inside(x, y):
            ch, fg, bg = cell
            old = self.cells[y][x]
            self.cells[y][x] = (ch, old[1] if fg is None else fg, old[2] if bg is None else bg)

    def put_over(self, x, y, ch, fg):
        """Puts a character over whatever the cell shows, on the nearest dark background."""
        if not self.inside(x, y):
            return
        old_ch, old_fg, old_bg = self.cells[y][x]
        if old_ch in (FULL, DARK) or (old_ch == MEDIUM and old_fg is not None and old_fg < 8):
            bg = old_fg & 7
        else:
            bg = old_bg
        self.cells[y][x] = (ch, fg, bg)

    def text(self, x, y, s, fg, bg=None):
        for i, c in enumerate(s):
            if c != "\0":
                self.put(x + i, y, ord(c), fg, bg)

    def fill(self, x0, y0, x1, y1, cell):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.put_cell(x, y, cell)

    # Pixels: every cell is two square-ish pixels on top of each other, drawn with half blocks.
    def get_pixel(self, px, py):
        x, y = px, py // 2
        if not self.inside(x, y):
            return None
        return halves(self.cells[y][x])[py & 1]

    def pixel(self, px, py, colour):
        x, y = px, py // 2
        if not self.inside(x, y) or colour is None:
            return
        top, bottom = halves(self.cells[y][x])
        # Two bright colours cannot share a cell: the half that was there before gives way to
        # its dark twin.
        if py & 1:
            bottom = colour
            if top >= 8 and bottom >= 8 and top != bottom:
                top -= 8
        else:
            top = colour
            if top >= 8 and bottom >= 8 and top != bottom:
                bottom -= 8
        self.put_cell(x, y, half_cell(top, bottom))

    def pixels(self, px, py, rows, palette):
        """Draws a pixel sprite: rows of characters, each looked up in `palette` (a character
        missing from it is transparent)."""
        for j, row in enumerate(rows):
            for i, c in enumerate(row):
                if c in palette:
                    self.pixel(px + i, py + j, palette[c])

    def shade(self, x, y, level, cells, dither=True):
        """Puts the cell of `cells` that shows `level` (0 to 1). Between two steps it picks one
        by an ordered 4x4 pattern (dither True), by a fixed per-cell noise (dither "noise",
        for surfaces that should not look regular) or by rounding (dither False)."""
        level = min(max(level, 0.0), 1.0) * (len(cells) - 1)
        base = int(level)
        if base < len(cells) - 1:
            if dither == "noise":
                h = (x * 374761393 + y * 668265263) & 0xFFFFFFFF
                h = ((h ^ (h >> 13)) * 1274126177) & 0xFFFFFFFF
                threshold = ((h >> 8) & 0xFF) / 256.0
            elif dither:
                threshold = (BAYER4[y & 3][x & 3] + 0.5) / 16
            else:
                threshold = 0.5
            if level - base > threshold:
                base += 1
        self.put_cell(x, y, cells[min(base, len(cells) - 1)])

    def blit(self, x0, y0, other, transparent=None):
        for y in range(other.height):
            for x in range(other.width):
                cell = other.cells[y][x]
                if transparent is not None and transparent(cell):
                    continue
                self.put_cell(x0 + x, y0 + y, cell)


# ----------------------------------------------------------------------------------------------
# Encoding


def _blank(cell):
    ch, fg, bg = cell
    return ch == 0 or (ch == SPACE and bg == BLACK)


class Encoder:
    """Turns canvas rows into ANSI bytes, sending a colour change only where one is needed."""

    def __init__(self):
        self.out = bytearray()
        self.fg, self.bg, self.bold = GREY, BLACK, False

    def sgr(self, params):
        self.out += b"\x1b[" + ";".join(str(p) for p in params).encode() + b"m"

    def reset(self):
        self.sgr([0])
        self.fg, self.bg, self.bold = GREY, BLACK, False

    def colour(self, fg, bg):
        fg = self.fg if fg is None else fg
        bg = self.bg if bg is None else bg
        if fg == self.fg and bg == self.bg:
            return
        params = []
        if fg >= 8 and not self.bold:
            params.append(1)
            self.bold, self.fg = True, self.fg | 8
        elif fg < 8 and self.bold:
            params.append(0)
            self.fg, self.bg, self.bold = GREY, BLACK, False
        if fg != self.fg:
            params.append(30 + ANSI_OF_TEXT[fg & 7])
            self.fg = fg
        if bg != self.bg:
            params.append(40 + ANSI_OF_TEXT[bg])
            self.bg = bg
        self.sgr(params)

    def char(self, cell):
        ch, fg, bg = cell
        if ch == SPACE:
            fg = None  # a blank shows only its background
        elif ch == FULL:
            bg = None  # a full block shows only its foreground
        if ch < 0x20 or ch == 0x7F:
            raise ValueError("control byte %#x in a picture" % ch)
        self.colour(fg, bg)
        self.out.append(ch)


class IceEncoder:
    """Turns rows of cells whose background may be any of the sixteen colours into ANSI bytes:
    a bright background is its dark one with ESC[5m (attribute bit 7), which only a viewer
    showing iCE colours draws as the bright colour. Bold and blink end only with ESC[0m."""

    def __init__(self):
        self.out = bytearray()
        self.fg, self.bg, self.bold, self.blink = GREY, BLACK, False, False

    def colour(self, fg, bg):
        fg = self.fg if fg is None else fg
        bg = self.bg if bg is None else bg
        if fg == self.fg and bg == self.bg:
            return
        params = []
        if (self.bold and fg < 8) or (self.blink and bg < 8):
            params.append(0)
            self.fg, self.bg, self.bold, self.blink = GREY, BLACK, False, False
        if fg >= 8 and not self.bold:
            params.append(1)
            self.bold, self.fg = True, self.fg | 8
        if bg >= 8 and not self.blink:
            params.append(5)
            self.blink, self.bg = True, self.bg | 8
        if fg != self.fg:
            params.append(30 + ANSI_OF_TEXT[fg & 7])
            self.fg = fg
        if bg != self.bg:
            params.append(40 + ANSI_OF_TEXT[bg & 7])
            self.bg = bg
        self.out += b"\x1b[" + ";".join(str(p) for p in params).encode() + b"m"

    def char(self, cell):
        ch, fg, bg = cell
        if fg == bg:
            # One colour: a blank shows only its background, a full block only its foreground.
            if self.bg == bg or self.fg != fg:
                ch, fg = SPACE, None
            else:
                ch, bg = FULL, None
        self.colour(fg, bg)
        self.out.append(ch)


def encode_ice(rows):
    """ANSI bytes of full 80-column rows of iCE cells: ESC[0m and ESC[2J, then every row by the
    decoder's wrap at column 80, then ESC[0m."""
    enc = IceEncoder()
    enc.out += b"\x1b[0m\x1b[2J"
    for row in rows:
        if len(row) != 80:
            raise ValueError("an iCE row must fill 80 columns")
        for cell in row:
            enc.char(cell)
    enc.out += b"\x1b[0m"
    return bytes(enc.out)


def encode(canvas, clear=True):
    """ANSI bytes of a canvas. A row that reaches column 80 continues by the decoder's own wrap,
    any other row ends with CR LF (never both, which would leave an empty row). Runs of blank
    black cells become cursor-forward moves."""
    enc = Encoder()
    enc.reset()
    if clear:
        enc.out += b"\x1b[2J"
    for y in range(canvas.height):
        row = canvas.cells[y]
        last = max((x for x in range(canvas.width) if not _blank(row[x])), default=-1)
        x = 0
        while x <= last:
            run = 0
            while x + run <= last and _blank(row[x + run]):
                run += 1
            if run >= 4:
                enc.out += b"\x1b[%dC" % run
                x += run
                continue
            cell = row[x]
            if _blank(cell):
                cell = (SPACE, None, BLACK)
            enc.char(cell)
            x += 1
        if last < canvas.width - 1 and y < canvas.height - 1:
            enc.out += b"\r\n"
    enc.reset()
    return bytes(enc.out)


# ----------------------------------------------------------------------------------------------
# SAUCE


def _field(text, size):
    data = text.encode("cp437")
    if len(data) > size:
        raise ValueError("%r is longer than %d bytes" % (text, size))
    return data.ljust(size, b" ")


def sauce_block(title, author, group, date, file_size, lines, comments=(), flags=0):
    """The end mark, the optional comment block and the 128-byte SAUCE record of a character
    file (data type 1, file type 1 = ANSi, 80 columns wide, `lines` rows, TFlags `flags`)."""
    if len(date) != 8 or not date.isdigit():
        raise ValueError("date must be CCYYMMDD digits: %r" % date)
    if len(comments) > 255:
        raise ValueError("too many comment lines")
    record = b"SAUCE" + b"00"
    record += _field(title, 35)
    record += _field(author, 20)
    record += _field(group, 20)
    record += date.encode("ascii")
    record += struct.pack("<I", file_size)
    record += bytes([1, 1])  # data type Character, file type ANSi
    record += struct.pack("<HHHH", 80, lines, 0, 0)
    record += bytes([len(comments), flags])  # comment lines, flags
    record += b"IBM VGA".ljust(22, b"\0")
    assert len(record) == 128
    block = b"\x1a"
    if comments:
        block += b"COMNT" + b"".join(_field(line, 64) for line in comments)
    return block + record


def decoded_rows(data):
    """The number of rows the viewer's decoder uses for `data`: the highest cursor row reached,
    following the same rules (CR eats the next byte, column 80 wraps, 0x1A ends the picture)."""
    x, y, lines, i, n = 1, 1, 0, 0, len(data)
    while i < n:
        ch = data[i]
        i += 1
        if ch == 0x1B:
            i += 1
            params = b""
            while i < n and not chr(data[i]).isalpha():
                params += data[i : i + 1]
                i += 1
            letter = chr(data[i]) if i < n else ""
            i += 1
            vals = [int(p) if p else 0 for p in params.split(b";")] if params else []
            count = vals[0] if vals else 1
            if letter == "A":
                y = max(1, y - count)
            elif letter == "B":
                y = min(200, y + count)
            elif letter == "C":
                x = min(80, x + count)
            elif letter == "D":
                x = max(1, x - count)
            elif letter and letter in "Hf":
                y, x = (vals[0], vals[1] if len(vals) > 1 else 1) if vals else (1, 1)
            elif letter == "J" and vals and vals[0] == 2:
                x = y = 1
        elif ch == 0x0D:
            i += 1
            y += 1
            x = 1
        else:
            x += 1
            if x > 80:
                x, y = 1, y + 1
        lines = max(lines, y)
        if y >= 400:
            break
        if i < n and data[i] == 0x1A:
            break
    return min(lines, 400)
