#!/usr/bin/env bash
# The differential table: a C program compiled by the chain without the
# optimizer and with kvrefine at one level, for one processor version, both
# run on the simulator. The optimized program must print and return what the
# unoptimized one does, and what the program's "expect" comment says when it
# has one (eight hex digits of ACC, then the status).
#
#   differential.sh ref BUILD_DIR SOURCE VERSION REF_DIR
#   differential.sh BUILD_DIR SOURCE LEVEL VERSION WORK_DIR REF_DIR [OPTION]
#
# The first form builds and runs the unoptimized program of one version once,
# in REF_DIR, for all the rows of that program and version. The second form
# is a row; OPTION is one more kvrefine option, as the compiler shell passes
# it for its -op, -ol, -oi and -oe options (-p0, -h0, -i0, -j).
#
# Exit 77 (reported by CTest as not run) when the code generator cannot yet
# compile the unoptimized program, so such a row is never counted as passed.
set -u
if [ "${1:-}" = ref ]; then
    mode=ref build=$2 src=$3 version=$4 work=$5 level=none extra=
else
    mode=row build=$1 src=$2 level=$3 version=$4 work=$5 refdir=$6 extra=${7:-}
fi
# The table starts this script some thousands of times: its own steps are
# shell builtins where they can be, so that the runs cost what the tools do.
here=${0%/*}
[ "$here" = "$0" ] && here=.
data=$here/../../codegen/tests/data
export PATH="$build/bin:$build/testbin:$PATH"
if [ -e "$work" ]; then rm -rf "$work" || exit 1; fi
mkdir -p "$work" && cd "$work" || exit 1
prog_name=${src##*/}
fail() { echo "FAIL program=$prog_name version=$version level=-o$level $extra: $*"; exit 1; }
# The whole of a file, read by the shell.
slurp() { IFS= read -r -d '' "$1" < "$2"; }
# A text without its trailing newlines, as $(cat FILE) gives it.
chomp() { local t=${!1}; t=${t%"${t##*[!$'\n']}"}; printf -v "$1" '%s' "$t"; }
notrun() {  # the rows of this program and version are not run
    echo "not run: $*" | tee not-run.txt
    exit 77
}
# A reference that the assembler or the linker refuses cannot be compared
# with: its rows are not run. The optimized program must build when it does.
refuse() {  # $1: assembly name, $2: message
    [ "$1" = ref ] && notrun "the unoptimized $prog_name does not build: $2"
    fail "$2"
}
run() {  # $1: assembly name without extension
    cp "$1.asm" prog_run.asm
    kvasm -q -v"$version" prog_run.asm prog.obj > asm_$1.txt 2>&1 || refuse "$1" "kvasm $1: $(cat asm_$1.txt)"
    kvbind -q run.cmd -o "$1.out" > bind_$1.txt 2>&1 || refuse "$1" "kvbind $1: $(cat bind_$1.txt)"
    vrxsim -v"$version" "$1.out" > "$1.stdout" 2>&1
    echo $? > "$1.status"
}

if [ "$mode" = ref ]; then
    cp "$src" prog.c && cp "$data/start.asm" . || exit 1
    # The start-up fixture, the program and, when the build has made it, the
    # run-time library of the version (division, long arithmetic); data and
    # program memory wide enough for the corpus programs. The start-up
    # fixture copies no initialized data: with -cr the loader does.
    lib=$build/lib/rts$version.lib
    {
        echo "start.obj"
        echo "prog.obj"
        [ -f "$lib" ] && cp "$lib" rts.lib && echo "rts.lib"
        cat <<'CMD'
-cr
-e _c_int0
MEMORY
{
   PAGE 0 : PROG : origin = 0x0800, length = 0x7000
   PAGE 1 : VARS : origin = 0x0800, length = 0x6000
   PAGE 1 : STK  : origin = 0x0400, length = 0x0200
}
SECTIONS
{
   .text   : > PROG
   .switch : > PROG
   .cinit  : > PROG
   .bss    : > VARS
   .data   : > VARS
   .const  : > VARS
   swstack : > STK
}
CMD
    } > run.cmd
    # The corpus programs find their headers in the include folder beside them.
    kvparse -q -i"$(dirname "$src")/include" prog.c ref.if > parse.txt 2>&1 || fail "kvparse: $(cat parse.txt)"
    # kvemit removes the icode it has read: the rows take this copy.
    cp ref.if prog.if || exit 1
    kvemit -q -v"$version" ref.if ref.asm ref.tmp > emit_ref.txt 2>&1 ||
        notrun "kvemit cannot compile $prog_name yet"
    kvasm -q -v"$version" start.asm > asm_start.txt 2>&1 || fail "kvasm start: $(cat asm_start.txt)"
    run ref
    echo "ok program=$prog_name version=$version: built and ran without the optimizer"
    exit 0
fi

# A row: the unoptimized program was built and run once for all the rows.
if [ -f "$refdir/not-run.txt" ]; then
    cat "$refdir/not-run.txt"
    exit 77
fi
for f in prog.if start.obj run.cmd ref.stdout ref.status; do
    [ -f "$refdir/$f" ] || fail "$refdir/$f is missing: the unoptimized program was not built"
done
inputs=("$refdir/prog.if" "$refdir/start.obj" "$refdir/run.cmd")
[ -f "$refdir/rts.lib" ] && inputs+=("$refdir/rts.lib")
cp "${inputs[@]}" . || exit 1
kvrefine -q -o"$level" -v"$version" $extra prog prog.opt > refine.txt 2>&1 ||
    fail "kvrefine: $(cat refine.txt)"
# The allocation check: register variables recomputed from the optimized
# icode itself.
check_flags=
[ "$version" = 70 ] && check_flags=-v70
regcheck $check_flags prog.opt > regcheck.txt 2>&1 || fail "allocation check: $(cat regcheck.txt)"
kvemit -q -v"$version" prog.opt prog.asm prog.tmp > emit.txt 2>&1 ||
    fail "kvemit refuses the optimized icode: $(cat emit.txt)"
slurp asm prog.asm
case $asm in *"kvrefine NOT RUN"*) fail "the assembly says the optimizer did not run" ;; esac
run prog
slurp ref_status "$refdir/ref.status"
slurp status prog.status
[ "$ref_status" = "$status" ] && cmp -s "$refdir/ref.stdout" prog.stdout ||
    fail "unoptimized printed '$(cat "$refdir/ref.stdout")' status $(cat "$refdir/ref.status"), optimized '$(cat prog.stdout)' status $(cat prog.status)"
# The program's own "expect" comment: ACC's eight hex digits and the status.
expect=
while IFS= read -r line; do
    if [[ $line =~ ^/\*\ expect\ ([0-9A-F]*)\ ([0-9]*): ]]; then
        expect="${BASH_REMATCH[1]} ${BASH_REMATCH[2]}"
        break
    fi
done < "$src"
if [ -n "$expect" ]; then
    slurp out prog.stdout
    chomp out
    chomp status
    got="$out $status"
    [ "$got" = "$expect" ] || fail "printed and returned '$got', expected '$expect'"
fi
echo "ok program=$prog_name version=$version level=-o$level"
