#!/usr/bin/env python3
"""The viewer on a slow link: a pseudo-terminal whose reader takes the output at a fixed rate
(10,000 or 2,400 bytes a second, as a serial line or a poor ssh link does), beside one that
takes it at once. A small model terminal runs what each reader took, so that the time the screen
reaches a state is known. Figures:
  - the menu complete: from the start to the moment the screen shows the risen menu whole;
  - a replay's last picture: how much later the slow terminal shows it than the fast one, which
    shows it as the program draws it;
  - the bytes that were still to go to the terminal when the program ended.
Run alone: scripts/slow_link.py [BUILD] [RATE ...]"""
import fcntl
import os
import select
import signal
import struct
import sys
import termios
import time

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
art = os.path.join(root, "examples", "art")


class Model:
    """What the viewer's output leaves on a terminal: a glyph and an SGR state per cell. It knows
    the sequences the renderer sends (CSI H C J m, private modes, DCS and OSC strings)."""

    def __init__(self, cols, rows):
        self.cols, self.rows = cols, rows
        self.cells = [[(" ", "")] * cols for _ in range(rows)]
        self.x = self.y = 0
        self.sgr = ""
        self.pending = b""

    def feed(self, data):
        b = self.pending + data
        i, n = 0, len(b)
        while i < n:
            c = b[i]
            if c == 0x1B:
                end = self.sequence(b, i)
                if end is None:
                    break
                i = end
            elif c < 0x20 or c == 0x7F:
                i += 1
            else:
                length = 1 if c < 0x80 else 2 if c < 0xE0 else 3 if c < 0xF0 else 4
                if i + length > n:
                    break
                glyph = b[i:i + length].decode("utf-8", "replace")
                if 0 <= self.y < self.rows and 0 <= self.x < self.cols:
                    self.cells[self.y][self.x] = (glyph, self.sgr)
                    if self.x < self.cols - 1:
                        self.x += 1
                i += length
        self.pending = b[i:]

    def sequence(self, b, i):
        """Runs the sequence at b[i]; the index after it, or None when it is not all there."""
        n = len(b)
        if i + 1 >= n:
            return None
        kind = b[i + 1]
        if kind in (0x50, 0x5D):  # DCS, OSC: up to ST or BEL
            j = i + 2
            while j < n:
                if b[j] == 0x07 and kind == 0x5D:
                    return j + 1
                if b[j] == 0x1B:
                    return j + 2 if j + 1 < n else None
                j += 1
            return None
        if kind == 0x28:  # ESC ( charset
            return i + 3 if i + 2 < n else None
        if kind != 0x5B:
            return i + 2
        j = i + 2
        while j < n and (0x30 <= b[j] <= 0x3F):
            j += 1
        if j >= n:
            return None
        params, final = b[i + 2:j].decode(), chr(b[j])
        if not params.startswith("?"):
            nums = [int(p) if p.isdigit() else 0 for p in params.split(";")] if params else []
            if final == "H":
                self.y = (nums[0] if nums and nums[0] else 1) - 1
                self.x = (nums[1] if len(nums) > 1 and nums[1] else 1) - 1
            elif final == "C":
                self.x = min(self.cols - 1, self.x + (nums[0] if nums and nums[0] else 1))
            elif final == "J":
                self.cells = [[(" ", self.background())] * self.cols for _ in range(self.rows)]
            elif final == "m":
                self.sgr = self.apply(params)
        return j + 1

    def background(self):
        return "|".join(p for p in self.sgr.split("|") if p.startswith("bg"))

    def apply(self, params):
        """The pen after an SGR, as a canonical string of its foreground, background, blink."""
        state = dict(s.split("=", 1) for s in self.sgr.split("|") if "=" in s)
        p = params.split(";") if params else ["0"]
        k = 0
        while k < len(p):
            v = int(p[k]) if p[k].isdigit() else 0
            if v == 0:
                state = {}
            elif v in (38, 48):
                key = "fg" if v == 38 else "bg"
                if k + 1 < len(p) and p[k + 1] == "2":
                    state[key] = "rgb" + ",".join(p[k + 2:k + 5])
                    k += 4
                elif k + 1 < len(p) and p[k + 1] == "5":
                    state[key] = "p" + p[k + 2]
                    k += 2
            elif 30 <= v <= 37 or 90 <= v <= 97:
                state["fg"] = "a%d" % v
            elif 40 <= v <= 47 or 100 <= v <= 107:
                state["bg"] = "a%d" % v
            elif v == 39:
                state.pop("fg", None)
            elif v == 49:
                state.pop("bg", None)
            elif v == 5:
                state["blink"] = "1"
            elif v == 25:
                state.pop("blink", None)
            k += 1
        return "|".join("%s=%s" % kv for kv in sorted(state.items()))

    def shown(self, skip_rows=()):
        """The screen as compared: glyphs, and the background of every cell and the foreground
        and blink of every glyph that is not blank."""
        out = []
        for y, row in enumerate(self.cells):
            if y in skip_rows:
                continue
            for glyph, sgr in row:
                parts = dict(s.split("=", 1) for s in sgr.split("|") if "=" in s)
                bg = parts.get("bg", "")
                out.append((glyph, bg) if glyph == " " else (glyph, bg, parts.get("fg", ""),
                                                              parts.get("blink", "")))
        return tuple(out)


