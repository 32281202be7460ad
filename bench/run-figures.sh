#!/usr/bin/env bash
# The program's speed and memory beside their peers, and which goals are met:
# bench/figures.py on a private Xvfb. BENCH_QUICK=1 for a short run.
set -euo pipefail
cd "$(dirname "$0")/.."
exec tests/x11/with-xvfb python3 bench/figures.py
