#!/bin/sh
# kvasm beside the host's assembler, run by hand (not by CI):
#   asm/tests/bench_host.sh BUILD_DIR [LINES] [PAIRS]
# Generates LINES (default 1,000,000) lines of mixed instructions, labels
# and data for version 4xx, and an x86-64 source of the same lines and
# shape for `as --64`; times `kvasm -q -v4xx` and `as --64` in PAIRS
# (default 9) alternating pairs and prints both medians and the ratio
# ours / host. Then times kvasm alone on 1/8, 1/4, 1/2 and all of the lines
# and prints the exponent of the time against the size (1.0 is linear).
# Use a Release build.
set -eu
bin=${1:-build}/bin/kvasm
lines=${2:-1000000}
pairs=${3:-9}
host=$(command -v as || true)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One generator for both sources: every tenth line a label, the others a
# rotation of loads, stores, arithmetic with immediates, branches to
# labels before and after, calls, and data words; a new section every
# 20,000 lines keeps each within the target's 64K words.
gen() {  # gen KIND LINES FILE
    awk -v kind="$1" -v n="$2" 'BEGIN {
      x = kind == "x86"
      if (x) print "\t.globl ext"; else print "\t.global ext"
      for (i = 0; i < n; i++) {
        if (i % 20000 == 0) {
          if (x) printf "\t.section .text.s%d,\"ax\"\n", i / 20000
          else printf "\t.sect \"s%d\"\n", i / 20000
        }
        k = i % 10
        if (k == 0) { printf "L%d:\n", i; continue }
        if (k == 1) { if (x) printf "\tmovw %d(%%rip), %%ax\n", 0; else printf "\tLAC\t*+,AR%d\n", i % 8; continue }
        if (k == 2) { if (x) printf "\taddw $%d, %%ax\n", i % 256; else printf "\tADD\t#%d\n", i % 256; continue }
        if (k == 3) { if (x) printf "\tmovw %%ax, %d(%%rbx)\n", i % 128; else printf "\tSACL\t%d\n", i % 128; continue }
        if (k == 4) { if (x) printf "\tjnz L%d\n", i - 4; else printf "\tBNZ\tL%d\n", i - 4; continue }
        if (k == 5) { if (x) printf "\tcall ext\n"; else printf "\tCALL\text\n"; continue }
        if (k == 6) { if (x) printf "\tandw $0x%X, %%ax\n", i % 65536; else printf "\tAND\t#0%Xh\n", i % 65536; continue }
        if (k == 7) { if (x) printf "\t.word %d, L%d+1\n", i % 30000, i - 7; else printf "\t.word\t%d, L%d+1\n", i % 30000, i - 7; continue }
        if (k == 8) { if (x) printf "\tjmp L%d\n", i + 2; else printf "\tB\tL%d\n", i + 2; continue }
        if (x) printf "\tnop\n"; else printf "\tNOP\n"
      }
      if (x) printf "L%d:\n", n; else printf "L%d:\n", n
    }' > "$3"
}

now() { date +%s.%N; }
# Seconds one command takes.
timed() {
    start=$(now)
    if ! "$@" > "$work/out.txt" 2>&1; then
        echo "failed: $*" >&2
        cat "$work/out.txt" >&2
        exit 1
    fi
    end=$(now)
    echo "$end - $start" | bc
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

gen vrx "$lines" "$work/big.asm"
if [ -n "$host" ]; then gen x86 "$lines" "$work/big.s"; fi

ours=""; theirs=""
i=0
while [ $i -lt "$pairs" ]; do
    ours="$ours $(timed "$bin" -q -v4xx "$work/big.asm" "$work/big.obj")"
    if [ -n "$host" ]; then theirs="$theirs $(timed "$host" --64 -o "$work/big.o" "$work/big.s")"; fi
    i=$((i + 1))
done
m_ours=$(echo "$ours" | tr ' ' '\n' | grep . | median)
echo "kvasm -q -v4xx, $lines lines: median $m_ours s over $pairs runs"
if [ -n "$host" ]; then
    m_theirs=$(echo "$theirs" | tr ' ' '\n' | grep . | median)
    echo "as --64, $lines lines: median $m_theirs s over $pairs runs"
    echo "ratio ours / host: $(echo "scale=3; $m_ours / $m_theirs" | bc)"
else
    echo "no host assembler (as) on this machine: no ratio"
fi

# Scaling: 1x, 2x, 4x, 8x of an eighth of the lines, median of 3 each.
base=$((lines / 8))
prev=""
for f in 1 2 4 8; do
    n=$((base * f))
    gen vrx "$n" "$work/s.asm"
    t=$( (timed "$bin" -q -v4xx "$work/s.asm" "$work/s.obj"; timed "$bin" -q -v4xx "$work/s.asm" "$work/s.obj";
          timed "$bin" -q -v4xx "$work/s.asm" "$work/s.obj") | median)
    if [ -n "$prev" ]; then
        e=$(echo "l($t / $prev) / l(2)" | bc -l)
        printf "%8d lines: %s s, exponent %.2f\n" "$n" "$t" "$e"
    else
        printf "%8d lines: %s s\n" "$n" "$t"
    fi
    prev=$t
done
