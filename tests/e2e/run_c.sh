#!/usr/bin/env bash
# One end-to-end run of a C program: compiled with kvshell for one version,
# linked with the run-time library under the version's command file, run on
# vrxsim, and its standard output and exit status compared with what the
# program must give.
#
#   run_c.sh BUILD SOURCE_ROOT VERSION PROGRAM.c [--host|--strict] [KVSHELL-OPTION...]
#
# BUILD is the build folder (bin/, testbin/vrxsim, lib/rts<VERSION>.lib),
# SOURCE_ROOT the project folder, VERSION 45, 4xx or 70. The expected output
# is PROGRAM.expect beside the program (exit status 0, or the number on a
# line "expected exit status: N" in the program); with --host it is what the
# host's C compiler's build of the same program prints and returns. The
# program's standard input is PROGRAM.stdin beside it, or empty. Further
# options (-o2) go to kvshell, and name the work folder with the version.
#
# Exit status: 0 passed, 1 failed, 77 not run (the code generator cannot
# compile a construct of the program yet, the C library lacks a function it
# calls or has no headers yet, or with --host there is no host C compiler).
# Wrong output always fails. With --strict (programs that once failed to
# compile) every failure to build the program fails the run.
set -u

build=$1
root=$2
ver=$3
src=$4
shift 4
host=
strict=
if [ "${1:-}" = --host ]; then
    host=--host
    shift
elif [ "${1:-}" = --strict ]; then
    strict=--strict
    shift
fi
opts=("$@")

name=${src##*/}
name=${name%.c}
data=$root/tests/data/e2e-c/support
work=$build/e2ework/$name-$ver$(printf '%s' "${opts[@]}")
bin=$build/bin
sim=$build/testbin/vrxsim

# The same environment as the case runner gives its programs.
unset C_DIR A_DIR TMP C_OPTION
for v in ${!Q4700_@}; do unset "$v"; done
export TZ=UTC LC_ALL=C
export PATH=$bin:$build/testbin:$PATH

if [ -e "$work" ]; then rm -rf "$work" || exit 1; fi
mkdir -p "$work" || exit 1
cd "$work" || exit 1

rel=${src#"$root"/}
[ ${#opts[@]} -gt 0 ] && rel="$rel (${opts[*]})"
rerun="cd $work && $sim -v $ver --trace prog.out 2> trace.txt"

fail() {
    echo "FAILED: $rel on version $ver: $*"
    echo "work folder: $work"
    exit 1
}

not_run() {
    [ -n "$strict" ] && fail "$*"
    echo "NOT RUN: $rel on version $ver: $*"
    exit 77
}

# The whole of a file, read by the shell (the table starts this script
# hundreds of times: its own steps are builtins where they can be).
slurp() { IFS= read -r -d '' "$1" < "$2"; }

# Sanitizer reports of our own programs fail the run whatever they printed.
check_sanitizers() {
    local text
    slurp text "$1"
    if [[ $text == *Sanitizer* || $text == *"runtime error:"* ]]; then
        cat "$1"
        fail "a sanitizer report in $1"
    fi
}

# The run-time library's headers as the build lays them out; a program that
# includes one waits for them while the library has none.
incdir=$build/lib/include
if [ ! -f "$incdir/stdio.h" ] && grep -q '^[[:space:]]*#[[:space:]]*include[[:space:]]*<' "$src"; then
    not_run "the C library has no headers yet"
fi

cp "$src" prog.c || exit 1

# The standard input of the runs.
input=/dev/null
[ -f "${src%.c}.stdin" ] && input=${src%.c}.stdin

# The expected output.
if [ "$host" = --host ]; then
    cc=$(command -v cc || command -v gcc || command -v clang) || not_run "no host C compiler"
    "$cc" -std=c89 -w -I"$data" -o host.exe prog.c -lm > host.log 2>&1 ||
        { cat host.log; fail "the host compiler refused the program"; }
    status=0
    ./host.exe < "$input" > expect.txt 2> host.err || status=$?
    echo "$status" > expect.status
else
    cp "${src%.c}.expect" expect.txt || fail "no ${src%.c}.expect"
    st=
    while IFS= read -r line; do
        if [[ $line =~ ^.*expected\ exit\ status:\ *([0-9]+) ]]; then
            st=${BASH_REMATCH[1]}
            break
        fi
    done < "$src"
    echo "${st:-0}" > expect.status
fi

# The run-time library of the version.
cp "$build/lib/rts$ver.lib" . || fail "no $build/lib/rts$ver.lib"
cp "$data/link$ver.cmd" . || exit 1

# Compile and link through the shell.
cmd=(kvshell -q -v"$ver" "${opts[@]}" -i"$data" -i"$incdir" prog.c -z "link$ver.cmd")
echo "${cmd[*]}" > compile.cmd
"${cmd[@]}" > compile.log 2>&1
cstatus=$?
check_sanitizers compile.log
slurp log compile.log
if [[ $log == *"COMPILER ERROR"* ]]; then
    grep 'COMPILER ERROR' compile.log | sort -u | head -n 5
    not_run "the code generator cannot compile it yet"
fi
if [ ! -f prog.out ] || [ $cstatus -ne 0 ]; then
    # A link that misses only C library functions waits for the library.
    if grep -q '^undefined  *first referenced' compile.log; then
        missing=$(awk '/^---------/ { on = 1; next } on && NF == 2 { print $1 } on && NF != 2 { on = 0 }' compile.log |
                  sort -u | tr '\n' ' ')
        others=
        for s in $missing; do
            case " $(cat "$root/tests/e2e/libc-names.txt" | tr '\n' ' ') " in
            *" ${s#_} "*) ;;
            *) others="$others $s" ;;
            esac
        done
        if [ -n "$missing" ] && [ -z "$others" ]; then
            not_run "the C library lacks $missing"
        fi
    fi
    cat compile.cmd compile.log
    fail "kvshell did not build prog.out (status $cstatus)"
fi

# Run.
status=0
"$sim" -v "$ver" --max-steps 200000000 prog.out < "$input" > actual.txt 2> sim.err || status=$?
echo "$status" > actual.status
check_sanitizers sim.err

slurp want_status expect.status
if [ "$status" = "${want_status%$'\n'}" ] && cmp -s expect.txt actual.txt; then
    exit 0
fi

echo "FAILED: $rel on version $ver"
echo "compiled with: $(cat compile.cmd)"
echo "expected exit status $(cat expect.status), got $status"
[ -s sim.err ] && { echo "--- simulator's messages"; head -n 20 sim.err; }
echo "--- expected stdout"
head -c 4000 expect.txt
echo "--- actual stdout"
head -c 4000 actual.txt
echo "--- difference (expected, actual)"
diff expect.txt actual.txt | head -n 40
echo "--- re-run with a trace:"
echo "$rerun"
exit 1
