#!/usr/bin/env bash
# One row of the differential table: a C program compiled by the chain
# without the optimizer and with kvrefine at one level, for one processor
# version, both run on the simulator. The optimized program must print and
# return what the unoptimized one does, and what the program's "expect"
# comment says when it has one (eight hex digits of ACC, then the status).
#
#   differential.sh BUILD_DIR SOURCE LEVEL VERSION WORK_DIR [OPTION]
#
# OPTION is one more kvrefine option, as the compiler shell passes it for
# its -op, -ol, -oi and -oe options (-p0, -h0, -i0, -j).
#
# Exit 77 (reported by CTest as not run) when the code generator cannot yet
# compile the unoptimized program, so such a row is never counted as passed.
set -u
build=$1 src=$2 level=$3 version=$4 work=$5 extra=${6:-}
data=$(cd "$(dirname "$0")/../../codegen/tests/data" && pwd)
export PATH="$build/bin:$build/testbin:$PATH"
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
cp "$src" prog.c && cp "$data/start.asm" . || exit 1
# The start-up fixture, the program and, when the build has made it, the
# run-time library of the version (division, long arithmetic); data and
# program memory wide enough for the corpus programs. The start-up fixture
# copies no initialized data: with -cr the loader does.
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
fail() { echo "FAIL program=$(basename "$src") version=$version level=-o$level $extra: $*"; exit 1; }

# The corpus programs find their headers in the include folder beside them.
kvparse -q -i"$(dirname "$src")/include" prog.c ref.if > parse.txt 2>&1 || fail "kvparse: $(cat parse.txt)"
cp ref.if prog.if
if ! kvemit -q -v"$version" ref.if ref.asm ref.tmp > emit_ref.txt 2>&1; then
    echo "not run: kvemit cannot compile $(basename "$src") yet"
    exit 77
fi
kvrefine -q -o"$level" -v"$version" $extra prog prog.opt > refine.txt 2>&1 ||
    fail "kvrefine: $(cat refine.txt)"
# The allocation check: register variables recomputed from the optimized
# icode itself.
check_flags=
[ "$version" = 70 ] && check_flags=-v70
regcheck $check_flags prog.opt > regcheck.txt 2>&1 || fail "allocation check: $(cat regcheck.txt)"
kvemit -q -v"$version" prog.opt prog.asm prog.tmp > emit.txt 2>&1 ||
    fail "kvemit refuses the optimized icode: $(cat emit.txt)"
grep -q "kvrefine NOT RUN" prog.asm && fail "the assembly says the optimizer did not run"

# A reference that the assembler or the linker refuses cannot be compared
# with: the row is not run. The optimized program must build when it does.
refuse() {  # $1: assembly name, $2: message
    if [ "$1" = ref ]; then
        echo "not run: the unoptimized $(basename "$src") does not build: $2"
        exit 77
    fi
    fail "$2"
}
run() {  # $1: assembly name without extension
    cp "$1.asm" prog_run.asm
    kvasm -q -v"$version" prog_run.asm prog.obj > asm_$1.txt 2>&1 || refuse "$1" "kvasm $1: $(cat asm_$1.txt)"
    kvbind -q run.cmd -o "$1.out" > bind_$1.txt 2>&1 || refuse "$1" "kvbind $1: $(cat bind_$1.txt)"
    vrxsim -v"$version" "$1.out" > "$1.stdout" 2>&1
    echo $? > "$1.status"
}
kvasm -q -v"$version" start.asm > asm_start.txt 2>&1 || fail "kvasm start: $(cat asm_start.txt)"
run ref
run prog
cmp -s ref.stdout prog.stdout && cmp -s ref.status prog.status ||
    fail "unoptimized printed '$(cat ref.stdout)' status $(cat ref.status), optimized '$(cat prog.stdout)' status $(cat prog.status)"
expect=$(sed -n 's/^\/\* expect \([0-9A-F]*\) \([0-9]*\):.*/\1 \2/p' prog.c | head -1)
if [ -n "$expect" ]; then
    got="$(cat prog.stdout) $(cat prog.status)"
    [ "$got" = "$expect" ] || fail "printed and returned '$got', expected '$expect'"
fi
echo "ok program=$(basename "$src") version=$version level=-o$level"
