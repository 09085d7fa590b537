#!/usr/bin/env python3
"""Whole-process figures of the viewer: start-up time to a menu that takes keys (the 25 paced
rise steps cost nothing on the headless PC's virtual clock), peak memory and idle CPU in the
terminal backend (in tmux). Prints one table row per figure."""
import os
import shutil
import subprocess
import sys
import tempfile
import time

build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
viewer = os.path.join(build, "viewer", "viewer")
root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
art = os.path.join(root, "examples", "art")


def sauce(title, author, group, date):
    fields = [title.ljust(35), author.ljust(20), group.ljust(20), date]
    return (b"SAUCE00" + "".join(fields).encode()).ljust(128, b"\0")


def make_many(directory, count):
    body = b"".join(b"\x1b[1;3%dm" % (1 + r % 7) + b"\xdb\xb2\xb1\xb0" * 19 + b"\r\n" for r in range(20))
    for i in range(count):
        with open(os.path.join(directory, "F%05d.ANS" % i), "wb") as f:
            f.write(body + b"\x1a" + sauce("Piece %d" % i, "Bench", "Oxil", "19941224"))


def startup_seconds(directory, runs=5):
    times = []
    for _ in range(runs):
        t = time.perf_counter()
        r = subprocess.run([viewer, "--headless"], cwd=directory, stdout=subprocess.DEVNULL)
        times.append(time.perf_counter() - t)
        if r.returncode != 124:
            raise SystemExit("viewer --headless ended with %d" % r.returncode)
    times.sort()
    return times[len(times) // 2]


def terminal_figures(directory, idle_seconds=10):
    if not shutil.which("tmux"):
        return None, None
    session = "viewer-bench-%d" % os.getpid()
    subprocess.run(["tmux", "new-session", "-d", "-s", session, "-x", "100", "-y", "30",
                    "-c", directory, viewer], check=True)
    try:
        time.sleep(2)
        pid = subprocess.run(["tmux", "display", "-t", session, "-p", "#{pane_pid}"],
                             capture_output=True, text=True).stdout.strip()
        def cpu_ticks():
            with open("/proc/%s/stat" % pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            return int(fields[11]) + int(fields[12])
        before = cpu_ticks()
        time.sleep(idle_seconds)
        cpu = (cpu_ticks() - before) / os.sysconf("SC_CLK_TCK") / idle_seconds * 100
        with open("/proc/%s/status" % pid) as f:
            peak = next(int(l.split()[1]) for l in f if l.startswith("VmHWM"))
        return peak / 1024, cpu
    finally:
        subprocess.run(["tmux", "kill-session", "-t", session])


def main():
    rows = []
    rows.append(("viewer start to menu, bundled art pack (headless)", "%.1f ms" % (startup_seconds(art) * 1000)))
    with tempfile.TemporaryDirectory() as d:
        make_many(d, 1759)
        rows.append(("viewer start to menu, 1,759 files (headless)", "%.1f ms" % (startup_seconds(d) * 1000)))
    peak, cpu = terminal_figures(art)
    if peak is not None:
        rows.append(("viewer peak memory, terminal backend", "%.1f MB" % peak))
        rows.append(("viewer CPU idle at the menu, terminal backend", "%.2f %%" % cpu))
    width = max(len(r[0]) for r in rows)
    for name, value in rows:
        print("%-*s  %s" % (width, name, value))


main()
