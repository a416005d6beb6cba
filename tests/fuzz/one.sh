#!/usr/bin/env bash
# One random program: generate it from SEED, keep it only if it is C89,
# build and run the reference, then build and run it with kvshell for every
# version without -o and at -o0..-o3, and print one result line:
#
#   SEED invalid|reflimit|reffail|agreed|failed [what failed ...]
#
#   one.sh BUILD WORK SEED
#
# FUZZ_CSMITH_OPTS, when set, adds its words to the generator's options
# (larger blocks or expressions, say); later options override earlier ones.
# FUZZ_KVSHELL_OPTS adds its words to every kvshell command (code generation
# options such as -ou, -ms or -ml).
#
# The program's folder WORK/SEED is removed when every build agreed; a
# failing one keeps prog.c, the reference's checksum, and for each failing
# build its command line and messages.
set -u
here=$(cd "$(dirname "$0")" && pwd)
build=$1
work=$2
seed=$3
dir=$work/$seed
rm -rf "$dir"
mkdir -p "$dir"
cd "$dir" || exit 1

csmith --seed "$seed" --no-int8 --no-uint8 --no-longlong --no-math64 \
       --no-packed-struct --no-float --no-argc --max-funcs 6 \
       --max-array-len-per-dim 6 --max-array-dim 2 --max-struct-fields 6 \
       --strict-const-arrays ${FUZZ_CSMITH_OPTS:-} \
       > prog.c 2> csmith.err || { echo "$seed invalid csmith"; rm -rf "$dir"; exit 0; }

# Only C89 programs: what the toolchain accepts is C89. Arrays initialized
# with constants only (an automatic array that holds addresses of automatic
# variables is not C89), and csmith's mixing of pointers to the signed and
# unsigned type of one width (or of differently qualified pointers, when
# compared) made explicit casts.
python3 "$here/c89cast.py" prog.c "$here"
# A bit-field is at most as wide as its int: csmith's wider ones get 16 bits.
sed -i -E 's/^(\s*(const |volatile )*(signed|unsigned)( f[0-9]+)? : )(1[7-9]|2[0-9]|3[0-2]);/\116;/' prog.c
if ! gcc -std=c89 -pedantic-errors -fsyntax-only -I"$here" prog.c > c89.log 2>&1; then
    echo "$seed invalid"
    rm -rf "$dir"
    exit 0
fi

# The reference. The generator's programs store through a pointer to one
# member of a union and read through a pointer to another, which the
# reference's type-based alias analysis may reorder: it is told not to.
if ! avr-gcc -mmcu=atmega2560 -Os -fno-strict-aliasing -w -I"$here" -o ref.elf prog.c > ref.log 2>&1; then
    echo "$seed reffail build"
    rm -rf "$dir"
    exit 0
fi
timeout 60 simavr -m atmega2560 -f 16000000 ref.elf > /dev/null 2> ref.out
ref=$(sed 's/\x1b\[[0-9;]*m//g' ref.out | grep -o 'checksum = [0-9A-F]*' | head -n 1)
if [ -z "$ref" ]; then
    echo "$seed reflimit"
    rm -rf "$dir"
    exit 0
fi
echo "$ref" > ref.txt

bin=$build/bin
sim=$build/testbin/vrxsim
support=$here/../data/e2e-c/support
unset C_DIR A_DIR TMP C_OPTION
failed=
for ver in 45 4xx 70; do
    for lvl in none 0 1 2 3; do
        tag=$ver-o$lvl
        opt=
        [ "$lvl" != none ] && opt=-o$lvl
        sub=$dir/$tag
        mkdir -p "$sub"
        cp prog.c "$build/lib/rts$ver.lib" "$support/link$ver.cmd" "$sub/"
        cmd=("$bin/kvshell" -q -v$ver $opt ${FUZZ_KVSHELL_OPTS:-} -i"$here" -i"$build/lib/include" prog.c -z "link$ver.cmd")
        (cd "$sub" && echo "${cmd[*]}" > compile.cmd && timeout 600 "${cmd[@]}" > compile.log 2>&1)
        st=$?
        if [ $st -ne 0 ] || [ ! -f "$sub/prog.out" ]; then
            # A line of more tokens than the parser's 1,024 slots (after
            # the generator's macros are expanded) is refused by design.
            if grep -q '\[I005\]' "$sub/compile.log"; then
                echo "$seed invalid line"
                rm -rf "$dir"
                exit 0
            fi
            what=compile
            grep -q 'COMPILER ERROR\|translation error' "$sub/compile.log" && what=internal
            grep -q 'Sanitizer\|runtime error:' "$sub/compile.log" && what=crash
            [ $st -ge 124 ] && what=crash
            failed="$failed $tag:$what"
            continue
        fi
        (cd "$sub" && timeout 600 "$sim" -v "$ver" --max-steps 400000000 prog.out > run.out 2> run.err)
        st=$?
        got=$(grep -o 'checksum = [0-9A-F]*' "$sub/run.out" | head -n 1)
        if [ "$got" = "$ref" ] && [ $st -eq 0 ]; then
            rm -rf "$sub"
        elif [ -z "$got" ]; then
            failed="$failed $tag:steps"
        else
            failed="$failed $tag:wrong"
        fi
    done
done
if [ -z "$failed" ]; then
    echo "$seed agreed"
    rm -rf "$dir"
else
    echo "$seed failed$failed"
fi
