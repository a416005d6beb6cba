#!/usr/bin/env bash
# Builds the toolchain into build/bin and runs it on the bundled example in
# examples/hello: kvshell compiles hello.c (parser, code generator,
# assembler) against the run-time library's headers, links it with the
# run-time library under the example's command file (with a map), and the
# executable runs on the simulator, whose output is the program's.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh" "$root/build"
bin=$root/build/bin
lib=$root/build/lib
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

# The shell finds its children beside itself in build/bin.
step "$bin/kvshell" -v4xx -i"$lib/include" hello.c -z -l "$lib/rts4xx.lib" link.cmd
echo "  hello.out written; map in $work/hello.map"
if [ -x "$sim" ]; then
  status=0
  step "$sim" hello.out || status=$?
  echo "hello.out stopped with status $status"
  exit "$status"
fi
echo "(simulator sources not found beside the project: hello.out not run)"
