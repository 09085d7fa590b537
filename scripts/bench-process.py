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
import zipfile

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
            ("viewer start to menu over them, wall (CPU), against that tail",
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
        rows += file_cost_rows(d)
        rows += archive_rows(d)
    peak, cpu = terminal_figures(art)
    if peak is not None:
        rows.append(("viewer peak memory, terminal backend", "%.1f MB" % peak))
        rows.append(("viewer CPU idle at the menu, terminal backend", "%.2f %%" % cpu))
    width = max(len(r[0]) for r in rows)
    for name, value in rows:
        print("%-*s  %s" % (width, name, value))


main()
