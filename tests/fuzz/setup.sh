#!/usr/bin/env bash
# Installs what the random-program harness needs from Debian's packages:
# the generator and the C89 touch-up of its programs (clang), the reference (a C compiler whose int is 16 bits, long and
# double 32, and its simulator) and the reducer. Skips what is there.
set -euo pipefail
need=()
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
for pkg in csmith clang gcc-avr avr-libc binutils-avr simavr cvise; do
  have_pkg "$pkg" || need+=("$pkg")
done
if [ ${#need[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need[@]}"
fi
