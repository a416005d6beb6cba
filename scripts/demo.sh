#!/usr/bin/env bash
# Builds the toolchain into build/bin and runs the main job on the bundled
# example. Until the whole chain exists, it shows what has been built.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh" "$root/build"
bin=$root/build/bin
echo "Programs in $bin:"
found=0
for prog in kvshell kvparse kvrefine kvemit kvasm kvpack kvbind kvlibgen kvsymmap kvfixlist kvweave; do
  if [ -x "$bin/$prog" ]; then
    echo "  $prog"
    found=1
  fi
done
[ "$found" -eq 1 ] || echo "  (none yet: the common library and the test harness are built)"