class Terminal:
    """The viewer in a pseudo-terminal whose reader takes `rate` bytes a second (None: all)."""

    def __init__(self, viewer, rate, cols=100, rows=30, env_extra=None):
        self.rate, self.cols, self.rows = rate, cols, rows
        self.chunks = []  # (seconds, bytes) as the reader took them
        self.taken = 0
        self.carried = 0  # the line's account: bytes carried, or time lost with nothing to carry
        self.started = time.monotonic()
        self.pid, self.master = os.forkpty()
        if self.pid == 0:
            fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))
            os.chdir(art)
            env = {k: v for k, v in os.environ.items()
                   if k not in ("DISPLAY", "WAYLAND_DISPLAY", "VIEWER_COLOR")}
            env.update(TERM="xterm-256color", COLORTERM="truecolor", LANG="C.UTF-8")
            env.update(env_extra or {})
            os.execve(viewer, [viewer], env)
        fcntl.fcntl(self.master, fcntl.F_SETFL,
                    fcntl.fcntl(self.master, fcntl.F_GETFL) | os.O_NONBLOCK)
        self.ended = None

    def seconds(self):
        return time.monotonic() - self.started

    def pump(self):
        """Reads what the rate allows now; notes the end of the program."""
        now = self.seconds()
        # A line has no store of unused time: what it did not carry while nothing was there to
        # carry is lost, beyond a hundredth of a second.
        if self.rate is not None:
            self.carried = max(self.carried, int(self.rate * (now - 0.01)))
        room = 1 << 20 if self.rate is None else int(self.rate * now) - self.carried
        while room > 0:
            try:
                chunk = os.read(self.master, min(room, 4096))
            except (BlockingIOError, OSError):
                break
            if not chunk:
                break
            self.chunks.append((now, chunk))
            self.taken += len(chunk)
            self.carried += len(chunk)
            room -= len(chunk)
        if self.ended is None:
            done, _ = os.waitpid(self.pid, os.WNOHANG)
            if done:
                self.ended = now

    def type(self, data):
        os.write(self.master, data)

    def drain(self, limit=120):
        """Reads on at the rate until nothing more comes; returns the bytes taken after the
        program's end."""
        after = 0
        quiet = 0
        while quiet < 50 and self.seconds() < limit:
            before = self.taken
            self.pump()
            if self.ended is not None:
                after += self.taken - before
            quiet = quiet + 1 if self.taken == before and self.ended is not None else 0
            time.sleep(0.01)
        return after

    def close(self):
        if self.ended is None:
            os.kill(self.pid, signal.SIGKILL)
            os.waitpid(self.pid, 0)
        os.close(self.master)

    def first_time_showing(self, target, after=0.0, skip_rows=()):
        """The first reader time (after `after`) at which the screen is `target`, or None."""
        model = Model(self.cols, self.rows)
        for t, chunk in self.chunks:
            model.feed(chunk)
            if t >= after and model.shown(skip_rows) == target:
                return t
        return None

    def screen_at(self, seconds, skip_rows=()):
        model = Model(self.cols, self.rows)
        for t, chunk in self.chunks:
            if t > seconds:
                break
            model.feed(chunk)
        return model.shown(skip_rows)


