#!/usr/bin/env bash
# Times kvrefine on a generated unit, parsed once, at each optimization
# level. Run by hand, best on a Release build:
#   optimize/tests/bench.sh BUILD_DIR               about 5,000 lines of C (loops,
#                                                   arrays, structures, pointers,
#                                                   calls, one function of 1,000 lines)
#   optimize/tests/bench.sh BUILD_DIR --switch [N]  one flat switch of N cases
#                                                   (3,000 by default), varied bodies
#   optimize/tests/bench.sh BUILD_DIR --stmts [N]   one function of N statements
#                                                   (4,000 by default): assignments,
#                                                   if/else, stores into arrays
#   optimize/tests/bench.sh BUILD_DIR --ifs [N]     one function of N statements
#                                                   if (a == k) g += k; (N blocks)
# Each level's time and peak memory are printed (peak memory when GNU time
# is at /usr/bin/time).
set -euo pipefail
build=${1:?usage: bench.sh BUILD_DIR [--switch|--stmts|--ifs [N]]}
build=$(cd "$build" && pwd)
cases= stmts= ifs=
case "${2:-}" in
--switch) cases=${3:-3000} ;;
--stmts) stmts=${3:-4000} ;;
--ifs) ifs=${3:-4000} ;;
esac
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

if [ -n "$cases" ]; then
{
    echo "int g;"
    echo "int f(int x)"
    echo "{"
    echo "    int r = 0;"
    echo "    switch (x) {"
    for ((i = 0; i < cases; i++)); do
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
    echo "cases: $cases"
elif [ -n "$stmts" ]; then
{
    echo "struct node { int key; long weight; struct node *next; int vals[4]; };"
    echo "struct node pool[64];"
    echo "int table[256];"
    echo "int big(int n)"
    echo "{"
    echo "    int a = n, b = 1, c = 2;"
    for ((i = 1; i <= stmts; i++)); do
        case $((i % 3)) in
        1) echo "    a = a * $i + b - table[$((i % 256))];" ;;
        2) echo "    if (a > c) b = a - c; else c = b + $i;" ;;
        *) echo "    pool[$((i % 64))].vals[$((i % 4))] = a ^ c;" ;;
        esac
    done
    echo "    return a + b + c;"
    echo "}"
} > bench.c
    echo "statements: $stmts"
elif [ -n "$ifs" ]; then
{
    echo "int g;"
    echo "void f(int a)"
    echo "{"
    for ((i = 0; i < ifs; i++)); do
        echo "    if (a == $i) g += $i;"
    done
    echo "}"
} > bench.c
    echo "statements: $ifs"
else
{
    echo "struct node { int key; long weight; struct node *next; int vals[4]; };"
    echo "struct node pool[64];"
    echo "int table[256];"
    echo "long total;"
    for f in $(seq 1 190); do
        cat <<C
int work$f(struct node *p, int n)
{
    int i, s = 0;
    long acc = $f;
    for (i = 0; i < n; i++) {
        s += table[(i * $f) & 255] + p->vals[i & 3];
        if (s > 1000) s -= p->key;
        acc += (long)s * $((f % 7 + 1));
    }
    while (p && p->key != $f) {
        p = p->next;
        s ^= $f;
    }
    switch (s & 3) {
    case 0: s += 1; break;
    case 1: s += work$(( f > 1 ? f - 1 : 1 ))(pool, 2); break;
    default: s -= 2;
    }
    total += acc;
    return s;
}
C
    done
    echo "int big(int n)"
    echo "{"
    echo "    int a = n, b = 1, c = 2;"
    for i in $(seq 1 330); do
        echo "    a = a * $i + b - table[$((i % 256))];"
        echo "    if (a > c) b = a - c; else c = b + $i;"
        echo "    pool[$((i % 64))].vals[$((i % 4))] = a ^ c;"
    done
    echo "    return a + b + c;"
    echo "}"
} > bench.c
    echo "lines of C: $(wc -l < bench.c)"
fi
"$build/bin/kvparse" -q bench.c bench.src.if
echo "icode bytes: $(wc -c < bench.src.if)"
for level in 0 1 2 3; do
    cp bench.src.if bench.if
    start=$(date +%s.%N)
    if [ -x /usr/bin/time ]; then
        /usr/bin/time -f %M -o bench.mem "$build/bin/kvrefine" -q -o$level bench bench.opt
    else
        "$build/bin/kvrefine" -q -o$level bench bench.opt
    fi
    end=$(date +%s.%N)
    mem=
    if [ -s bench.mem ]; then mem=$(printf ', %d MB' $(( $(tail -1 bench.mem) / 1024 ))); fi
    printf 'kvrefine -o%d: %.3f s%s\n' "$level" "$(echo "$end - $start" | bc)" "$mem"
done
