#!/usr/bin/env python3
"""Whole-process figures of the viewer: the bare start-up in an empty folder beside a trivial
process (`true`) and `tail -c 1 /dev/null`, and the shared libraries it loads, start-up time to a menu that takes keys (the 25 paced
rise steps cost nothing on the headless PC's virtual clock), peak memory, idle CPU and idle
wakeups in the terminal backend (in tmux) and in the window, the time the exit takes on a
slow terminal against a fast one, and on terminals that take 10,000 and 2,400 bytes a second
the time to the whole menu, a replay's last picture and what is left to go at the end
(slow_link.py). Prints one table row per figure."""
import fcntl
import os
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import slow_link  # noqa: E402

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


def startup_seconds(directory, runs=5, path=None):
    return median_run([viewer, "--headless"] + ([path] if path else []), directory, runs, 124)[0]


def median_run(argv, directory, runs, status):
    """Median wall time of whole runs, and the peak resident size (MB) of one more run, taken by
    GNU time (the resource usage of a child of this process would include the forked copy of
    this process before the exec)."""
    times, cpus = [], []
    for _ in range(runs):
        t = time.perf_counter()
        p = subprocess.Popen(argv, cwd=directory, stdout=subprocess.DEVNULL)
        _, wait_status, usage = os.wait4(p.pid, 0)
        times.append(time.perf_counter() - t)
        cpus.append(usage.ru_utime + usage.ru_stime)
        if os.waitstatus_to_exitcode(wait_status) != status:
            raise SystemExit("%s ended with %d" % (argv[0], os.waitstatus_to_exitcode(wait_status)))
    times.sort()
    cpus.sort()
    median_run.cpu = cpus[len(cpus) // 2]
    peak = None
    if runs > 1 and os.path.exists("/usr/bin/time"):
        r = subprocess.run(["/usr/bin/time", "-f", "%M"] + argv, cwd=directory,
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        peak = int(r.stderr.strip().splitlines()[-1]) / 1024
    return times[len(times) // 2], peak


def file_cost_rows(directory, runs=15):
    """The viewer's start to menu over many files, against tail reading the same 129 bytes of
    each file (the floor: open, read of the tail, close), run alternately as whole processes."""
    files = sorted(f for f in os.listdir(directory) if f.endswith(".ANS"))
    tails, starts, tail_cpus, start_cpus = [], [], [], []
    for _ in range(runs):
        tails.append(median_run(["tail", "-q", "-c", "129"] + files, directory, 1, 0)[0])
        tail_cpus.append(median_run.cpu)
        starts.append(median_run([viewer, "--headless"], directory, 1, 124)[0])
        start_cpus.append(median_run.cpu)
    mid = lambda l: sorted(l)[runs // 2]
    tail, start, tail_cpu, start_cpu = mid(tails), mid(starts), mid(tail_cpus), mid(start_cpus)
    return [("`tail -q -c 129` over the same 1,759 files, wall (CPU)",
             "%.1f ms (%.1f ms)" % (tail * 1000, tail_cpu * 1000)),
            ("viewer start to menu over them, wall (CPU), against that tail (goal: within 1.3x)",
             "%.1f ms (%.1f ms), %.2fx (%.2fx)" % (start * 1000, start_cpu * 1000, start / tail,
                                                  start_cpu / tail_cpu))]


def archive_rows(directory, runs=9):
    """Start to menu from a ZIP of the files against the same files in the folder."""
    rows = []
    with tempfile.TemporaryDirectory() as d:
        pack = os.path.join(d, "pack.zip")
        with zipfile.ZipFile(pack, "w", zipfile.ZIP_DEFLATED) as z:
            for f in sorted(os.listdir(directory)):
                z.write(os.path.join(directory, f), "pack/" + f)
        folder, folder_peak = median_run([viewer, "--headless", directory], d, runs, 124)
        folder_cpu = median_run.cpu
        archive, archive_peak = median_run([viewer, "--headless", pack], d, runs, 124)
        archive_cpu = median_run.cpu
        rows.append(("viewer start to menu, the 1,759 files in a ZIP against the folder, wall (CPU)",
                     "%.1f vs %.1f ms, %.2fx (%.1f vs %.1f ms, %.2fx)" %
                     (archive * 1000, folder * 1000, archive / folder, archive_cpu * 1000,
                      folder_cpu * 1000, archive_cpu / folder_cpu)))
        if archive_peak is not None:
            rows.append(("viewer peak memory, ZIP / folder (headless)",
                         "%.1f MB / %.1f MB" % (archive_peak, folder_peak)))
    return rows


def make_shelf(directory, packs):
    """A collection of `packs` small ZIPs (two art files and a FILE_ID.DIZ each)."""
    art = b"\x1b[1;36m" + b"\xdb\xb2\xb1\xb0" * 19 + b"\r\n\x1a"
    for i in range(packs):
        with zipfile.ZipFile(os.path.join(directory, "pack%05d.zip" % i), "w") as z:
            z.writestr("P%05dA.ANS" % i, art)
            z.writestr("P%05dB.ANS" % i, art)
            z.writestr("FILE_ID.DIZ", b"Pack %d of the bench collection\r\n" % i)


def shelf_rows(runs=9):
    """Time to the shelf on screen (the whole run of `viewer --headless FOLDER`, which ends when
    the shelf first looks for a key) and peak memory, for 5,000 packs against one."""
    with tempfile.TemporaryDirectory() as one, tempfile.TemporaryDirectory() as many:
        make_shelf(one, 1)
        make_shelf(many, 5000)
        t_one, peak_one = median_run([viewer, "--headless", one], one, runs, 124)
        t_many, peak_many = median_run([viewer, "--headless", many], many, runs, 124)
        # Every pack described: 4 a frame on the virtual clock, 1,250 frames.
        t_all, peak_all = median_run([viewer, "--headless", "--keys", "wait:1300", many], many, 3,
                                     124)
    rows = [("viewer start to the shelf on screen, 5,000 ZIPs against 1 (goal: 0.5 s)",
             "%.1f vs %.1f ms, %.2fx" % (t_many * 1000, t_one * 1000, t_many / t_one))]
    if peak_many is not None:
        rows.append(("  peak memory, 5,000 ZIPs / 1 (goal: 32 MiB)",
                     "%.1f MB / %.1f MB" % (peak_many, peak_one)))
    rows.append(("  all 5,000 packs described (headless, no waiting), wall; peak memory",
                 "%.2f s; %s" % (t_all, "%.1f MB" % peak_all if peak_all is not None else "-")))
    return rows


def collection_rows(runs=9, count=3372):
    """Start to menu from a ZIP and a 7z of many small art files, side by side with the same
    archive unpacked to /dev/null by unzip and 7z (the floor: every member expanded once) and
    with the same files in a folder; peak memory of each."""
    rows = []
    with tempfile.TemporaryDirectory() as d:
        files = os.path.join(d, "files")
        os.mkdir(files)
        make_many(files, count)
        names = sorted(os.listdir(files))
        pack = os.path.join(d, "pack.zip")
        with zipfile.ZipFile(pack, "w", zipfile.ZIP_DEFLATED) as z:
            for f in names:
                z.write(os.path.join(files, f), "pack/" + f)
        folder, folder_peak = median_run([viewer, "--headless", files], d, runs, 124)
        rows.append(("viewer start to menu, %d files in a folder" % count,
                     "%.1f ms, peak %.1f MB" % (folder * 1000, folder_peak or 0)))
        archives = [("ZIP", pack, ["unzip", "-p", pack])]
        if shutil.which("7z"):
            seven = os.path.join(d, "pack.7z")
            subprocess.run(["7z", "a", "-bd", "-mx=5", seven, "files"], cwd=d, check=True,
                           stdout=subprocess.DEVNULL)
            archives.append(("7z", seven, ["7z", "x", "-so", seven]))
        folder_cpu = median_run.cpu
        for kind, path, reference in archives:
            start, peak = median_run([viewer, "--headless", path], d, runs, 124)
            start_cpu = median_run.cpu
            if shutil.which(reference[0]):
                floor, _ = median_run(reference, d, runs, 0)
                floor_cpu = median_run.cpu
                rows.append(("viewer start to menu, the files in a %s, against %s, wall (CPU) "
                             "(goal: 1.5x)" % (kind, " ".join([reference[0]] + reference[1:-1])),
                             "%.1f vs %.1f ms, %.2fx (%.1f vs %.1f ms, %.2fx); folder %.2fx (%.2fx)"
                             % (start * 1000, floor * 1000, start / floor, start_cpu * 1000,
                                floor_cpu * 1000, start_cpu / floor_cpu, start / folder,
                                start_cpu / folder_cpu)))
            else:
                rows.append(("viewer start to menu, the files in a %s" % kind,
                             "%.1f ms, %.2fx the folder (%s not installed)" %
                             (start * 1000, start / folder, reference[0])))
            if peak is not None:
                rows.append(("  peak memory (goal: under 16 MiB), folder %.1f MB" % folder_peak,
                             "%.1f MB" % peak))
    return rows


# Libraries a terminal or headless run must not load: they belong to the window and the sound.
DISPLAY_AND_AUDIO = ("libSDL2", "libX11", "libwayland", "libpulse", "libasound")


def bare_start(directory, runs=41):
    """Median wall times of `viewer --headless --dump state`, of `true` and of
    `tail -c 1 /dev/null` (a small C++-free program that opens and reads a file, as the viewer's
    start does at the least), run alternately."""
    viewer_run = [viewer, "--headless", "--dump", "state"]
    trivial = [shutil.which("true") or "/bin/true"]
    tail = [shutil.which("tail") or "/usr/bin/tail", "-c", "1", "/dev/null"]
    times = {0: [], 1: [], 2: []}
    for _ in range(runs):
        for k, argv in enumerate((viewer_run, trivial, tail)):
            t = time.perf_counter()
            subprocess.run(argv, cwd=directory, stdout=subprocess.DEVNULL)
            times[k].append(time.perf_counter() - t)
    return [sorted(times[k])[runs // 2] for k in (0, 1, 2)]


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


def terminal_figures(directory, idle_seconds=60, wakeup_seconds=10):
    if not shutil.which("tmux"):
        return None
    # A tmux server of its own, so that nothing else on the machine interferes.
    tmux = ["tmux", "-L", "viewer-bench-%d" % os.getpid(), "-f", "/dev/null"]
    subprocess.run(tmux + ["new-session", "-d", "-x", "100", "-y", "30", "-c", directory,
                           viewer], check=True)
    try:
        time.sleep(2)
        pid = subprocess.run(tmux + ["display", "-p", "#{pane_pid}"],
                             capture_output=True, text=True).stdout.strip()
        def cpu_ticks():
            with open("/proc/%s/stat" % pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            return int(fields[11]) + int(fields[12])
        program = int(pid)  # the pane runs the viewer itself
        before = cpu_ticks()
        woken = wakeups(program)
        time.sleep(wakeup_seconds)
        woken = (wakeups(program) - woken) / wakeup_seconds
        time.sleep(idle_seconds - wakeup_seconds)
        cpu = (cpu_ticks() - before) / os.sysconf("SC_CLK_TCK") / idle_seconds * 100
        counts = strace_counts(program, wakeup_seconds, SLEEP_CALLS)
        with open("/proc/%s/status" % pid) as f:
            peak = next(int(l.split()[1]) for l in f if l.startswith("VmHWM"))
        return peak / 1024, cpu, woken, counts
    finally:
        subprocess.run(tmux + ["kill-server"])


def slow_link_seconds(directory, rate, esc_at=1.5, key_after=3.0):
    """Seconds from the start of the viewer in a 100x30 pseudo-terminal to its end, when Esc is
    typed at `esc_at` s and a key `key_after` s later, while the terminal takes its output at
    `rate` bytes a second (None: as fast as it comes)."""
    started = time.monotonic()
    pid, master = os.forkpty()
    if pid == 0:
        fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 30, 100, 0, 0))
        os.chdir(directory)
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env.update(TERM="xterm-256color", COLORTERM="truecolor")
        os.execve(viewer, [viewer], env)
    fcntl.fcntl(master, fcntl.F_SETFL, fcntl.fcntl(master, fcntl.F_GETFL) | os.O_NONBLOCK)
    taken = 0
    typed = []
    ended = None
    try:
        while ended is None:
            now = time.monotonic() - started
            if not typed and now >= esc_at:
                os.write(master, b"\x1b")
                typed.append(now)
            elif len(typed) == 1 and now >= typed[0] + key_after:
                os.write(master, b"q")
                typed.append(now)
            room = 1 << 20 if rate is None else int(rate * now) - taken
            while room > 0:
                try:
                    chunk = os.read(master, min(room, 4096))
                except (BlockingIOError, OSError):
                    break
                if not chunk:
                    break
                taken += len(chunk)
                room -= len(chunk)
            done, status = os.waitpid(pid, os.WNOHANG)
            if done:
                ended = time.monotonic() - started
                break
            select.select([], [], [], 0.002 if rate is None else 0.01)
            if now > 120:
                os.kill(pid, signal.SIGKILL)
                os.waitpid(pid, 0)
                raise SystemExit("the viewer did not end on a %s B/s terminal" % rate)
    finally:
        os.close(master)
    return ended


def strace_counts(pid, seconds, calls):
    """System calls of a running process and its threads over `seconds`, by name."""
    if not shutil.which("strace"):
        return None
    trace = subprocess.Popen(["strace", "-f", "-c", "-p", str(pid)], stderr=subprocess.PIPE,
                             stdout=subprocess.DEVNULL, text=True)
    time.sleep(seconds)
    trace.send_signal(signal.SIGINT)
    report = trace.communicate()[1]
    counts = {}
    for line in report.splitlines():
        fields = line.split()
        if len(fields) >= 5 and fields[-1] in calls and fields[3].isdigit():
            counts[fields[-1]] = int(fields[3])
    return counts


def process_ticks(pid):
    """CPU time of a process so far (user and system), in clock ticks."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def wakeups(pid):
    """Voluntary context switches of a process and all its threads: how often it slept."""
    total = 0
    for task in os.listdir("/proc/%d/task" % pid):
        with open("/proc/%d/task/%s/status" % (pid, task)) as f:
            for line in f:
                if line.startswith("voluntary_ctxt_switches"):
                    total += int(line.split()[1])
    return total


SLEEP_CALLS = ("ppoll", "poll", "read", "pselect6", "select", "epoll_wait", "futex",
               "clock_nanosleep", "nanosleep")


def window_idle(directory, seconds=10):
    """Wakeups a second and system calls of the viewer idle at its menu in a window on a virtual
    X display (Xvfb)."""
    if not shutil.which("Xvfb"):
        return None
    display = ":%d" % (90 + os.getpid() % 50)
    xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(1)
        env = dict(os.environ, DISPLAY=display, SDL_AUDIODRIVER="dummy")
        env.pop("SDL_VIDEODRIVER", None)
        program = subprocess.Popen([viewer, "--window"], cwd=directory, env=env,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        try:
            time.sleep(2)
            before = wakeups(program.pid)
            ticks = process_ticks(program.pid)
            time.sleep(seconds)
            rate = (wakeups(program.pid) - before) / seconds
            cpu = (process_ticks(program.pid) - ticks) / os.sysconf("SC_CLK_TCK") / seconds * 100
            counts = strace_counts(program.pid, seconds, SLEEP_CALLS)
            return rate, cpu, counts
        finally:
            program.terminate()
            program.wait()
    finally:
        xvfb.terminate()
        xvfb.wait()


def main():
    rows = []
    with tempfile.TemporaryDirectory() as d:
        viewer_s, true_s, tail_s = bare_start(d)
        libraries = loaded_libraries(d)
    rows.append(("viewer --headless --dump state, empty folder", "%.2f ms" % (viewer_s * 1000)))
    rows.append(("true (a trivial process), same runs", "%.2f ms" % (true_s * 1000)))
    rows.append(("tail -c 1 /dev/null, same runs", "%.2f ms" % (tail_s * 1000)))
    rows.append(("  ratio to true (goal: within 2x)", "%.2fx" % (viewer_s / true_s)))
    rows.append(("  ratio to tail (goal: within 1.3x)", "%.2fx" % (viewer_s / tail_s)))
    rows.append(("  shared libraries loaded", "%d: %s" % (len(libraries), " ".join(libraries))))
    bad = [n for n in libraries if n.startswith(DISPLAY_AND_AUDIO)]
    rows.append(("  display or audio libraries among them", ", ".join(bad) if bad else "none"))
    rows.append(("viewer start to menu, bundled art pack (headless)", "%.1f ms" % (startup_seconds(art) * 1000)))
    with tempfile.TemporaryDirectory() as d:
        make_many(d, 1759)
        rows.append(("viewer start to menu, 1,759 files (headless)", "%.1f ms" % (startup_seconds(d) * 1000)))
        rows += file_cost_rows(d)
        rows += archive_rows(d)
    rows += collection_rows()
    rows += shelf_rows()
    figures = terminal_figures(art)
    if figures is not None:
        peak, cpu, woken, counts = figures
        rows.append(("viewer peak memory, terminal backend", "%.1f MB" % peak))
        rows.append(("viewer CPU idle at the menu over 60 s, terminal backend", "%.3f %%" % cpu))
        rows.append(("viewer wakeups a second idle at the menu, terminal backend", "%.1f" % woken))
        if counts is not None:
            rows.append(("  system calls in 10 s idle at the menu (strace)",
                         " ".join("%s %d" % kv for kv in sorted(counts.items())) or "none"))
    window = window_idle(art)
    if window is not None:
        rate, cpu, counts = window
        rows.append(("viewer wakeups a second idle at the menu, window (Xvfb)", "%.1f" % rate))
        rows.append(("viewer CPU idle at the menu over 10 s, window (Xvfb)", "%.2f %%" % cpu))
        if counts is not None:
            rows.append(("  system calls in 10 s idle at the menu (strace)",
                         " ".join("%s %d" % kv for kv in sorted(counts.items())) or "none"))
    fast = slow_link_seconds(art, None)
    rows.append(("viewer Esc, key 3 s later at the exit panel: start to end, fast terminal",
                 "%.2f s" % fast))
    for rate in (1000, 50, 10):
        t = slow_link_seconds(art, rate * 1000)
        rows.append(("  the same on a terminal taking %d KB/s" % rate,
                     "%.2f s (+%.2f s)" % (t, t - fast)))
    rows += slow_link.figures(build)
    width = max(len(r[0]) for r in rows)
    for name, value in rows:
        print("%-*s  %s" % (width, name, value))


if __name__ == "__main__":
    main()
