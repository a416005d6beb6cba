#!/usr/bin/env bash
# One seed of floatprog.py (or of the generator FUZZ_GEN names, libcprog.py
# say): the host's output against kvshell's for 45, 4xx and 70 without -o
# and at -o0..-o3, run on vrxsim. Prints "SEED agreed" or "SEED failed
# TAG:what ..."; a failing seed's folder stays in WORK/SEED.
# FUZZ_KVSHELL_OPTS adds its words to every kvshell command, as in one.sh.
#
#   [FUZZ_GEN=libcprog.py] floatone.sh BUILD WORK SEED
set -u
here=$(cd "$(dirname "$0")" && pwd)
build=$1 work=$2 seed=$3
support=$here/../data/e2e-c/support
dir=$work/$seed
rm -rf "$dir" && mkdir -p "$dir" && cd "$dir" || exit 1
python3 "$here/${FUZZ_GEN:-floatprog.py}" "$seed" > prog.c
if ! gcc -DHOST -O0 -std=gnu89 -ffp-contract=off -w -o host prog.c -lm > host.log 2>&1 || ! ./host > ref.txt; then
    echo "$seed failed host"
    exit 0
fi
failed=
for ver in 45 4xx 70; do
    for lvl in none 0 1 2 3; do
        sub=$dir/$ver-o$lvl
        opt=
        [ "$lvl" != none ] && opt=-o$lvl
        mkdir -p "$sub" && cp prog.c "$build/lib/rts$ver.lib" "$support/link$ver.cmd" "$sub/"
        if ! (cd "$sub" && timeout 300 "$build/bin/kvshell" -q -v$ver $opt ${FUZZ_KVSHELL_OPTS:-} -i"$build/lib/include" prog.c -z "link$ver.cmd" > compile.log 2>&1); then
            failed="$failed $ver-o$lvl:compile"
            continue
        fi
        (cd "$sub" && timeout 300 "$build/testbin/vrxsim" -v "$ver" --max-steps 400000000 prog.out > run.out 2> run.err)
        if cmp -s "$sub/run.out" ref.txt; then rm -rf "$sub"; else failed="$failed $ver-o$lvl:wrong"; fi
    done
done
if [ -z "$failed" ]; then
    echo "$seed agreed"
    rm -rf "$dir"
else
    echo "$seed failed$failed"
fi
