#!/bin/sh
# run-sweep.sh: builds the <math.h> members for the host as the target sees
# them (double and long 32 bits, single-precision constants, no fused
# multiply-add, denormals flushed) and runs sweep.c against them.
#   sh run-sweep.sh [stride] [function]
set -e
here=$(cd "$(dirname "$0")" && pwd)
src=$here/../../libc/math
inc=$here/../../include
out=${TMPDIR:-/tmp}/kvmath-sweep
mkdir -p "$out"
names="sin cos tan asin acos atan atan2 sinh cosh tanh exp log log10 pow sqrt ceil floor fabs ldexp frexp modf fmod errno"
defs=""
for n in $names; do defs="$defs -D$n=kv_$n"; done
objs=""
for f in "$src"/*.c; do
  o=$out/$(basename "$f" .c).o
  gcc -O2 -std=c89 -nostdinc -I"$inc" -Ddouble=float -Dlong=int -fsingle-precision-constant \
      -ffp-contract=off -fno-builtin -msse2 -mfpmath=sse -Wall -Wno-unused $defs -c "$f" -o "$o"
  objs="$objs $o"
done
echo 'int kv_errno;' > "$out/errno.c"
gcc -c "$out/errno.c" -o "$out/errno.o"
gcc -O2 -o "$out/sweep" "$here/sweep.c" $objs "$out/errno.o" -lm
"$out/sweep" "$@"
