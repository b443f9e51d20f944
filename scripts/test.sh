#!/usr/bin/env bash
# The whole test suite: installs what is missing, builds the Linux and the 32-bit Windows targets, runs the
# native suite with CTest and the Windows binaries under Wine.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
"$root/scripts/install-deps.sh" test

echo "== Linux build"
cmake -S "$root" -B "$root/build/linux" -G Ninja
cmake --build "$root/build/linux" -j "$jobs"

echo "== Windows (i686) build"
cmake -S "$root" -B "$root/build/windows" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake"
cmake --build "$root/build/windows" -j "$jobs"

status=0
echo "== Linux suite"
ctest --test-dir "$root/build/linux" --output-on-failure -j "$jobs" || status=1

echo "== Windows suite under Wine"
"$root/scripts/wine-run.sh" --prefix "$root/build/windows/wineprefix" --init
# One program at a time: every Windows program of the suite shares the prefix's wineserver, and programs
# running side by side in one prefix have been seen to stall each other for seconds on a loaded machine.
ctest --test-dir "$root/build/windows" --output-on-failure || status=1
WINEPREFIX="$root/build/windows/wineprefix" wineserver -k >/dev/null 2>&1 || true

exit $status
