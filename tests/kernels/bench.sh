#!/usr/bin/env bash
# Generated-code benchmark (run by hand, not a test): each kernel of this
# folder is compiled with kvshell for 45, 4xx and 70, linked with the
# run-time library and run with vrxsim --stats; the table gives the
# instructions executed and the simulator's cycle estimate for the whole run
# (start-up included), and checks each run's exit status against the host
# compiler's build of the same kernel. A second table gives the cycles of
# the C twins of the hand-written kernels (below).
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

# The C twins of the hand-written kernels beside this project
# (../shared/kernels): each is built with the run-time library and the
# kernels' putc_port.asm for 4xx and 70 without -o, at -o2 and at -o3, and
# again with -dNOKERN; kernel cycles = run minus baseline, shown with their
# multiple of the hand-written kernel's cycles (the table at the end of that
# folder's README). The line printed is checked against its expect.c.
kernels=$root/../shared/kernels
[ -f "$kernels/README.md" ] || exit 0
kernels=$(cd "$kernels" && pwd)
expected=""
if [ -n "$cc" ] && "$cc" -O2 -o "$work/expect" "$kernels/expect.c" 2>/dev/null; then
    expected=$("$work/expect")
fi
# Hand-written cycles: "| kernel | 45 | 4xx | 70 |" rows of the README's table.
hand_cycles() {  # KERNEL VERSION
    awk -F'|' -v k="$1" -v v="$2" '
        /^\| *kernel *\| *45 *\| *4xx *\| *70 *\|/ { on = 1; next }
        !on { next }
        { n = $2; gsub(/ /, "", n) }
        n == k { x = v == "45" ? $3 : v == "4xx" ? $4 : $5; gsub(/ /, "", x); print x; exit }' "$kernels/README.md"
}
twin_cycles() {  # DIR VERSION OPTIONS... -> run cycles, or nothing
    local d=$1 ver=$2
    shift 2
    rm -f "$d/prog.out"
    (cd "$d" && kvshell -q -v"$ver" "$@" -i"$build/lib/include" twin.c -z -o prog.out putc_port.obj "link$ver.cmd") \
        > "$d/build.log" 2>&1 || return
    "$sim" -v "$ver" --stats "$d/prog.out" > "$d/stdout" 2> "$d/stats" || return
    sed -n 's/.*: [0-9]* instructions, \([0-9]*\) cycles.*/\1/p' "$d/stats"
}
echo
printf '%-6s %-4s %16s %16s %16s  %s\n' twin ver "no -o (x hand)" "-o2 (x hand)" "-o3 (x hand)" check
for k in dot fir iir sort str lsum; do
    [ -f "$kernels/$k.c" ] || continue
    for ver in 4xx 70; do
        hand=$(hand_cycles "$k" "$ver")
        row=$(printf '%-6s %-4s' "$k" "$ver")
        check=ok
        for level in "" -o2 -o3; do
            d=$work/twin-$k-$ver${level:-none}
            mkdir -p "$d"
            cp "$kernels/$k.c" "$d/twin.c"
            cp "$kernels/bench.h" "$kernels/putc_port.asm" "$build/lib/rts$ver.lib" "$support/link$ver.cmd" "$d/"
            kvasm -q -v"$ver" "$d/putc_port.asm" "$d/putc_port.obj" > "$d/asm.log" 2>&1
            base=$(twin_cycles "$d" "$ver" $level "${opts[@]}" -dNOKERN)
            full=$(twin_cycles "$d" "$ver" $level "${opts[@]}")
            if [ -z "$base" ] || [ -z "$full" ]; then
                row="$row $(printf '%16s' -)"
                check="build or run failed, see $d"
                continue
            fi
            got=$(cat "$d/stdout")
            want=$(echo "$expected" | sed -n "s/^$k //p")
            [ -n "$want" ] && ! echo "$got" | grep -qx "$want" && check="WRONG: $got, expected $want"
            cyc=$((full - base))
            if [ -n "$hand" ]; then
                row="$row $(printf '%9d (%4s)' "$cyc" "$(awk -v a="$cyc" -v b="$hand" 'BEGIN { printf "%.1f", a / b }')")"
            else
                row="$row $(printf '%16d' "$cyc")"
            fi
        done
        echo "$row  $check"
    done
done
