#!/usr/bin/env bash
# SPDX-License-Identifier: LGPL-2.1-or-later
# The test suite: installs what is missing, then builds and runs the parts named on the command line, all four
# by default:
#   linux    the Linux target and its native suite
#   asan     the Linux target with AddressSanitizer and UndefinedBehaviorSanitizer, built with clang so that the
#            fuzz targets come with it, and its suite
#   tsan     the Linux target with ThreadSanitizer and its suite
#   windows  the 32-bit Windows target and its suite under Wine
# A sanitizer report anywhere, child processes and tools included, fails the run. Every build treats compiler
# warnings as errors, as the project's own builds do.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

all_parts=(linux asan tsan windows)
usage() { echo "usage: $0 [${all_parts[*]}]... (all by default)" >&2; exit 2; }
parts=("$@")
[ ${#parts[@]} -gt 0 ] || parts=("${all_parts[@]}")
for part in "${parts[@]}"; do
  case $part in
    linux|asan|tsan|windows) ;;
    *) echo "$0: no part named '$part'" >&2; usage ;;
  esac
done
wanted() { local part; for part in "${parts[@]}"; do [ "$part" = "$1" ] && return 0; done; return 1; }

"$root/scripts/install-deps.sh" test

# Each part says when it starts, in seconds since the run began, so the time every part takes shows.
section() { echo "== $1 (at ${SECONDS} s)"; }

# The builds first, then the suites.
if wanted linux; then
  section "Linux build"
  cmake -S "$root" -B "$root/build/linux" -G Ninja -DSCRIVANE_WERROR=ON
  cmake --build "$root/build/linux" -j "$jobs"
fi
if wanted asan; then
  section "Linux build with AddressSanitizer and UndefinedBehaviorSanitizer, and the fuzz targets"
  cmake -S "$root" -B "$root/build/linux-asan" -G Ninja -DSCRIVANE_WERROR=ON -DSCRIVANE_SANITIZE=address \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
  cmake --build "$root/build/linux-asan" -j "$jobs"
fi
if wanted tsan; then
  section "Linux build with ThreadSanitizer"
  cmake -S "$root" -B "$root/build/linux-tsan" -G Ninja -DSCRIVANE_WERROR=ON -DSCRIVANE_SANITIZE=thread
  cmake --build "$root/build/linux-tsan" -j "$jobs"
fi
if wanted windows; then
  section "Windows (i686) build"
  cmake -S "$root" -B "$root/build/windows" -G Ninja -DSCRIVANE_WERROR=ON -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake"
  cmake --build "$root/build/windows" -j "$jobs"
fi

status=0
if wanted linux; then
  section "Linux suite"
  ctest --test-dir "$root/build/linux" --output-on-failure -j "$jobs" || status=1
fi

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
if wanted asan; then
  section "Linux suite under AddressSanitizer and UndefinedBehaviorSanitizer, with the fuzz targets"
  sanitized_suite "$root/build/linux-asan"
fi
if wanted tsan; then
  section "Linux suite under ThreadSanitizer"
  sanitized_suite "$root/build/linux-tsan"
fi

if wanted windows; then
  section "Windows suite under Wine"
  "$root/scripts/wine-run.sh" --prefix "$root/build/windows/wineprefix" --init
  # One program at a time: every Windows program of the suite shares the prefix's wineserver, and programs
  # running side by side in one prefix have been seen to stall each other for seconds on a loaded machine.
  ctest --test-dir "$root/build/windows" --output-on-failure || status=1
  WINEPREFIX="$root/build/windows/wineprefix" wineserver -k >/dev/null 2>&1 || true
fi

section "done"
exit $status
