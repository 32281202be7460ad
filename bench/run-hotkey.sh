#!/usr/bin/env bash
# Hot key latency: N presses of the record and stop hot keys (`xdotool key`,
# one process each) while another client's window has the focus, each timed
# from the start of xdotool to the moment the program has painted the status
# line's new caption (bench/paint_probe, loaded into the program, prints it
# on the monotonic clock). For comparison, as many presses of a
# combination nobody grabs (Ctrl+F5), timed to their arrival at a bare xcb
# window of another client (peers/grab_key): the part that is not the
# program's.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
export MORUNATA_BIN=${MORUNATA_BIN:-$BUILD/morunata}
export GRAB_KEY=${GRAB_KEY:-$BUILD/tests/x11/grab_key}
export PAINT_PROBE=${PAINT_PROBE:-$BUILD/bench/libpaint_probe.so}
export N=${N:-200}
for f in "$MORUNATA_BIN" "$GRAB_KEY" "$PAINT_PROBE"; do
  [ -x "$f" ] || { echo "run-hotkey.sh: $f is not built" >&2; exit 1; }
done
exec tests/x11/with-xvfb python3 - <<'PY'
import os, shutil, statistics, subprocess, sys, tempfile, time
sys.path.insert(0, "tests/x11")
import harness

n = int(os.environ["N"])
x = harness.CurrentDisplay()
home = tempfile.mkdtemp(prefix="morunata-bench-")
with open(os.path.join(home, "Restore.ini"), "w") as f:
    f.write("[ConfForm]\nchkRecord=1\nchkStop=1\n")
focus = subprocess.Popen([os.environ["GRAB_KEY"], "focus"], env=x.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
assert focus.stdout.readline().startswith(b"focused")
program = subprocess.Popen([os.environ["MORUNATA_BIN"]], env=dict(x.env, MORUNATA_HOME=home, LD_PRELOAD=os.environ["PAINT_PROBE"]),
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
harness.wait_for_window(x, harness.TITLE)
time.sleep(0.5)

def next_paint(after):
    """The first paint after the given time; the paints before it are older news."""
    while True:
        line = program.stderr.readline()
        if not line:
            sys.exit("run-hotkey.sh: the program ended")
        words = line.split()
        if words[:1] == [b"painted"] and int(words[1]) > after:
            return int(words[1])

F5 = subprocess.run([os.environ["GRAB_KEY"], "keycode", str(0xFFC2)], env=x.env, capture_output=True,
                    check=True).stdout.strip()

def next_press():
    while True:
        words = focus.stdout.readline().split()
        if not words:
            sys.exit("run-hotkey.sh: the focus window ended")
        if words[:2] == [b"press", F5]:
            return int(words[2])

latency, baseline = [], []
try:
    for i in range(n):
        keys = "ctrl+F1" if i % 2 == 0 else "ctrl+F3"
        start = time.monotonic_ns()
        subprocess.run(["xdotool", "key", keys], env=x.env, check=True)
        latency.append((next_paint(start) - start) / 1e6)
        time.sleep(0.02)
        start = time.monotonic_ns()
        subprocess.run(["xdotool", "key", "ctrl+F5"], env=x.env, check=True)
        baseline.append((next_press() - start) / 1e6)
        time.sleep(0.02)
finally:
    program.terminate()
    program.wait(10)
    focus.stdin.close()
    focus.wait(5)
    shutil.rmtree(home, ignore_errors=True)

def figures(name, values):
    values = sorted(values)
    print("%-36s median %6.2f ms  mean %6.2f ms  p95 %6.2f ms  max %6.2f ms"
          % (name, statistics.median(values), statistics.mean(values), values[int(len(values) * 0.95) - 1], values[-1]))

print("%d hot key presses" % n)
figures("hot key: xdotool -> new status painted", latency)
figures("ungrabbed ctrl+F5 -> xcb window", baseline)
PY
