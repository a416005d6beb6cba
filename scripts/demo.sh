#!/usr/bin/env bash
# Builds the toolchain into build/bin and runs the chain on the bundled
# example in examples/hello: the C source through the parser, its assembly
# through the assembler, the run-time routine into an archive, the link with
# a command file and a map, and the executable on the simulator.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh" "$root/build"
bin=$root/build/bin
sim=$root/build/testbin/vrxsim
work=$root/build/demo
rm -rf "$work"
mkdir -p "$work"
cp "$root"/examples/hello/* "$work/"
cd "$work"

step() {
  echo "+ $*"
  "$@"
}

step "$bin/kvparse" -q hello.c
echo "  hello.if: $(wc -c < hello.if) bytes of icode"
step "$bin/kvasm" -q -v4xx hello.asm
step "$bin/kvasm" -q -v4xx putc.asm
step "$bin/kvpack" aq rts.lib putc.obj
step "$bin/kvbind" -q link.cmd
echo "  hello.out written; map in $work/hello.map"
if [ -x "$sim" ]; then
  status=0
  step "$sim" hello.out || status=$?
  echo "hello.out stopped with status $status"
  exit "$status"
fi
echo "(simulator sources not found beside the project: hello.out not run)"
