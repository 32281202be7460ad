#!/usr/bin/env bash
# Copy bursts: N copies (`xclip -i`, one process each) started every 50, 20
# and 10 ms while morunata records; how many of them it recorded, in order,
# counted in the history file it saves on SIGTERM. A copy whose owner has
# already been replaced when morunata gets to it cannot be read by anyone;
# the figure shows how close behind the copies the recorder stays. A copy
# replaced while it is read is skipped quietly, so no error box may appear.
set -euo pipefail
cd "$(dirname "$0")/.."
export MORUNATA_BIN=${MORUNATA_BIN:-${BUILD:-build}/morunata}
export N=${N:-100}
export INTERVALS=${INTERVALS:-50 20 10}
exec tests/x11/with-xvfb python3 - <<'PY'
import os, subprocess, sys, time
sys.path.insert(0, "tests/x11")
import harness

n = int(os.environ["N"])
x = harness.CurrentDisplay()
print("copy bursts, %d copies each" % n)
for interval in [int(i) for i in os.environ["INTERVALS"].split()]:
    program = harness.Program(x)
    program.record()
    time.sleep(0.3)
    copied = [b"copy %03d at %d ms" % (i, interval) for i in range(n)]
    start = time.perf_counter()
    for i, text in enumerate(copied):
        delay = start + i * interval / 1000 - time.perf_counter()
        if delay > 0:
            time.sleep(delay)
        harness.copy(x, text)
    spent = (time.perf_counter() - start) * 1000 / n
    time.sleep(1)
    boxes = len(harness.find_windows(x, harness.TITLE)) - 1
    program.close()
    recorded = program.history()
    program.remove_home()
    in_order = [c for c in recorded if c in copied] == sorted(set(recorded) & set(copied), key=copied.index)
    extra = [c for c in recorded if c not in copied]
    print("every %2d ms (achieved %5.1f ms): %3d of %d recorded, %s, %d foreign, %d repeated, %d error boxes" %
          (interval, spent, len(set(recorded) & set(copied)), n, "in order" if in_order else "OUT OF ORDER",
           len(extra), len(recorded) - len(set(recorded)), boxes))
PY
