#!/usr/bin/env bash
# The paste round trip: N pastes (`xclip -o`, one process each) against
# morunata playing, and N against an `xclip -i` owner, on one private Xvfb in
# one run. Every paste is timed on its own from process start to exit, and
# each waits for the new offer that follows the paste before it, so every
# morunata paste is a render (a fresh offer, the entry placed on request).
# Prints per-paste median and mean and the ratio morunata / xclip.
set -euo pipefail
cd "$(dirname "$0")/.."
export MORUNATA_BIN=${MORUNATA_BIN:-${BUILD:-build}/morunata}
export N=${N:-200}
exec tests/x11/with-xvfb python3 - <<'PY'
import os, statistics, subprocess, sys, time
sys.path.insert(0, "tests/x11")
import harness

n = int(os.environ["N"])
x = harness.CurrentDisplay()

def timed_pastes(expect_render):
    times = []
    for i in range(n):
        time.sleep(0.15)  # past the new offer
        harness.press_key(x)  # the user's key, which a paste follows
        t = time.perf_counter()
        out = subprocess.run(["xclip", "-o", "-selection", "clipboard", "-t", "UTF8_STRING"],
                             env=x.env, capture_output=True, check=True).stdout
        times.append((time.perf_counter() - t) * 1000)
        if expect_render and out != b"entry %d\r\n" % (i % 3):
            sys.exit("morunata served %r on paste %d" % (out, i))
    return times

program = harness.Program(x)
program.record()
for i in range(3):
    harness.copy(x, b"entry %d" % i)
    time.sleep(0.2)
program.play()
harness.wait_until(lambda: "text/plain;charset=utf-8" in harness.targets(x), 20)
ours = timed_pastes(True)
program.close()
program.remove_home()

harness.copy(x, b"entry 0")
theirs = timed_pastes(False)

def show(name, t):
    print("%-22s median %6.2f ms  mean %6.2f ms  p95 %6.2f ms" %
          (name, statistics.median(t), statistics.mean(t), sorted(t)[int(len(t) * 0.95) - 1]))

print("paste round trip, %d pastes each" % n)
show("morunata (render)", ours)
show("xclip -i owner", theirs)
print("ratio morunata/xclip   median %.2fx  mean %.2fx" %
      (statistics.median(ours) / statistics.median(theirs), statistics.mean(ours) / statistics.mean(theirs)))
PY
