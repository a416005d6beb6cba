#!/bin/sh
# Times kvparse on a generated C file of 10,000 lines: globals with
# initializers, then functions with loops, switches, conditions, local
# aggregates and calls (run by hand: parse/tests/bench.sh BUILD_DIR).
set -e
bin=${1:-build}/bin/kvparse
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
awk 'BEGIN {
  lines = 0
  print "struct pair { int a, b; };"
  print "int table[8] = { 1, 2, 3, 4, 5, 6, 7, 8 };"
  print "static struct pair pairs[] = { { 1, 2 }, { 3, 4 }, { 5 } };"
  lines = 3
  n = 0
  while (lines < 10000) {
    printf "int f%d(int x, int y)\n{\n", n
    printf "    int i, s = 0;\n    struct pair p = { %d, 2 };\n    char name[] = \"f%d\";\n", n, n
    printf "    for (i = 0; i < x; i++) {\n"
    printf "        if (i %% 3 == 0 && y > i) s += table[i & 7] * p.a;\n"
    printf "        else if (i > 100) break;\n"
    printf "        else s -= y / (i + 1);\n    }\n"
    printf "    while (s > 1000 || s < -1000) s /= 2;\n"
    printf "    switch (s & 7) {\n    case 0: s++; break;\n    case 1: case 2: s += name[0]; break;\n"
    printf "    case 5: s = -s;\n    default: s ^= 0x55;\n    }\n"
    printf "    do { s += pairs[%d %% 3].a; } while (s < 0);\n", n
    if (n > 0) printf "    return s + f%d(x - 1, y) + abs(y);\n}\n", n - 1
    else printf "    return s;\n}\n"
    lines += 20
    n++
  }
}' > "$work/big.c"
printf 'int abs(int);\n' | cat - "$work/big.c" > "$work/gen.c"
echo "$(wc -l < "$work/gen.c") lines"
start=$(date +%s.%N)
"$bin" -q "$work/gen.c"
end=$(date +%s.%N)
echo "kvparse: $(echo "$end - $start" | bc) s, icode $(wc -c < "$work/gen.if") bytes"
