#!/usr/bin/env bash
# Times kvrefine on one flat switch of N cases (3,000 by default) with
# varied bodies, parsed once, at each optimization level. Run by hand,
# best on a Release build:  optimize/tests/bench_switch.sh BUILD_DIR [N]
set -euo pipefail
build=${1:?usage: bench_switch.sh BUILD_DIR [N]}
n=${2:-3000}
build=$(cd "$build" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

{
    echo "int g;"
    echo "int f(int x)"
    echo "{"
    echo "    int r = 0;"
    echo "    switch (x) {"
    for ((i = 0; i < n; i++)); do
        case $((i % 5)) in
        0) body="r = $((i * 3 + 1));" ;;
        1) body="r = x + $i;" ;;
        2) body="r = x * 2 - $i; g++;" ;;
        3) body="g = $i; r = g - x;" ;;
        *) body="r = -$i;" ;;
        esac
        echo "    case $i: $body break;"
    done
    echo "    default: r = -1; break;"
    echo "    }"
    echo "    return r;"
    echo "}"
} > bench.c

echo "cases: $n"
"$build/bin/kvparse" -q bench.c bench.src.if
for level in 0 1 2 3; do
    cp bench.src.if bench.if
    start=$(date +%s.%N)
    "$build/bin/kvrefine" -q -o$level bench bench.opt
    end=$(date +%s.%N)
    printf 'kvrefine -o%d: %.3f s\n' "$level" "$(echo "$end - $start" | bc)"
done
