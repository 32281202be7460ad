"""The program's speed and memory as a user meets them, each figure beside a
peer measured in the same run, interleaved (A B A B), with medians and
spread, and a closing table of which goals are met.

Run by bench/run-figures.sh on a private Xvfb. Sizes and repetitions:
  BENCH_QUICK=1   small histories and few runs (a minute or two)
  BENCH_SIZES     history sizes, e.g. "1000000 4000000"
  RUNS            rounds of each interleaved comparison
  BENCH_ONLY      a subset of: paste wayland copies starts sessions
Every program run gets a folder of its own; the start and Delete figures end
at the moment a painted image went to the window (bench/paint_probe, loaded
into the program, reports it), the close figure when the process has ended.
"""

import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "x11"))
import harness  # noqa: E402

BUILD = os.environ.get("BUILD", os.path.join(ROOT, "build"))
PROGRAM = os.environ.get("MORUNATA_BIN", os.path.join(BUILD, "morunata"))
BARE = os.path.join(BUILD, "bench", "bare_window")
PASTE_TIMER = os.path.join(BUILD, "bench", "paste_timer")
X11_DIRECT_OWNER = os.path.join(BUILD, "bench", "x11_direct_owner")
GRAB_KEY = os.path.join(BUILD, "tests", "x11", "grab_key")
WAYLAND_PASTE_TIMER = os.path.join(BUILD, "bench", "wayland_paste_timer")
PAINT_PROBE = os.path.join(BUILD, "bench", "libpaint_probe.so")
QUICK = os.environ.get("BENCH_QUICK") == "1"
SIZES = [int(s) for s in os.environ.get("BENCH_SIZES", "100000 400000" if QUICK else "1000000 4000000").split()]
RUNS = int(os.environ.get("RUNS", "2" if QUICK else "5"))
# The start alone is measured up to the largest history, beside an empty one.
START_SIZES = [int(s) for s in os.environ.get(
    "BENCH_START_SIZES", "100000 400000" if QUICK else "1000000 4000000 16000000").split()]
ONLY = os.environ.get("BENCH_ONLY", "paste wayland copies starts sessions").split()
SMALL = 10000  # the small history the Delete key is compared with
DELETES = 5  # Delete presses per session
COPIES = 100  # copies per burst, COPY_INTERVAL apart
COPY_INTERVAL = 0.05
# Short turns, many rounds: the owners' figures come from moments close
# together, whatever the machine's load does meanwhile.
PASTE_BLOCK = 5 if QUICK else 10  # pastes per owner and round
PASTE_ROUNDS = 2 * RUNS
PASTE_GAP = 0.15  # between pastes: past the new offer that follows each

x = harness.CurrentDisplay()
work = tempfile.mkdtemp(prefix="morunata-figures-")
goals = []  # (goal, met, figures)


def fail(message):
    sys.exit("figures.py: " + message)


# ---- figures ----------------------------------------------------------------

def spread(values, unit="ms", digits=1):
    """Median and range of a list of figures."""
    if not values:
        return "-"
    f = "%%.%df" % digits
    return (f + " %s [" + f + "-" + f + "]") % (statistics.median(values), unit, min(values), max(values))


def goal(text, met, figures):
    goals.append((text, met, figures))


def size_name(n):
    return "%gM" % (n / 1e6) if n >= 1000000 else "%gk" % (n / 1e3)


# ---- histories --------------------------------------------------------------

_histories = {}


def history_file(entries):
    """A history of short entries, 62 bytes on average with the CR LF."""
    if entries not in _histories:
        path = os.path.join(work, "history-%d.dat" % entries)
        with open(path, "wb") as out:
            subprocess.run(["awk", "-v", "n=%d" % entries, r'''BEGIN {
  pad = "the quick brown fox jumps over the lazy dog 0123456789 THE QUICK BROWN FOX JUMPS OVER"
  for (i = 0; i < n; i++) printf "%08d %s\r\n", i, substr(pad, 1, 11 + (i * 37) % 81)
}'''], stdout=out, check=True)
        _histories[entries] = path
    return _histories[entries]


