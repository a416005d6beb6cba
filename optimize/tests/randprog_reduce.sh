#!/usr/bin/env bash
# Makes a failing differential program small (by hand, never by CI): lines
# of SOURCE are taken away, in chunks halving down to single lines, as long
# as differential.sh still fails the same way (the same kind of message:
# a different result, a refused allocation check, the code generator
# refusing the optimized icode, kvrefine failing). The smallest program
# found is written to OUTPUT after each step.
#
#   randprog_reduce.sh BUILD_DIR SOURCE LEVEL VERSION OUTPUT [KEEP-REGEX]
#
# Lines matching KEEP-REGEX (grep -E) are never taken away: the
# declarations that give locals their values, say, so that the result
# does not come to read an object that no statement has set. Without one,
# the lines randprog writes for that are kept: declarations with a value,
# the set-up of the local structure and array, the recursions' ends and
# static locals, the returns and main's checksum. Taking a line away can
# still leave a program whose result C does not define; the result is to
# be read and checked by hand.
set -u
if [ $# -lt 5 ]; then
    echo "usage: randprog_reduce.sh BUILD_DIR SOURCE LEVEL VERSION OUTPUT [KEEP-REGEX]" >&2
    exit 2
fi
build=$1 src=$2 level=$3 version=$4 output=$5
keep=${6:-'^(struct|unsigned|int|long|volatile).*=|^ *(int|long|unsigned|unsigned long|struct S|int \*|char \*|long \*|struct S \*|register [a-z ]+) \*?[a-z0-9]+ = |ls\.a = 0; ls\.b|la\[lk\] = lk;|ls\.a = 1;|if \(n <= 0\)|calls = |sum = \(sum|return|ck = ck|for \(k = 0|^long main|^}'}
if [ "$src" -ef "$output" ]; then
    echo "randprog_reduce.sh: the output $output is the source itself" >&2
    exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/randreduce.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT

# The kind of a failure: the part of the message that does not depend on
# the values printed.
kind_of() {
    case "$1" in
        *"unoptimized printed"*) echo result ;;
        *"allocation check"*) echo regcheck ;;
        *"kvemit refuses"*) echo emit ;;
        *"kvrefine:"*) echo refine ;;
        *"printed and returned"*) echo expect ;;
        *) echo other ;;
    esac
}

# When the host has clang, a candidate must also pass its checks for
# objects read before they are set and functions that end without a value.
host_ok() {
    [ -z "$clang" ] && return 0
    "$clang" -fsyntax-only -Werror=uninitialized -Werror=sometimes-uninitialized \
        -Werror=conditional-uninitialized -Werror=return-type -x c "$1" 2>/dev/null
}
clang=$(command -v clang || true)

diffrun() {  # $1: program; one row of the differential table at the level
    local out
    out=$(bash "$here/differential.sh" ref "$build" "$1" "$version" "$work/ref" 2>&1) || {
        local status=$?
        echo "$out"
        return $status
    }
    bash "$here/differential.sh" "$build" "$1" "$level" "$version" "$work/run" "$work/ref" 2>&1
}

try() {  # $1: candidate file; status 0 when it fails the same way
    local out
    host_ok "$1" || return 1
    out=$(diffrun "$1")
    [ $? = 1 ] && [ "$(kind_of "$out")" = "$want" ] || return 1
    # The unoptimized build must end by itself (a loop whose step was
    # taken away runs to the simulator's limit).
    ! grep -q '^vrxsim:' "$work/ref/ref.stdout" 2>/dev/null
}

cp "$src" "$work/cur.c" || exit 1
out=$(diffrun "$work/cur.c")
if [ $? != 1 ]; then
    echo "randprog_reduce.sh: $src does not fail at -o$level on $version: $out" >&2
    exit 1
fi
want=$(kind_of "$out")
echo "failure kind: $want"

mapfile -t lines < "$work/cur.c"
n=${#lines[@]}
chunk=$(( n / 2 ))
[ $chunk -lt 1 ] && chunk=1
while :; do
    changed=0
    i=0
    while [ $i -lt ${#lines[@]} ]; do
        # Lines i..i+chunk-1 taken away, the kept ones excepted.
        cand=() removed=0
        for ((k = 0; k < ${#lines[@]}; k++)); do
            if [ $k -ge $i ] && [ $k -lt $((i + chunk)) ]; then
                if [ -n "$keep" ] && printf '%s\n' "${lines[$k]}" | grep -Eq -- "$keep"; then
                    cand+=("${lines[$k]}")
                else
                    removed=1
                fi
            else
                cand+=("${lines[$k]}")
            fi
        done
        if [ $removed = 1 ]; then
            printf '%s\n' "${cand[@]}" > "$work/cand.c"
            if try "$work/cand.c"; then
                lines=("${cand[@]}")
                cp "$work/cand.c" "$output" || exit 1
                changed=1
                echo "  ${#lines[@]} lines"
                continue
            fi
        fi
        i=$((i + chunk))
    done
    if [ $chunk -gt 1 ]; then
        chunk=$(( chunk / 2 ))
    elif [ $changed = 0 ]; then
        break
    fi
done
printf '%s\n' "${lines[@]}" > "$output" || exit 1
echo "$output: ${#lines[@]} lines"
