#!/usr/bin/env bash
# Times kvrefine on a generated unit of about 5,000 lines of C (loops,
# arrays, structures, pointers, calls and one function of 1,000 lines),
# parsed once, at each optimization level. Run by hand, best on a Release
# build:  optimize/tests/bench.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: bench.sh BUILD_DIR}
build=$(cd "$build" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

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
"$build/bin/kvparse" -q bench.c bench.src.if
echo "icode bytes: $(wc -c < bench.src.if)"
for level in 0 1 2 3; do
    cp bench.src.if bench.if
    start=$(date +%s.%N)
    "$build/bin/kvrefine" -q -o$level bench bench.opt
    end=$(date +%s.%N)
    printf 'kvrefine -o%d: %.3f s\n' "$level" "$(echo "$end - $start" | bc)"
done
