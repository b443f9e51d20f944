#!/usr/bin/env bash
# SPDX-License-Identifier: LGPL-2.1-or-later
# Runs a Windows program under Wine in a 32-bit prefix of the build tree.
#   wine-run.sh --prefix DIR PROGRAM.exe [ARGS...]   run it (the prefix is made on first use)
#   wine-run.sh --prefix DIR --init                  only make the prefix and start a persistent wineserver
# With SCRIVANE_WINE_DEADLINE=SECONDS a program still running after that long is stopped and what it printed
# so far is shown, so that a test runner's timeout (which kills this script and loses the output) never hides
# where a program hung.
set -euo pipefail

if [ "${1:-}" != "--prefix" ] || [ $# -lt 3 ]; then
  echo "usage: wine-run.sh --prefix DIR (--init | PROGRAM [ARGS...])" >&2
  exit 2
fi
export WINEPREFIX=$(realpath -m "$2")
shift 2
export WINEARCH=win32
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
unset DISPLAY

init_prefix() {
  mkdir -p "$(dirname "$WINEPREFIX")"
  # Two processes racing to make one prefix corrupt it, so the first one makes it under a lock.
  exec 9>"$WINEPREFIX.lock"
  flock 9
  if [ ! -f "$WINEPREFIX/.scrivane-ready" ]; then
    wineboot -i >/dev/null 2>&1 || true
    # A crashing test must end with its failure, not wait in the debugger that Wine starts by default.
    wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Auto /t REG_SZ /d 1 /f \
      >/dev/null 2>&1 || true
    wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /t REG_SZ /d false /f \
      >/dev/null 2>&1 || true
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1 || true
    wineserver -w
    touch "$WINEPREFIX/.scrivane-ready"
  fi
  flock -u 9
  exec 9>&-
}

[ -f "$WINEPREFIX/.scrivane-ready" ] || init_prefix
if [ "$1" = "--init" ]; then
  wineserver -p 600 >/dev/null 2>&1 || true
  exit 0
fi
# Wine starts helper processes (the desktop, device services) on demand, and they inherit our output. They
# outlive the program, so a caller that waits for the output to close (CTest) would wait for them too: the
# program writes to a file, which is passed on once it has ended.
output=$(mktemp)
status=0
deadline=${SCRIVANE_WINE_DEADLINE:-}
if [ -n "$deadline" ]; then
  timeout --kill-after=5 "$deadline" wine "$@" >"$output" 2>&1 </dev/null || status=$?
else
  wine "$@" >"$output" 2>&1 </dev/null || status=$?
fi
cat "$output"
rm -f "$output"
if [ -n "$deadline" ] && { [ $status -eq 124 ] || [ $status -eq 137 ]; }; then
  echo "wine-run.sh: $1 was still running after $deadline s and was stopped" >&2
fi
exit $status
