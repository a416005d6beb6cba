#!/usr/bin/env bash
# Benchmark of kvemit against kvparse on generated C files (not a test).
# Usage: codegen/bench.sh [BIN_DIR] [LINES]
# Writes C files of LINES/4, LINES/2 and LINES lines (one function a line,
# with parameters, locals, register variables, labels and returns), times
# kvparse and kvemit on each and prints the times, so that kvemit's share
# and its growth with the input can be read off.
set -euo pipefail
bin=${1:-$(cd "$(dirname "$0")/.." && pwd)/build/bin}
lines=${2:-10000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

gen() {  # gen N FILE: N lines of C
    local n=$1 out=$2
    awk -v n="$n" 'BEGIN {
        for (i = 0; i < n; i++) {
            k = i % 4
            if (k == 0) printf "int f%d(int a, int b) { int x[%d]; register int r; return b; }\n", i, i % 300 + 1
            else if (k == 1) printf "long g%d(long x, int y) { goto L; L: return x; }\n", i
            else if (k == 2) printf "unsigned u%d(unsigned a) { { int t[3]; } return a; }\n", i
            else printf "long m%d(void) { return %dL; }\n", i, i * 7919 + 65536
        }
    }' > "$out"
}

now() { date +%s.%N; }

printf '%8s %10s %10s %8s\n' lines kvparse kvemit share
for n in $((lines / 4)) $((lines / 2)) "$lines"; do
    gen "$n" "$work/b$n.c"
    (cd "$work" && t0=$(now) && "$bin/kvparse" -q "b$n.c" && t1=$(now) &&
        "$bin/kvemit" -q "b$n.if" "b$n.asm" "b$n.tmp" && t2=$(now) &&
        awk -v n="$n" -v a="$t0" -v b="$t1" -v c="$t2" \
            'BEGIN { p = b - a; e = c - b; printf "%8d %9.3fs %9.3fs %7.1f%%\n", n, p, e, 100 * e / p }')
done
