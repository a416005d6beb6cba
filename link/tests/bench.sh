#!/usr/bin/env bash
# Times kvbind on a link of many generated objects, side by side with the
# host's GNU ld on x86-64 objects of the same shape (not a test; CI does not
# run it). Use a Release build.
#   link/tests/bench.sh BUILD_DIR [OBJECTS] [SYMBOLS_PER_OBJECT] [RUNS]
# Each object has a 16-word .text, a 4-word .bss, SYMBOLS_PER_OBJECT global
# definitions and a 16-bit relocation against the first symbol of the next
# object (the last refers to the first), and every link writes a map.
# Prints, for OBJECTS, the medians of RUNS runs of each tool (the two
# alternating) and their ratio; then kvbind's medians for OBJECTS/8, /4, /2
# and OBJECTS and the scaling exponent (the least-squares slope of the log
# of the time over the log of the number of objects; 1 is linear).
set -euo pipefail
build=${1:?build folder}
n=${2:-2000}
per=${3:-50}
runs=${4:-9}
mkobj=$build/testbin/link_mkobj
kvbind=$build/bin/kvbind
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Objects for kvbind, in WORK/v$count, and the command file naming them.
make_ours() {
  local count=$1 dir=$work/v$1 i k next
  mkdir -p "$dir"
  : > "$dir/link.cmd"
  for ((i = 0; i < count; i++)); do
    local args=(-sec .text:16 -bss .bss:4)
    for ((k = 0; k < per; k++)); do args+=(-def "s${i}_$k:1:$k"); done
    next=$(((i + 1) % count))
    args+=(-ref "s${next}_0" -rel "1:0:$per:16")
    "$mkobj" "$dir/o$i.obj" "${args[@]}"
    echo "$dir/o$i.obj" >> "$dir/link.cmd"
  done
  echo "-o $dir/out.out -m $dir/out.map" >> "$dir/link.cmd"
}

# The same shape for ld: 32 bytes of .text holding the labels, 8 of .bss,
# a 32-bit field relocated against the next object's first symbol (16 bits
# do not reach the host's addresses).
make_host() {
  local count=$1 dir=$work/h$1 i k next
  mkdir -p "$dir"
  : > "$dir/objects"
  for ((i = 0; i < count; i++)); do
    next=$(((i + 1) % count))
    {
      echo "	.text"
      for ((k = 0; k < per; k++)); do
        echo "	.globl s${i}_$k"
        echo "	.set s${i}_$k, . + $((k % 32))"
      done
      echo "	.long s${next}_0"
      echo "	.skip 28"
      echo "	.bss"
      echo "	.skip 8"
    } > "$dir/o$i.s"
    as --64 -o "$dir/o$i.o" "$dir/o$i.s"
    echo "$dir/o$i.o" >> "$dir/objects"
  done
}

now() { date +%s%N; }

# Seconds of one run of a command (its output dropped).
seconds() {
  local start end
  start=$(now)
  "$@" > /dev/null 2>&1 || true
  end=$(now)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f\n", (b - a) / 1e9 }'
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

run_ours() { "$kvbind" -q "$work/v$1/link.cmd"; }
run_host() {
  local dir=$work/h$1
  ld -o "$dir/out" -e s0_0 -Map "$dir/out.map" @"$dir/objects"
}

host=no
if command -v as > /dev/null && command -v ld > /dev/null; then host=yes; fi

sizes=($((n / 8)) $((n / 4)) $((n / 2)) $n)
for s in "${sizes[@]}"; do make_ours "$s"; done
[ $host = yes ] && make_host "$n"
echo "$n objects x $per globals, $runs runs each"

ours=() theirs=()
for ((r = 0; r < runs; r++)); do
  ours+=("$(seconds run_ours "$n")")
  [ $host = yes ] && theirs+=("$(seconds run_host "$n")")
done
mo=$(printf '%s\n' "${ours[@]}" | median)
echo "kvbind median:  $mo s"
if [ $host = yes ]; then
  mh=$(printf '%s\n' "${theirs[@]}" | median)
  echo "GNU ld median:  $mh s"
  awk -v a="$mo" -v b="$mh" 'BEGIN { printf "ratio kvbind/ld: %.2f\n", a / b }'
else
  echo "GNU ld not found: no ratio"
fi

points=""
for s in "${sizes[@]}"; do
  times=()
  for ((r = 0; r < runs; r++)); do times+=("$(seconds run_ours "$s")"); done
  m=$(printf '%s\n' "${times[@]}" | median)
  echo "kvbind $s objects: $m s"
  points+="$s $m"$'\n'
done
printf '%s' "$points" | awk '
  { x = log($1); y = log($2 > 0 ? $2 : 1e-6); sx += x; sy += y; sxx += x * x; sxy += x * y; k++ }
  END { printf "scaling exponent: %.2f\n", (k * sxy - sx * sy) / (k * sxx - sx * sx) }'
