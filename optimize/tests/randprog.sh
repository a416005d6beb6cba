#!/usr/bin/env bash
# Random programs through the differential runs: each seed's program (made
# by testbin/randprog) compiled without the optimizer and with kvrefine at
# -o0, -o1, -o2 and -o3 for one processor version, every build run on the
# simulator; all must print and return the same.
#
#   randprog.sh BUILD_DIR SEEDS VERSION WORK_DIR [GENERATION]
#
# SEEDS is one seed or a range FIRST-LAST (by hand: many seeds at once);
# GENERATION is the generator's (1 when not given, see randprog.cpp).
# Exit 77 (not run) when the code generator cannot compile a program, 1
# when any build differs; the failing seeds and levels are listed. Over a
# range of seeds the work folder of a seed whose every level agreed is
# removed again (a thousand seeds would fill gigabytes); a failing seed's
# folder stays for a look.
set -u
build=$1 seeds=$2 version=$3 work=$4 gen=${5:-1}
here=$(cd "$(dirname "$0")" && pwd)
first=${seeds%-*} last=${seeds#*-}
case "$first$last" in *[!0-9]*|'') echo "randprog.sh: bad seeds: $seeds"; exit 2 ;; esac
case "$gen" in 1|2) ;; *) echo "randprog.sh: bad generation: $gen"; exit 2 ;; esac
mkdir -p "$work" || exit 1
failed=0 skipped=0 ran=0
for ((seed = first; seed <= last; seed++)); do
    dir=$work/g$gen-s$seed
    rm -rf "$dir" && mkdir -p "$dir" || exit 1
    "$build/testbin/randprog" -g"$gen" "$seed" "$dir/rand$seed.c" || { echo "FAIL seed=$seed: randprog"; failed=1; continue; }
    seed_failed=0
    # The unoptimized program is built and run once for the four levels.
    ref=$(bash "$here/differential.sh" ref "$build" "$dir/rand$seed.c" "$version" "$dir/ref")
    ref_status=$?
    for level in 0 1 2 3; do
        if [ $ref_status != 0 ]; then
            out=$ref status=$ref_status
        else
            out=$(bash "$here/differential.sh" "$build" "$dir/rand$seed.c" "$level" "$version" "$dir/o$level" "$dir/ref")
            status=$?
        fi
        if [ $status = 77 ]; then
            echo "not run generation=$gen seed=$seed: $out"
            skipped=1
            break
        elif [ $status != 0 ]; then
            echo "FAIL generation=$gen seed=$seed version=$version level=-o$level: $out"
            failed=1
            seed_failed=1
        else
            ran=1
        fi
    done
    [ "$first" != "$last" ] && [ $seed_failed = 0 ] && rm -rf "$dir"
done
[ $failed = 1 ] && exit 1
[ $ran = 0 ] && [ $skipped = 1 ] && exit 77
echo "ok generation=$gen seeds=$seeds version=$version"