def new_home(entries, fresh=False):
    """fresh: the history just copied, its bytes not on the disk yet."""
    home = tempfile.mkdtemp(prefix="home-", dir=work)
    if entries:
        target = os.path.join(home, harness.HISTORY)
        shutil.copyfile(history_file(entries), target)
        # On the disk, as the last close left it: the program's first
        # flush then waits for its own few bytes only.
        if not fresh:
            with open(target, "rb") as f:
                os.fsync(f.fileno())
    return home


# ---- a program run ----------------------------------------------------------

class Run:
    """One start of a program with its trace read as it comes. started is the
    monotonic time just before the process was made."""

    def __init__(self, args, home=None, env=None, probe=True):
        self.home = home
        self.traces = []
        self.cond = threading.Condition()
        env = dict(env or x.env, **({"LD_PRELOAD": PAINT_PROBE} if probe else {}))
        self.started = time.monotonic_ns()
        self.proc = subprocess.Popen(args, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        self.rusage = None

    @classmethod
    def program(cls, entries, probe=True, fresh=False):
        """probe: with bench/paint_probe, for painted_after; fresh: see new_home."""
        home = new_home(entries, fresh)
        return cls([PROGRAM], home, dict(x.env, MORUNATA_HOME=home), probe)

    def _read(self):
        for line in self.proc.stderr:
            words = line.split()
            if len(words) == 2 and words[0] == b"painted":
                with self.cond:
                    self.traces.append(int(words[1]))
                    self.cond.notify_all()

    def painted_after(self, after_ns, timeout=60):
        """The first paint that reached the window after the given time."""
        deadline = time.monotonic() + timeout
        with self.cond:
            while True:
                later = [t for t in self.traces if t > after_ns]
                if later:
                    return later[0]
                left = deadline - time.monotonic()
                if left <= 0 or self.proc.poll() is not None:
                    fail("no paint of %s within %d s" % (self.proc.args[0], timeout))
                self.cond.wait(left)

    def window(self):
        return harness.wait_for_window(x, harness.TITLE)

    def cpu_ns(self):
        """CPU time of all the process's threads so far."""
        total = 0
        task = "/proc/%d/task" % self.proc.pid
        for tid in os.listdir(task):
            try:
                with open(os.path.join(task, tid, "schedstat")) as f:
                    total += int(f.read().split()[0])
            except OSError:
                pass
        return total

    def idle(self, quiet_ms=300, timeout=60):
        """Waits until the process has used no CPU for a while."""
        deadline = time.monotonic() + timeout
        last = self.cpu_ns()
        while time.monotonic() < deadline:
            time.sleep(quiet_ms / 1000)
            now = self.cpu_ns()
            if now - last < 2e6:
                return
            last = now
        fail("the program never went idle")

    def rss_bytes(self):
        with open("/proc/%d/status" % self.proc.pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) * 1024
        return 0

    def wait(self, timeout=120):
        """Waits for the end; the moment it ended and its resource use."""
        deadline = time.monotonic() + timeout
        while True:
            pid, status, usage = os.wait4(self.proc.pid, os.WNOHANG)
            if pid:
                ended = time.monotonic_ns()
                self.proc.returncode = os.waitstatus_to_exitcode(status)
                self.rusage = usage
                return ended
            if time.monotonic() > deadline:
                self.proc.kill()
                fail("the program did not end")
            time.sleep(0.001)

    def kill(self):
        if self.proc.returncode is None:
            self.proc.kill()
            self.wait()

    def cleanup(self):
        self.kill()
        if self.home:
            shutil.rmtree(self.home, ignore_errors=True)


def xdotool(*args):
    subprocess.run(["xdotool", *args], env=x.env, check=True, stdout=subprocess.DEVNULL)


def focus(window):
    # No window manager runs here: the focus is set once and stays.
    xdotool("windowfocus", "--sync", window)


# ---- paste round trip -------------------------------------------------------

def paste_ms():
    started = time.perf_counter()
    out = subprocess.run(["xclip", "-o", "-selection", "clipboard", "-t", "UTF8_STRING"], env=x.env,
                         capture_output=True, check=True).stdout
    return (time.perf_counter() - started) * 1000, out


class PasteTimer:
    """One client, the same for every owner, that times the owner's part
    of a paste (request to text in hand) with no program start around it:
    bench/paste_timer on X11, bench/wayland_paste_timer on Wayland."""

    def __init__(self, program=PASTE_TIMER, env=None):
        self.proc = subprocess.Popen([program], env=env or x.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE)

    def paste(self):
        self.proc.stdin.write(b"paste\n")
        self.proc.stdin.flush()
        words = self.proc.stdout.readline().split()
        if len(words) != 3:
            fail("paste_timer ended")
        return int(words[0]) / 1000, words[2]

    def stop(self):
        self.proc.stdin.close()
        self.proc.wait(10)


def p95(values):
    return sorted(values)[max(0, int(len(values) * 0.95) - 1)]


def bench_paste():
    for tool in (PASTE_TIMER, GRAB_KEY, X11_DIRECT_OWNER):
        if not os.access(tool, os.X_OK):
            fail(tool + " is not built")
    # The floor beside the peers: a Qt program whose window thread owns the
    # clipboard on a connection of its own, with no thread between the
    # request and its answer.
    owners = ["morunata", "xclip -i", "copyq", "direct"]
    print("\n== paste round trip: %d pastes per owner and round, each `xclip -o` followed by one of a single\n"
          "   timing client (the owner's part alone); %d rounds, the owners' order turning (A B C D, B C D A, ...);\n"
          "   a window of another client has the focus meanwhile, as the program pasted into would; direct: a Qt\n"
          "   program that owns the clipboard on a connection its window thread reads itself"
          % (PASTE_BLOCK, PASTE_ROUNDS))
    run = Run.program(0, probe=False)
    window = run.window()
    focus(window)
    xdotool("key", "ctrl+Insert")
    for i in range(3):
        harness.copy(x, b"entry %d" % i)
        time.sleep(0.2)
    times = {owner: [] for owner in owners}
    owner_part = {owner: [] for owner in owners}
    by_round = {owner: [] for owner in owners}
    cpu_per_paste = []
    timer = PasteTimer()
    # The program a user pastes into has the focus, not the owner: a window
    # of another client takes it for the timed pastes.
    editor = subprocess.Popen([GRAB_KEY, "focus"], env=x.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    words = editor.stdout.readline().split()
    if words[:1] != [b"focused"]:
        fail("grab_key did not take the focus")
    editor_window = words[1].decode()
    try:
        for r in range(PASTE_ROUNDS):
            for owner in owners[r % len(owners):] + owners[:r % len(owners)]:
                copyq = direct = None
                if owner == "morunata":
                    focus(window)
                    xdotool("key", "alt+BackSpace")
                    harness.wait_until(lambda: paste_ms()[1].startswith(b"entry "), 20)
                elif owner == "xclip -i":
                    focus(window)
                    xdotool("key", "ctrl+Delete")
                    time.sleep(0.2)
                    harness.copy(x, b"entry 0\r\n")
                    harness.wait_until(lambda: paste_ms()[1] == b"entry 0\r\n", 20)
                elif owner == "direct":
                    focus(window)
                    xdotool("key", "ctrl+Delete")
                    time.sleep(0.2)
                    direct = subprocess.Popen([X11_DIRECT_OWNER, "entry 0\r\n"], env=x.env, stdout=subprocess.PIPE)
                    if direct.stdout.readline().strip() != b"ready":
                        fail("x11_direct_owner did not take the clipboard")
                    harness.wait_until(lambda: paste_ms()[1] == b"entry 0\r\n", 20)
                else:
                    focus(window)
                    xdotool("key", "ctrl+Delete")
                    copyq = harness.CopyQ(x)
                    copyq.call("copy", "entry 0\r\n")
                    harness.wait_until(lambda: paste_ms()[1] == b"entry 0\r\n", 20)
                # Every owner has served once (a read with no key before it,
                # so no paste) and is idle before the timed pastes.
                focus(editor_window)
                time.sleep(0.3)
                cpu0 = run.cpu_ns()
                for _ in range(PASTE_BLOCK):
                    time.sleep(PASTE_GAP)
                    harness.press_key(x)  # the user's key, which a paste follows
                    ms, out = paste_ms()
                    if not out.startswith(b"entry "):
                        fail("%s served %r" % (owner, out))
                    times[owner].append(ms)
                    by_round[owner].append((r, ms))
                    time.sleep(PASTE_GAP)
                    harness.press_key(x)
                    ms, shown = timer.paste()
                    if not shown.startswith(b"entry"):
                        fail("%s served %r to the timing client" % (owner, shown))
                    owner_part[owner].append(ms)
                if owner == "morunata":
                    time.sleep(PASTE_GAP)
                    cpu_per_paste.append((run.cpu_ns() - cpu0) / 1e6 / (2 * PASTE_BLOCK))
                if copyq:
                    copyq.stop()
                if direct:
                    direct.kill()
                    direct.wait()
    finally:
        timer.stop()
        editor.stdin.close()
        editor.wait(5)
        run.cleanup()
    print("  xclip -o, start to end")
    for owner, t in times.items():
        print("    %-10s per paste %s   p95 %.2f ms" % (owner, spread(t, digits=2), p95(t)))
    print("  the owner's part alone (request to text in hand, one client)")
    for owner, t in owner_part.items():
        print("    %-10s per paste %s   p95 %.3f ms" % (owner, spread(t, digits=3), p95(t)))
    ours, xclip, copyq, _ = (statistics.median(times[o]) for o in owners)
    part = {o: statistics.median(owner_part[o]) for o in owners}
    print("  morunata CPU per paste (with the repaint and the new offer) %s" % spread(cpu_per_paste, digits=2))
    ratio = ours / xclip
    print("  ratio morunata / xclip %.3fx (+%.2f ms); copyq / xclip %.3fx" % (ratio, ours - xclip, copyq / xclip))

    def round_ratios(owner):
        def med(o, r):
            return statistics.median(ms for rr, ms in by_round[o] if rr == r)
        return [med(owner, r) / med("xclip -i", r) for r in range(PASTE_ROUNDS)]
    print("  the same, round by round: morunata %s, copyq %s"
          % (spread(round_ratios("morunata"), "x", 3), spread(round_ratios("copyq"), "x", 3)))
    print("  owner's part: morunata %+.3f ms, copyq %+.3f ms, direct %+.3f ms beside xclip -i"
          % (part["morunata"] - part["xclip -i"], part["copyq"] - part["xclip -i"],
             part["direct"] - part["xclip -i"]))
    goal("paste round trip <= 1.05x an xclip -i owner, ahead of copyq", ratio <= 1.05 and ours < copyq,
         "%.3fx xclip, copyq %.3fx" % (ratio, copyq / xclip))
    part_ratio = part["morunata"] / part["xclip -i"]
    goal("X11 paste, the owner's part <= 1.05x an xclip -i owner, ahead of copyq",
         part_ratio <= 1.05 and part["morunata"] < part["copyq"],
         "%.3f ms, %.2fx xclip -i; copyq %.3f ms, %.2fx; direct %.3f ms, %.2fx"
         % (part["morunata"], part_ratio, part["copyq"], part["copyq"] / part["xclip -i"],
            part["direct"], part["direct"] / part["xclip -i"]))


# ---- Wayland paste ------------------------------------------------------------

def bench_wayland_paste():
    """The owner's part of a Wayland paste, the program against wl-copy, on
    a headless sway: one data-control client times every read."""
    sys.path.insert(0, os.path.join(ROOT, "tests", "wayland"))
    import compositors  # noqa: E402
    if not os.access(WAYLAND_PASTE_TIMER, os.X_OK):
        fail(WAYLAND_PASTE_TIMER + " is not built")
    offer = os.path.join(compositors.WAYLAND_PEERS, "data_control_offer")
    if not os.access(offer, os.X_OK):
        fail(offer + " is not built")
    # The floor beside wl-copy: an owner that writes the text straight into
    # the pipe it is handed.
    owners = ["morunata", "wl-copy", "direct"]
    print("\n== Wayland paste, the owner's part: %d reads per owner and round by one data-control client on a\n"
          "   headless sway; %d rounds, the owners' order turning; direct: an owner that writes at once"
          % (PASTE_BLOCK, PASTE_ROUNDS))
    try:
        sway = compositors.Sway(("wl-copy", PROGRAM))
    except compositors.Unavailable as e:
        print("  not measured: %s" % e)
        goal("Wayland paste, the owner's part <= 1.2x a wl-copy owner", False, "not measured: %s" % e)
        return
    program = timer = None
    part = {owner: [] for owner in owners}
    try:
        program = compositors.Program(sway)
        program.command("record")
        for i in range(3):
            sway.wl_copy(b"entry %d" % i)
            time.sleep(0.2)
        timer = PasteTimer(WAYLAND_PASTE_TIMER, sway.env)

        def served(expected):
            def check():
                time.sleep(PASTE_GAP)
                return timer.paste()[1].startswith(expected)
            return check
        for r in range(PASTE_ROUNDS):
            for owner in owners[r % 3:] + owners[:r % 3]:
                direct = None
                if owner == "morunata":
                    program.command("play")
                    harness.wait_until(served(b"entry"), 20)
                else:
                    program.command("stop")
                    if owner == "wl-copy":
                        sway.wl_copy(b"entry 0\r\n")
                    else:
                        direct = sway.offer(b"entry 0\r\n")
                        if direct.stdout.readline().strip() != b"ready":
                            fail("data_control_offer did not take the clipboard")
                    harness.wait_until(served(b"entry.0.."), 20)
                # Past the reads an offer gets right after PLAY.
                time.sleep(0.5)
                for _ in range(PASTE_BLOCK):
                    time.sleep(PASTE_GAP)
                    ms, shown = timer.paste()
                    if not shown.startswith(b"entry"):
                        fail("%s served %r to the timing client" % (owner, shown))
                    part[owner].append(ms)
                if direct:
                    direct.kill()
                    direct.wait()
    finally:
        if timer:
            timer.stop()
        if program:
            program.close()
            program.remove_home()
        sway.stop()
    for owner, t in part.items():
        print("    %-10s per paste %s   p95 %.3f ms" % (owner, spread(t, digits=3), p95(t)))
    ours, peer, floor = (statistics.median(part[o]) for o in owners)
    goal("Wayland paste, the owner's part <= 1.2x a wl-copy owner", ours <= 1.2 * peer,
         "%.3f ms vs %.3f ms (%.2fx); an owner that writes at once %.3f ms (%.2fx)"
         % (ours, peer, ours / peer, floor, ours / floor))


# ---- copies recorded ----------------------------------------------------------

def copy_burst(entries, tag, fresh=False):
    """COPIES copies COPY_INTERVAL apart while the program records on top of
    a history of the given size (fresh: just copied, see new_home): how many
    it recorded and its CPU per recorded copy."""
    run = Run.program(entries, fresh=fresh)
    try:
        focus(run.window())
        run.painted_after(0)
        run.idle()
        xdotool("key", "ctrl+Insert")
        time.sleep(0.3)
        run.idle()
        copied = [b"burst %s %03d" % (tag.encode(), i) for i in range(COPIES)]
        cpu0 = run.cpu_ns()
        start = time.perf_counter()
        for i, text in enumerate(copied):
            delay = start + i * COPY_INTERVAL - time.perf_counter()
            if delay > 0:
                time.sleep(delay)
            harness.copy(x, text)
        run.idle()
        cpu_ms = (run.cpu_ns() - cpu0) / 1e6
        run.proc.send_signal(signal.SIGTERM)
        run.wait()
        with open(os.path.join(run.home, harness.HISTORY), "rb") as f:
            f.seek(0, os.SEEK_END)
            f.seek(max(0, f.tell() - 64 * COPIES))
            tail = f.read().split(b"\r\n")
        recorded = len(set(tail) & set(copied))
        return recorded, cpu_ms / max(recorded, 1)
    finally:
        run.cleanup()


def bench_copies():
    runs = max(2, RUNS // 2)
    sizes = [0] + SIZES
    print("\n== copies recorded: %d copies %d ms apart (xclip -i each) on a history of %s entries, %d rounds"
          % (COPIES, COPY_INTERVAL * 1000, " / ".join(size_name(n) if n else "0" for n in sizes), runs))
    recorded = {n: [] for n in sizes}
    cpu = {n: [] for n in sizes}
    for r in range(runs):
        for n in sizes:
            got, ms = copy_burst(n, "%d-%d" % (n, r))
            recorded[n].append(got)
            cpu[n].append(ms)
    for n in sizes:
        print("  %-6s recorded %s of %d   CPU per recorded copy %s" % (size_name(n) if n else "empty",
              spread(recorded[n], "", 0), COPIES, spread(cpu[n], digits=2)))
    empty = statistics.median(cpu[0])
    for n in SIZES:
        goal("%s: %d of %d copies recorded" % (size_name(n), COPIES, COPIES), min(recorded[n]) == COPIES,
             "fewest %d" % min(recorded[n]))
        mine = statistics.median(cpu[n])
        goal("%s: CPU per copy independent of the size (<= 1.5x empty + 0.5 ms)" % size_name(n),
             mine <= 1.5 * empty + 0.5, "%.2f ms vs %.2f ms empty" % (mine, empty))
    # The first flushes after a start on a history copied a moment ago, whose
    # bytes the disk has still to take: no copy may be lost waiting for them.
    largest = max(START_SIZES)
    fresh = [copy_burst(largest, "fresh-%d" % r, fresh=True)[0] for r in range(runs)]
    print("  %-6s just copied: recorded %s of %d" % (size_name(largest), spread(fresh, "", 0), COPIES))
    goal("%s just copied: %d of %d copies recorded" % (size_name(largest), COPIES, COPIES), min(fresh) == COPIES,
         "fewest %d" % min(fresh))


# ---- start, Delete, memory, close ---------------------------------------------

def history_lines(run):
    with open(os.path.join(run.home, harness.HISTORY), "rb") as f:
        return sum(chunk.count(b"\n") for chunk in iter(lambda: f.read(1 << 20), b""))


def session(entries, deletes):
    """Start to painted window, RSS once idle, Delete presses each to the
    repainted list, then Esc to the end of the process, once the Deletes
    have reached the history file."""
    run = Run.program(entries)
    try:
        painted = run.painted_after(0)
        start_ms = (painted - run.started) / 1e6
        focus(run.window())
        run.idle()
        rss = run.rss_bytes()
        delete_ms = []
        for _ in range(deletes):
            before = time.monotonic_ns()
            xdotool("key", "Delete")
            delete_ms.append((run.painted_after(before) - before) / 1e6)
            run.idle(quiet_ms=100)
        if deletes:
            harness.wait_until(lambda: history_lines(run) == entries - deletes, 60)
            run.idle()
        before = time.monotonic_ns()
        xdotool("key", "Escape")
        ended = run.wait()
        if entries and history_lines(run) != entries - deletes:
            fail("the history does not hold the list")
        return dict(start=start_ms, rss=rss, peak=run.rusage.ru_maxrss * 1024, delete=delete_ms,
                    close=(ended - before) / 1e6)
    finally:
        run.cleanup()


def changed_close(entries):
    """A Delete, and Esc at once: the close that must save the whole file."""
    run = Run.program(entries)
    try:
        run.painted_after(0)
        focus(run.window())
        run.idle()
        before = time.monotonic_ns()
        xdotool("key", "Delete", "Escape")
        ended = run.wait()
        if history_lines(run) != entries - 1:
            fail("the close did not save the Delete")
        return (ended - before) / 1e6
    finally:
        run.cleanup()


def bare_start():
    run = Run([BARE])
    try:
        return (run.painted_after(0) - run.started) / 1e6
    finally:
        run.cleanup()


def start_ms(entries):
    """Start to the first paint of the list, nothing more."""
    run = Run.program(entries)
    try:
        return (run.painted_after(0) - run.started) / 1e6
    finally:
        run.cleanup()


def bench_starts():
    """Start to painted window with a history of each size, beside an empty
    start, interleaved: a start whose cost does not grow with the history."""
    print("\n== start to painted window: %d rounds of empty / %s"
          % (RUNS, " / ".join(size_name(n) for n in START_SIZES)))
    for n in START_SIZES:
        history_file(n)
    sizes = [0] + START_SIZES
    got = {n: [] for n in sizes}
    for _ in range(RUNS):
        for n in sizes:
            got[n].append(start_ms(n))
    for n in sizes:
        print("    %-10s %s" % (size_name(n) if n else "empty", spread(got[n])))
    empty = statistics.median(got[0])
    for n in START_SIZES:
        start = statistics.median(got[n])
        goal("%s: start to painted window <= 1.2x an empty start" % size_name(n), start <= 1.2 * empty,
             "%.0f ms vs %.0f ms (%.2fx)" % (start, empty, start / empty))


def cp_ms(entries, durable=False):
    """cp of the history; durable: and the copy's bytes on the disk, as a
    save makes sure of."""
    target = os.path.join(work, "copied.dat")
    started = time.monotonic_ns()
    subprocess.run(["cp", history_file(entries), target], check=True)
    if durable:
        subprocess.run(["sync", target], check=True)
    ms = (time.monotonic_ns() - started) / 1e6
    os.unlink(target)
    return ms


def bench_sessions():
    if not os.access(BARE, os.X_OK):
        fail(BARE + " is not built")
    print("\n== start, Delete, memory, close: %d rounds of empty / bare Qt / %s / %s, each size next to `cp`"
          % (RUNS, size_name(SMALL), " / ".join(size_name(n) for n in SIZES)))
    for n in SIZES:
        history_file(n)
    sizes = [0, SMALL] + SIZES
    got = {n: [] for n in sizes}
    bare, cp = [], {n: [] for n in SIZES}
    changed, cp_sync = {n: [] for n in SIZES}, {n: [] for n in SIZES}
    for _ in range(RUNS):
        for n in sizes:
            if n == 0:
                bare.append(bare_start())
            got[n].append(session(n, DELETES if n else 0))
            if n in cp:
                cp[n].append(cp_ms(n))
                changed[n].append(changed_close(n))
                cp_sync[n].append(cp_ms(n, durable=True))

    def med(n, key):
        return statistics.median(s[key] for s in got[n])

    print("  start to painted window")
    print("    %-10s %s" % ("bare Qt", spread(bare)))
    for n in sizes:
        print("    %-10s %s" % (size_name(n) if n else "empty", spread([s["start"] for s in got[n]])))
    print("  Delete key to the repainted list (xdotool's own start included)")
    for n in [SMALL] + SIZES:
        print("    %-10s %s" % (size_name(n), spread([d for s in got[n] for d in s["delete"]])))
    print("  close: Esc to the end of the process, the history on the disk already")
    for n in SIZES:
        print("    %-10s %s   cp of the file %s" % (size_name(n), spread([s["close"] for s in got[n]]), spread(cp[n])))
    print("  close right after a Delete: the whole file saved and flushed to the disk")
    for n in SIZES:
        print("    %-10s %s   cp and sync of the copy %s" % (size_name(n), spread(changed[n]), spread(cp_sync[n])))
    base_rss = med(0, "rss")
    base_peak = med(0, "peak")
    print("  memory beyond an empty history's (%.1f MB at idle, %.1f MB peak)" % (base_rss / 2**20, base_peak / 2**20))
    memory = {}
    for n in [SMALL] + SIZES:
        size = os.path.getsize(history_file(n))
        idle = (med(n, "rss") - base_rss) / size
        peak = (med(n, "peak") - base_peak) / size
        memory[n] = (idle, peak)
        print("    %-10s file %7.1f MB   idle %.2fx the file (%.0f bytes per entry)   peak %.2fx"
              % (size_name(n), size / 2**20, idle, idle * size / n, peak))

    small_delete = statistics.median(d for s in got[SMALL] for d in s["delete"])
    empty_start = med(0, "start")
    for n in SIZES:
        delete = statistics.median(d for s in got[n] for d in s["delete"])
        goal("%s: Delete independent of the size (<= 1.5x %s + 2 ms)" % (size_name(n), size_name(SMALL)),
             delete <= 1.5 * small_delete + 2, "%.1f ms vs %.1f ms" % (delete, small_delete))
    first = SIZES[0]
    start = med(first, "start")
    goal("%s: start <= 2x the empty start" % size_name(first), start <= 2 * empty_start,
         "%.0f ms vs %.0f ms (%.2fx)" % (start, empty_start, start / empty_start))
    for n in SIZES:
        close = med(n, "close")
        copy = statistics.median(cp[n])
        goal("%s: close <= 3x cp" % size_name(n), close <= 3 * copy,
             "%.0f ms vs %.0f ms (%.1fx)" % (close, copy, close / copy))
    for n in SIZES:
        close = statistics.median(changed[n])
        copy = statistics.median(cp_sync[n])
        goal("%s: close with a save <= 3x cp and sync" % size_name(n), close <= 3 * copy,
             "%.0f ms vs %.0f ms (%.1fx)" % (close, copy, close / copy))
    for n in SIZES:
        idle, peak = memory[n]
        goal("%s: list memory <= 1.3x the file at idle, peak <= 1.5x" % size_name(n), idle <= 1.3 and peak <= 1.5,
             "idle %.2fx, peak %.2fx" % (idle, peak))


def main():
    if not os.access(PROGRAM, os.X_OK):
        fail(PROGRAM + " is not built")
    if not os.access(PAINT_PROBE, os.R_OK):
        fail(PAINT_PROBE + " is not built")
    try:
        began = time.monotonic()
        if "paste" in ONLY:
            bench_paste()
        if "wayland" in ONLY:
            bench_wayland_paste()
        if "copies" in ONLY:
            bench_copies()
        if "starts" in ONLY:
            bench_starts()
        if "sessions" in ONLY:
            bench_sessions()
        print("\n== goals (%.0f s)" % (time.monotonic() - began))
        for text, met, figures in goals:
            print("  %-8s %-66s %s" % ("met" if met else "NOT MET", text, figures))
        print("  %d of %d goals met" % (sum(1 for g in goals if g[1]), len(goals)))
    finally:
        shutil.rmtree(work, ignore_errors=True)


main()
