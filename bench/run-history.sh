#!/usr/bin/env bash
# End-to-end figures of the history file on a 1,000,000-entry file (~60 MB):
# loading it through the core against `wc -l` on the same file, saving it
# against `cp`, and the peak memory of a load against the file's size.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
ENTRIES=${ENTRIES:-1000000}
RUNS=${RUNS:-5}
tool=$BUILD/bench/history_tool
[ -x "$tool" ] || { echo "run-history.sh: $tool is not built" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "run-history.sh: /usr/bin/time is missing (package time)" >&2; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
file=$tmp/youcantrashme.dat

# Entries of 20 to 100 bytes, 60 on average, each with CR LF.
awk -v n="$ENTRIES" 'BEGIN {
  pad = "the quick brown fox jumps over the lazy dog 0123456789 THE QUICK BROWN FOX JUMPS OVER"
  for (i = 0; i < n; i++) printf "%08d %s\r\n", i, substr(pad, 1, 11 + (i * 37) % 81)
}' >"$file"
size=$(stat -c %s "$file")

# The best of RUNS wall-clock times, in seconds, of a command (warm cache).
best() {
  local best_ns= start end ns
  "$@" >/dev/null
  for _ in $(seq "$RUNS"); do
    start=$(date +%s%N)
    "$@" >/dev/null
    end=$(date +%s%N)
    ns=$((end - start))
    if [ -z "$best_ns" ] || [ "$ns" -lt "$best_ns" ]; then best_ns=$ns; fi
  done
  awk -v ns="$best_ns" 'BEGIN { printf "%.4f", ns / 1e9 }'
}

count=$("$tool" load "$file")
[ "$count" -eq "$ENTRIES" ] || { echo "run-history.sh: loaded $count entries, expected $ENTRIES" >&2; exit 1; }
"$tool" save "$file" "$tmp/saved.dat" >/dev/null
cmp -s "$file" "$tmp/saved.dat" || { echo "run-history.sh: the saved file differs" >&2; exit 1; }

load=$(best "$tool" load "$file")
wc=$(best wc -l "$file")
load_save=$(best "$tool" save "$file" "$tmp/saved.dat")
copy=$(best cp "$file" "$tmp/copied.dat")
peak_kb=$(/usr/bin/time -f %M "$tool" load "$file" 2>&1 >/dev/null | tail -n 1)
base_kb=$(/usr/bin/time -f %M "$tool" load /dev/null 2>&1 >/dev/null | tail -n 1)
held=$("$tool" held "$file")

awk -v n="$ENTRIES" -v size="$size" -v load="$load" -v wc="$wc" -v ls="$load_save" -v cp="$copy" \
    -v peak="$peak_kb" -v base="$base_kb" -v held="$held" 'BEGIN {
  save = ls - load
  printf "history: %d entries, %.1f MB\n", n, size / 1e6
  printf "  load        %.3f s   wc -l %.3f s   ratio %.2f (aim <= 3)\n", load, wc, load / wc
  printf "  save        %.3f s   cp    %.3f s   ratio %.2f (aim <= 3)  (load+save %.3f s less load)\n", save, cp, save / cp, ls
  printf "  peak memory %.1f MB of which %.1f MB for the program itself; file %.1f MB; ratio %.2f (aim <= 2)\n",
         peak / 1024, base / 1024, size / 1048576, (peak - base) * 1024 / size
  printf "  list memory %.1f MB held once loaded; ratio %.2f to the file (aim <= 2)\n", held / 1048576, held / size
}'
