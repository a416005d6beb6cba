#!/usr/bin/env bash
# The reducer's test: exit 0 while prog.c in the current folder still shows
# the fault that reduce.sh was started on. Set by reduce.sh:
#   FUZZ_HERE   this folder          FUZZ_BUILD  the build folder
#   FUZZ_VER    45, 4xx or 70        FUZZ_OPT    -oN, or empty
#   FUZZ_KIND   wrong (the checksum differs from the reference's) or
#               refused (kvshell fails with a message matching FUZZ_MATCH)
set -u
src=prog.c
# Still C89, and nothing the reducer made undefined that gcc can see.
gcc -std=c89 -pedantic-errors -O1 -Wall -Werror=uninitialized -Werror=maybe-uninitialized \
    -Werror=return-type -Werror=array-bounds -Werror=div-by-zero -Werror=shift-count-overflow \
    -Werror=implicit-function-declaration -Werror=int-conversion -Werror=incompatible-pointer-types \
    -fsyntax-only -I"$FUZZ_HERE" "$src" > /dev/null 2>&1 || exit 1
support=$FUZZ_HERE/../data/e2e-c/support
cp "$FUZZ_BUILD/lib/rts$FUZZ_VER.lib" "$support/link$FUZZ_VER.cmd" . || exit 1
timeout 120 "$FUZZ_BUILD/bin/kvshell" -q -v"$FUZZ_VER" $FUZZ_OPT -i"$FUZZ_HERE" \
    -i"$FUZZ_BUILD/lib/include" "$src" -z "link$FUZZ_VER.cmd" > compile.log 2>&1
st=$?
if [ "$FUZZ_KIND" = refused ]; then
    [ $st -ne 0 ] && grep -q -e "$FUZZ_MATCH" compile.log
    exit
fi
[ $st -eq 0 ] && [ -f prog.out ] || exit 1
avr-gcc -mmcu=atmega2560 -Os -fno-strict-aliasing -w -I"$FUZZ_HERE" -o ref.elf "$src" > /dev/null 2>&1 || exit 1
ref=$(timeout 30 simavr -m atmega2560 -f 16000000 ref.elf 2>&1 > /dev/null |
      sed 's/\x1b\[[0-9;]*m//g' | grep -o 'checksum = [0-9A-F]*' | head -n 1)
[ -n "$ref" ] || exit 1
got=$(timeout 60 "$FUZZ_BUILD/testbin/vrxsim" -v "$FUZZ_VER" --max-steps 100000000 prog.out 2> /dev/null |
      grep -o 'checksum = [0-9A-F]*' | head -n 1)
[ -n "$got" ] && [ "$got" != "$ref" ]
