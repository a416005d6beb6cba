#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-test/ and runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$root/build-test
"$root/scripts/build.sh" "$dir" -DCMAKE_BUILD_TYPE=Debug -DKV_SANITIZE=ON
jobs=$(nproc 2>/dev/null || echo 2)
cd "$dir"
ctest --output-on-failure --timeout 900 -j "$jobs"