def run_together(viewer, rates, script, until):
    """One viewer a terminal, each reading at its rate, the same keys at the same times:
    `script` is a list of (seconds, bytes). Pumps until every program has ended or `until`."""
    terminals = [Terminal(viewer, r) for r in rates]
    typed = 0
    try:
        while True:
            now = min(t.seconds() for t in terminals)
            while typed < len(script) and now >= script[typed][0]:
                for t in terminals:
                    t.type(script[typed][1])
                typed += 1
            for t in terminals:
                t.pump()
            if all(t.ended is not None for t in terminals) or now > until:
                break
            time.sleep(0.005 if None in rates else 0.01)
    except BaseException:
        for t in terminals:
            t.close()
        raise
    return terminals


def menu_seconds(viewer, rate):
    """Seconds from the start until the terminal shows the risen menu whole (the screen it
    shows once everything has arrived)."""
    t = Terminal(viewer, rate)
    try:
        while t.seconds() < 15:
            t.pump()
            time.sleep(0.01)
        final = t.screen_at(1e9)
        return t.first_time_showing(final)
    finally:
        t.close()


def replay_lag(viewer, rate):
    """A replay (the last file: Up, and Enter at 6 s, when the slow terminal has long shown the
    menu) on a fast terminal and on one at `rate`: the time each shows its last picture (every
    row but the prompt's, which sweeps on after it)."""
    fast, slow = run_together(viewer, [None, rate], [(5.7, b"\x1b[A"), (6.0, b"\r")], 22.0)
    try:
        prompt_row = (fast.rows - 25) // 2 + 24
        # The replay's last picture: the screen just before the prompt's sweep began, which is
        # the screen at the end less the prompt row.
        target = fast.screen_at(1e9, skip_rows=(prompt_row,))
        shown_fast = fast.first_time_showing(target, 6.0, (prompt_row,))
        shown_slow = slow.first_time_showing(target, 6.0, (prompt_row,))
        return shown_fast, shown_slow
    finally:
        fast.close()
        slow.close()


def exit_tail(viewer, rate):
    """Bytes the slow terminal took after the program had ended, for Esc at 1.5 s and a key
    3 s later at the exit panel; and the end time."""
    (t,) = run_together(viewer, [rate], [(1.5, b"\x1b"), (4.5, b"q")], 60.0)
    try:
        after = t.drain()
        return t.ended, after
    finally:
        t.close()


def figures(build, rates=(10000, 2400)):
    viewer = os.path.join(os.path.abspath(build), "viewer", "viewer")
    rows = []
    fast_menu = menu_seconds(viewer, None)
    rows.append(("viewer start to the whole menu on screen, fast terminal", "%.2f s" % fast_menu))
    for rate in rates:
        m = menu_seconds(viewer, rate)
        rows.append(("  the same on a terminal taking %d B/s (goal: %s)" %
                     (rate, "1.5 s" if rate >= 10000 else "6 s"),
                     "%.2f s" % m if m is not None else "never"))
    for rate in rates:
        f, s = replay_lag(viewer, rate)
        lag = "%.2f s" % (s - f) if f is not None and s is not None else "never"
        rows.append(("a replay's last picture on a %d B/s terminal, after the program drew it "
                     "(goal: %s)" % (rate, "1.5 s" if rate >= 10000 else "6 s"), lag))
    for rate in rates:
        end, after = exit_tail(viewer, rate)
        rows.append(("  exit at %d B/s: bytes still to go at the end" % rate, "%d" % after))
    return rows


if __name__ == "__main__":
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    rates = [int(r) for r in sys.argv[2:]] or [10000, 2400]
    for name, value in figures(build, rates):
        print("%-72s %s" % (name, value))
