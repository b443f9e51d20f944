#!/usr/bin/env bash
# The whole test suite: installs what is missing, builds the Linux target three times (plain; with
# AddressSanitizer and UndefinedBehaviorSanitizer, built with clang so that the fuzz targets come with it;
# with ThreadSanitizer) and the 32-bit Windows target, runs the native suite under each Linux build and the
# Windows binaries under Wine. A sanitizer report anywhere, child processes and tools included, fails the run.
# Every build treats compiler warnings as errors, as the project's own builds do.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
"$root/scripts/install-deps.sh" test

# Each part says when it starts, in seconds since the run began, so the time every part takes shows.
section() { echo "== $1 (at ${SECONDS} s)"; }

section "Linux build"
cmake -S "$root" -B "$root/build/linux" -G Ninja -DSCRIVANE_WERROR=ON
cmake --build "$root/build/linux" -j "$jobs"

section "Linux build with AddressSanitizer and UndefinedBehaviorSanitizer, and the fuzz targets"
cmake -S "$root" -B "$root/build/linux-asan" -G Ninja -DSCRIVANE_WERROR=ON -DSCRIVANE_SANITIZE=address \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
cmake --build "$root/build/linux-asan" -j "$jobs"

section "Linux build with ThreadSanitizer"
cmake -S "$root" -B "$root/build/linux-tsan" -G Ninja -DSCRIVANE_WERROR=ON -DSCRIVANE_SANITIZE=thread
cmake --build "$root/build/linux-tsan" -j "$jobs"

section "Windows (i686) build"
cmake -S "$root" -B "$root/build/windows" -G Ninja -DSCRIVANE_WERROR=ON -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake"
cmake --build "$root/build/windows" -j "$jobs"

status=0
section "Linux suite"
ctest --test-dir "$root/build/linux" --output-on-failure -j "$jobs" || status=1

# Runs the suite of a sanitizer build; the reports that the programs log go to the build's
# sanitizer-reports/ (see SCRIVANE_SANITIZE in CMakeLists.txt), so none goes unseen.
sanitized_suite() {
  local build=$1 reports=$1/sanitizer-reports
  rm -rf "$reports" && mkdir -p "$reports"
  ctest --test-dir "$build" --output-on-failure -j "$jobs" || status=1
  if [ -n "$(ls -A "$reports")" ]; then
    echo "sanitizer reports in $reports:"
    cat "$reports"/*
    status=1
  fi
}
section "Linux suite under AddressSanitizer and UndefinedBehaviorSanitizer, with the fuzz targets"
sanitized_suite "$root/build/linux-asan"
section "Linux suite under ThreadSanitizer"
sanitized_suite "$root/build/linux-tsan"

section "Windows suite under Wine"
"$root/scripts/wine-run.sh" --prefix "$root/build/windows/wineprefix" --init
# One program at a time: every Windows program of the suite shares the prefix's wineserver, and programs
# running side by side in one prefix have been seen to stall each other for seconds on a loaded machine.
ctest --test-dir "$root/build/windows" --output-on-failure || status=1
WINEPREFIX="$root/build/windows/wineprefix" wineserver -k >/dev/null 2>&1 || true

section "done"
exit $status
