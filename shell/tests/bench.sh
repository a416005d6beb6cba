#!/usr/bin/env bash
# Times the whole compile chain on a generated 10,000-line C89 file against
# the host compiler at -O0, alternating the two, and prints both times and
# their ratio (chain / host). Run by hand:
#
#   shell/tests/bench.sh BUILD_DIR [ROUNDS]
#
# BUILD_DIR is a build folder holding bin/kvshell and its children.
set -euo pipefail

build=${1:?usage: bench.sh BUILD_DIR [ROUNDS]}
rounds=${2:-5}
bin=$(cd "$build/bin" && pwd)

for child in kvshell kvparse kvemit kvasm; do
  if [ ! -x "$bin/$child" ]; then
    echo "bench: $bin/$child is missing; the chain cannot run yet"
    exit 1
  fi
done
host=${HOST_CC:-gcc}
if ! command -v "$host" >/dev/null; then
  echo "bench: the host compiler $host is missing"
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# 10,000 lines: globals, then functions of 19 lines each with loops, tests
# and arithmetic on int and long.
awk 'BEGIN {
  print "/* generated for timing */"
  for (g = 0; g < 100; g++) printf "int g%d;\n", g
  lines = 101
  f = 0
  while (lines + 19 + 4 <= 10000) {
    printf "int f%d(int a, int b)\n{\n", f
    printf "    int i;\n    int s;\n    long t;\n"
    printf "    s = a + %d;\n    t = (long)b * %d;\n", f % 97, f % 13 + 1
    printf "    for (i = 0; i < b; i++) {\n"
    printf "        s = s + i * %d;\n", f % 7 + 1
    printf "        if (s > %d)\n            s = s - a;\n", 1000 + f
    printf "        else\n            s = s ^ i;\n"
    printf "    }\n"
    printf "    g%d = s;\n", f % 100
    printf "    while (t > 100L)\n        t = t / 2L;\n"
    printf "    return s + (int)t;\n}\n"
    lines += 19
    f++
  }
  printf "int main(void)\n{\n    return f0(1, 2);\n}\n"
  lines += 4
  while (lines < 10000) { print ""; lines++ }
}' > "$work/x.c"
echo "bench: $(wc -l < "$work/x.c") lines"

now() { date +%s.%N; }
chain_total=0
host_total=0
shell_total=0
cd "$work"
for ((r = 1; r <= rounds; r++)); do
  t0=$(now)
  if ! PATH="$bin:$PATH" "$bin/kvshell" -q x.c > chain.log 2>&1; then
    echo "bench: kvshell failed:"
    cat chain.log
    exit 1
  fi
  t1=$(now)
  "$host" -std=c89 -O0 -c x.c -o host.o
  t2=$(now)
  "$bin/kvshell" --vv -q x.c > /dev/null
  t3=$(now)
  chain_total=$(awk -v a="$chain_total" -v b="$t0" -v c="$t1" 'BEGIN { print a + c - b }')
  host_total=$(awk -v a="$host_total" -v b="$t1" -v c="$t2" 'BEGIN { print a + c - b }')
  shell_total=$(awk -v a="$shell_total" -v b="$t2" -v c="$t3" 'BEGIN { print a + c - b }')
done

awk -v c="$chain_total" -v h="$host_total" -v s="$shell_total" -v n="$rounds" -v cc="$host" 'BEGIN {
  printf "kvshell -q x.c:              %.3f s\n", c / n
  printf "%s -std=c89 -O0 -c x.c:     %.3f s\n", cc, h / n
  printf "kvshell alone (--vv, no run): %.3f s\n", s / n
  printf "ratio: %.2f (goal: at most 0.5)\n", c / h
}'
