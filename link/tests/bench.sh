#!/usr/bin/env bash
# Times a link of many generated objects (not a test).
#   link/tests/bench.sh BUILD_DIR [OBJECTS] [SYMBOLS_PER_OBJECT]
# Each object has a 16-word .text, a .bss, SYMBOLS_PER_OBJECT global
# definitions and a 16-bit relocation against a symbol of the next object.
set -euo pipefail
build=${1:?build folder}
n=${2:-1000}
per=${3:-50}
mkobj=$build/testbin/link_mkobj
kvbind=$build/bin/kvbind
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for ((i = 0; i < n; i++)); do
  args=(-sec .text:16 -bss .bss:4)
  for ((k = 0; k < per; k++)); do args+=(-def "s${i}_$k:1:$k"); done
  next=$(((i + 1) % n))
  args+=(-ref "s${next}_0" -rel "1:0:$per:16")
  "$mkobj" "$work/o$i.obj" "${args[@]}"
  echo "$work/o$i.obj" >> "$work/link.cmd"
done
echo "-o $work/out.out -m $work/out.map" >> "$work/link.cmd"
echo "$n objects, $((n * per)) symbols"
time "$kvbind" -q "$work/link.cmd"
ls -l "$work/out.out" | awk '{print "output bytes:", $5}'
