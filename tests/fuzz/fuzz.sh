#!/usr/bin/env bash
# Random programs against an independent reference: csmith generates C
# programs without 8-bit and 64-bit types; each that is C89 is built with
# avr-gcc (int 16 bits, long and double 32, like this target) and run on
# simavr for the expected checksum, then built with kvshell for 45, 4xx and
# 70 without -o and at -o0..-o3 and run on vrxsim. Run by hand, never by CI.
#
#   tests/fuzz/fuzz.sh BUILD [COUNT] [FIRST-SEED] [JOBS]
#
# BUILD is a build folder (bin/, testbin/vrxsim, lib/). Results go to
# BUILD/fuzzwork/results.txt, one line a seed (see one.sh); each failing
# program stays in BUILD/fuzzwork/<seed>/ with its commands and messages.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
count=${2:-100}
first=${3:-1}
jobs=${4:-$(nproc)}
"$here/setup.sh"
work=$build/fuzzwork
mkdir -p "$work"
seq "$first" $((first + count - 1)) |
    xargs -P "$jobs" -n 1 bash "$here/one.sh" "$build" "$work" |
    tee -a "$work/results.txt"
echo "--- seeds $first to $((first + count - 1)):"
awk -v lo="$first" -v hi=$((first + count - 1)) '$1 >= lo && $1 <= hi { n++; k[$2]++ }
    END { printf "generated %d, C89 %d, agreed %d, failed %d, reference refused or too slow %d\n",
          n, n - k["invalid"], k["agreed"], k["failed"], k["reffail"] + k["reflimit"] }' "$work/results.txt"
