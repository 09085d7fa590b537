#!/usr/bin/env python3
"""Whole-process figures of the viewer: the bare start-up in an empty folder beside a trivial
process (`true`) and the shared libraries it loads, start-up time to a menu that takes keys (the
25 paced rise steps cost nothing on the headless PC's virtual clock), peak memory and idle CPU in
the terminal backend (in tmux). Prints one table row per figure."""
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


# Libraries a terminal or headless run must not load: they belong to the window and the sound.
DISPLAY_AND_AUDIO = ("libSDL2", "libX11", "libwayland", "libpulse", "libasound")


def bare_start(directory, runs=41):
    """Median wall time of `viewer --headless --dump state` and of `true`, run alternately."""
    viewer_run = [viewer, "--headless", "--dump", "state"]
    trivial = [shutil.which("true") or "/bin/true"]
    times = {0: [], 1: []}
    for _ in range(runs):
        for k, argv in enumerate((viewer_run, trivial)):
            t = time.perf_counter()
            subprocess.run(argv, cwd=directory, stdout=subprocess.DEVNULL)
            times[k].append(time.perf_counter() - t)
    return [sorted(times[k])[runs // 2] for k in (0, 1)]


def loaded_libraries(directory):
    """The shared objects the dynamic loader loads for `viewer --headless --dump state`."""
    env = dict(os.environ, LD_DEBUG="files")
    r = subprocess.run([viewer, "--headless", "--dump", "state"], cwd=directory, env=env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    names = []
    for line in r.stderr.splitlines():
        if "file=" in line and ("needed by" in line or "dynamically loaded" in line):
            name = os.path.basename(line.split("file=", 1)[1].split()[0])
            if name not in names:
                names.append(name)
    return names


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
    with tempfile.TemporaryDirectory() as d:
        viewer_s, true_s = bare_start(d)
        libraries = loaded_libraries(d)
    rows.append(("viewer --headless --dump state, empty folder", "%.2f ms" % (viewer_s * 1000)))
    rows.append(("true (a trivial process), same runs", "%.2f ms" % (true_s * 1000)))
    rows.append(("  ratio (goal: within 2x)", "%.2fx" % (viewer_s / true_s)))
    rows.append(("  shared libraries loaded", "%d: %s" % (len(libraries), " ".join(libraries))))
    bad = [n for n in libraries if n.startswith(DISPLAY_AND_AUDIO)]
    rows.append(("  display or audio libraries among them", ", ".join(bad) if bad else "none"))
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
