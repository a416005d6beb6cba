#!/usr/bin/env bash
# Builds the toolchain into build/ (the programs, the run-time libraries and
# their headers, and the simulator, optimized; no tests) and runs it on the
# bundled example in examples/hello: kvshell compiles hello.c (parser, code
# generator, assembler) against the run-time library's headers, links it with
# the run-time library under the example's command file (with a map), and the
# executable runs on the simulator, whose output is the program's.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
build=$root/build
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKV_TESTS=OFF >/dev/null
targets=(kvparse kvrefine kvemit kvasm kvpack kvbind kvshell kvlibgen
         kvsymmap kvfixlist kvweave kvidehook rts_lib)
cmake --build "$build" --target "${targets[@]}"
sim=$build/testbin/vrxsim
if [ -f "$root/../shared/tools/vrxsim/CMakeLists.txt" ]; then
  cmake --build "$build" --target vrxsim
fi
bin=$build/bin
lib=$build/lib
work=$build/demo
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
