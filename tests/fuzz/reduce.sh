#!/usr/bin/env bash
# Makes a failing random program small: cvise keeps cutting prog.c while
# check.sh still sees the fault.
#
#   tests/fuzz/reduce.sh BUILD PROGRAM.c VERSION [-oN] wrong
#   tests/fuzz/reduce.sh BUILD PROGRAM.c VERSION [-oN] refused 'MESSAGE PATTERN'
#
# The reduced program is written beside PROGRAM.c as PROGRAM.reduced.c;
# FUZZ_JOBS sets how many candidates cvise tries at once (all cores).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
src=$2
ver=$3
shift 3
opt=
case "${1:-}" in -o*) opt=$1; shift ;; esac
kind=${1:?wrong or refused}
match=${2:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$src" "$work/prog.c"
export FUZZ_HERE=$here FUZZ_BUILD=$build FUZZ_VER=$ver FUZZ_OPT=$opt FUZZ_KIND=$kind FUZZ_MATCH=$match
(cd "$work" && bash "$here/check.sh") || { echo "reduce.sh: prog.c does not show the fault" >&2; exit 1; }
cat > "$work/test.sh" <<EOT
#!/usr/bin/env bash
exec bash "$here/check.sh"
EOT
chmod +x "$work/test.sh"
(cd "$work" && cvise --n "${FUZZ_JOBS:-$(nproc)}" "$work/test.sh" prog.c)
cp "$work/prog.c" "${src%.c}.reduced.c"
echo "reduced: ${src%.c}.reduced.c"
