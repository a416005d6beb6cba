#!/usr/bin/env bash
# Generated-code benchmark (run by hand, not a test): each kernel of this
# folder is compiled with kvshell for 45, 4xx and 70, linked with the
# run-time library and run with vrxsim --stats; the table gives the
# instructions executed and the simulator's cycle estimate for the whole run
# (start-up included), and checks each run's exit status against the host
# compiler's build of the same kernel.
#
#   tests/kernels/bench.sh BUILD [KVSHELL-OPTIONS...]
#
# e.g. tests/kernels/bench.sh build -o2 to measure the optimizer's work.
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:?usage: bench.sh BUILD [KVSHELL-OPTIONS...]}" && pwd)
shift
opts=("$@")
bin=$build/bin
sim=$build/testbin/vrxsim
support=$root/tests/data/e2e-c/support
work=$build/bench-kernels
[ -x "$sim" ] || { echo "no simulator at $sim" >&2; exit 1; }
unset C_DIR A_DIR TMP C_OPTION
export PATH=$bin:$PATH
rm -rf "$work"
mkdir -p "$work"
cc=$(command -v cc || command -v gcc || true)

printf '%-8s %-4s %12s %12s  %s\n' kernel ver instructions cycles check
for src in "$root"/tests/kernels/*.c; do
    k=$(basename "$src" .c)
    expect=?
    if [ -n "$cc" ] && "$cc" -std=c89 -w -o "$work/$k.host" "$src" 2>/dev/null; then
        "$work/$k.host"
        expect=$?
    fi
    for ver in 45 4xx 70; do
        d=$work/$k-$ver
        mkdir -p "$d"
        cp "$src" "$d/$k.c"
        cp "$build/lib/rts$ver.lib" "$support/link$ver.cmd" "$d/"
        (cd "$d" && kvshell -q -v"$ver" "${opts[@]}" "$k.c" -z "link$ver.cmd") > "$d/build.log" 2>&1
        if [ ! -f "$d/prog.out" ]; then
            why=$(grep -m1 'COMPILER ERROR' "$d/build.log" || echo "build failed, see $d/build.log")
            printf '%-8s %-4s %12s %12s  %s\n' "$k" "$ver" - - "$why"
            continue
        fi
        status=0
        "$sim" -v "$ver" --stats "$d/prog.out" > "$d/stdout" 2> "$d/stats" || status=$?
        line=$(grep 'instructions,' "$d/stats")
        n=$(echo "$line" | sed -n 's/.*: \([0-9]*\) instructions, \([0-9]*\) cycles.*/\1/p')
        c=$(echo "$line" | sed -n 's/.*: \([0-9]*\) instructions, \([0-9]*\) cycles.*/\2/p')
        if [ "$expect" = "?" ]; then check="status $status (no host compiler)"
        elif [ "$status" = "$expect" ]; then check=ok
        else check="WRONG: status $status, host $expect"; fi
        printf '%-8s %-4s %12s %12s  %s\n' "$k" "$ver" "${n:--}" "${c:--}" "$check"
    done
done
