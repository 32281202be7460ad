#!/usr/bin/env bash
# Renders morunata.svg to the PNG sizes the program, the icon theme and the
# Windows icon use (rsvg-convert: Debian package librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" morunata.svg -o "morunata-$size.png"
done
