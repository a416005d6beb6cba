#!/usr/bin/env bash
# Assembles and links the example, then runs it on the simulator.
#   link/example/run.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here/boot.asm" "$here/link.cmd" "$work/"
cd "$work"
"$build/bin/kvasm" -q -v4xx boot.asm boot.obj
"$build/bin/kvbind" -q link.cmd
cat boot.map
status=0
"$build/testbin/vrxsim" boot.out || status=$?
echo "boot.out stopped with status $status"
