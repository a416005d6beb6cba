#!/bin/sh
# kvparse beside the host's C compilers, run by hand (not by CI):
#   parse/tests/bench_host.sh BUILD_DIR [LINES] [PAIRS]
# Generates a C89 source of LINES (default 50,000) lines: globals with
# initializers, then functions with loops, switches, conditions, local
# aggregates, calls and a global of their own; times `kvparse -q` and
# `gcc -std=c89 -fsyntax-only` (and `clang -std=c89 -fsyntax-only` when
# present) in PAIRS (default 9) alternating runs and prints the medians and
# the ratios ours / host. Then times kvparse alone on 1/8, 1/4, 1/2 and all
# of the lines and prints the exponent of the time against the size (1.0 is
# linear). Use a Release build.
set -eu
bin=${1:-build}/bin/kvparse
lines=${2:-50000}
pairs=${3:-9}
gcc=$(command -v gcc || true)
clang=$(command -v clang || true)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

gen() {  # gen LINES FILE
    awk -v n="$1" 'BEGIN {
      print "int abs(int);"
      print "struct pair { int a, b; };"
      print "int table[8] = { 1, 2, 3, 4, 5, 6, 7, 8 };"
      print "static struct pair pairs[] = { { 1, 2 }, { 3, 4 }, { 5 } };"
      lines = 4
      k = 0
      while (lines < n) {
        printf "long g%d = %d;\n", k, k
        printf "int f%d(int x, int y)\n{\n", k
        printf "    int i, s = 0;\n    struct pair p = { %d, 2 };\n    char name[] = \"f%d\";\n", k % 1000, k
        printf "    for (i = 0; i < x; i++) {\n"
        printf "        if (i %% 3 == 0 && y > i) s += table[i & 7] * p.a;\n"
        printf "        else if (i > 100) break;\n"
        printf "        else s -= y / (i + 1);\n    }\n"
        printf "    while (s > 1000 || s < -1000) s /= 2;\n"
        printf "    switch (s & 7) {\n    case 0: s++; break;\n    case 1: case 2: s += name[0]; break;\n"
        printf "    case 5: s = -s;\n    default: s ^= 0x55;\n    }\n"
        printf "    do { s += pairs[%d %% 3].a + (int)g%d; } while (s < 0);\n", k, k
        if (k > 0) printf "    return s + f%d(x - 1, y) + abs(y);\n}\n", k - 1
        else printf "    return s;\n}\n"
        lines += 21
        k++
      }
    }' > "$2"
}

now() { date +%s.%N; }
# Seconds one command takes.
timed() {
    start=$(now)
    if ! "$@" > "$work/out.txt" 2>&1; then
        echo "failed: $*" >&2
        head -20 "$work/out.txt" >&2
        exit 1
    fi
    end=$(now)
    echo "$end - $start" | bc
}
median() { tr ' ' '\n' | grep . | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

gen "$lines" "$work/big.c"
echo "source: $(wc -l < "$work/big.c") lines"

ours=""; with_gcc=""; with_clang=""
i=0
while [ $i -lt "$pairs" ]; do
    ours="$ours $(timed "$bin" -q "$work/big.c" "$work/big.if")"
    if [ -n "$gcc" ]; then with_gcc="$with_gcc $(timed "$gcc" -std=c89 -fsyntax-only "$work/big.c")"; fi
    if [ -n "$clang" ]; then with_clang="$with_clang $(timed "$clang" -std=c89 -fsyntax-only "$work/big.c")"; fi
    i=$((i + 1))
done
m_ours=$(echo "$ours" | median)
echo "kvparse -q: median $m_ours s over $pairs runs"
for host in gcc clang; do
    eval "path=\$$host; times=\$with_$host"
    if [ -z "$path" ]; then
        echo "no $host on this machine: no ratio"
        continue
    fi
    m=$(echo "$times" | median)
    echo "$host -std=c89 -fsyntax-only: median $m s over $pairs runs"
    echo "ratio ours / $host: $(echo "scale=3; $m_ours / $m" | bc)"
done

# Scaling: 1x, 2x, 4x and 8x of an eighth of the lines.
sizes=""; medians=""
for f in 1 2 4 8; do
    n=$((lines * f / 8))
    gen "$n" "$work/s$f.c"
    t=""
    i=0
    while [ $i -lt "$pairs" ]; do
        t="$t $(timed "$bin" -q "$work/s$f.c" "$work/s$f.if")"
        i=$((i + 1))
    done
    m=$(echo "$t" | median)
    echo "kvparse -q, $n lines: median $m s"
    sizes="$sizes $n"; medians="$medians $m"
done
echo "$sizes" "$medians" | awk '{
    # Least-squares slope of log(time) against log(size).
    for (i = 1; i <= 4; i++) { x = log($i); y = log($(i + 4)); sx += x; sy += y; sxx += x * x; sxy += x * y }
    printf "exponent (time against size): %.2f\n", (4 * sxy - sx * sy) / (4 * sxx - sx * sx)
}'
