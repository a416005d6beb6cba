#!/bin/sh
# Times kvasm on generated sources: 200,000 data-directive lines with 20,000
# labels, and 200,000 labels (run by hand: asm/tests/bench.sh BUILD_DIR).
set -e
bin=${1:-build}/bin/kvasm
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
awk 'BEGIN {
  print "        .global ext"
  for (i = 0; i < 200000; i++) {
    if (i % 10 == 0) printf "l%d:\t.word %d, l%d+1, ext\n", i, i % 65536, i
    else if (i % 10 == 1) printf "\t.long %d, 12345678h\n", i
    else if (i % 10 == 2) printf "\t.byte 1, 2, 3, \"abc\"\n"
    else if (i % 10 == 3) printf "\t.field %d, 7\n", i % 128
    else if (i % 10 == 4) printf "\t.string \"hello, world\"\n"
    else if (i % 10 == 5) printf "\t.data\n"
    else if (i % 10 == 6) printf "\t.word l%d-l%d, (l%d>>3)&0FFh\n", i - 6, i - 6 - 10 * (int(i / 10) % 10), i - 6
    else if (i % 10 == 7) printf "\t.text\n"
    else printf "\t.int %d*3+7, %d<<2\n", i % 1000, i % 1000
  }
}' > "$work/big.asm"
start=$(date +%s.%N)
"$bin" -q "$work/big.asm" "$work/big.obj" | tail -3
end=$(date +%s.%N)
echo "200000 data lines: $(echo "$end - $start" | bc) s, object $(wc -c < "$work/big.obj") bytes"

# 200,000 labels, each referring to another one.
awk 'BEGIN { for (i = 0; i < 200000; i++) printf "lab%d: .word lab%d\n", i, (i * 7919) % 200000 }' > "$work/labels.asm"
start=$(date +%s.%N)
"$bin" -q "$work/labels.asm" "$work/labels.obj" | tail -3
end=$(date +%s.%N)
echo "200000 labels: $(echo "$end - $start" | bc) s, object $(wc -c < "$work/labels.obj") bytes"
