#!/bin/sh
# Times kvasm on a generated source of 200,000 instruction lines of mixed
# operand classes for version 49 (run by hand: asm/tests/insn_bench.sh BUILD_DIR).
set -e
bin=${1:-build}/bin/kvasm
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
awk 'BEGIN {
  print "        .ref    ext"
  print "        .bss    buf,128"
  for (i = 0; i < 200000; i++) {
    k = i % 10
    if (k == 0) printf "l%d:\tLACC\t#%d\n", i, i % 65536
    else if (k == 1) printf "\tADD\t*+,%d,AR%d\n", i % 16, i % 8
    else if (k == 2) printf "\tADD\t#%d\n", i % 512
    else if (k == 3) printf "\tSACL\tbuf+%d\n", i % 100
    else if (k == 4) printf "\tBCND\tl%d,EQ,GT\n", i - 4
    else if (k == 5) printf "\tLAR\tAR%d,#%d\n", i % 8, i % 400
    else if (k == 6) printf "\tSETC\tSXM\n"
    else if (k == 7) printf "\tRPT\t#%d\n", i % 256
    else if (k == 8) printf "\tCALL\text\n"
    else printf "\tBLDD\t#%d,*-,AR1\n", i % 1000
  }
}' > "$work/insn.asm"
start=$(date +%s.%N)
"$bin" -q -v4xx "$work/insn.asm" "$work/insn.obj" | tail -3
end=$(date +%s.%N)
echo "200000 instruction lines: $(echo "$end - $start" | bc) s, object $(wc -c < "$work/insn.obj") bytes"
