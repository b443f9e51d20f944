#!/usr/bin/env bash
# SPDX-License-Identifier: LGPL-2.1-or-later
# The CPU cost of the filter's own conversion: encodes one WAV file (by default 120 s of 44.1 kHz stereo
# 16-bit noise) to 48 kHz with scrivane-encode, once with the writer converting and once with
# --own-conversion, in alternating rounds, and prints each encode's CPU seconds (user + system, every
# thread) and the ratio own / writer two ways: the median of the rounds' ratios, each taken within one
# round, and the ratio of the least times, since other work on the machine only ever adds time.
#   bench/own-conversion-cost.sh [ROUNDS [INPUT.wav]]
# BUILD names the build directory (default build/linux, built by hand beforehand).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build/linux}
rounds=${1:-11}
encode="$build/bin/scrivane-encode"
[ -x "$encode" ] || { echo "no $encode: build the Linux target first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export SCRIVANE_PREFIX="$work/prefix"
input=${2:-$work/noise.wav}
if [ $# -lt 2 ]; then
  ffmpeg -v error -y -f lavfi -i "anoisesrc=d=120:c=white:r=44100:a=0.3" -ac 2 -c:a pcm_s16le "$input"
fi

# CPU seconds of one encode: the user and system times of the subshell's only child, from the shell's own
# `times` (its second line, "XmY.YYYs XmY.YYYs"). Each run replaces the last one's output (-y); a run that
# fails stops the bench, so every figure comes from encodes that did their work.
cpu_seconds() {
  local status=0
  (
    "$encode" --quiet -y "$@" "$input" "$work/out.wma" || exit
    times
  ) >"$work/times" || status=$?
  if [ "$status" -ne 0 ]; then
    echo "$0: scrivane-encode $* exited with status $status" >&2
    exit 1
  fi
  awk 'NR == 2 { split($1 " " $2, t, /[ms ]/); print t[1] * 60 + t[2] + t[4] * 60 + t[5] }' "$work/times"
}

least() {
  sort -g | head -n 1
}

median() {
  sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

: >"$work/writer"; : >"$work/own"; : >"$work/ratio"
for ((round = 0; round < rounds; ++round)); do
  writer=$(cpu_seconds --rate 48000)
  own=$(cpu_seconds --own-conversion --rate 48000)
  echo "$writer" >>"$work/writer"
  echo "$own" >>"$work/own"
  awk -v a="$own" -v b="$writer" 'BEGIN { print a / b }' >>"$work/ratio"
done

printf '%-40s %s / %s\n' "writer converts (CPU s, median / least)" "$(median <"$work/writer")" "$(least <"$work/writer")"
printf '%-40s %s / %s\n' "--own-conversion (CPU s, median / least)" "$(median <"$work/own")" "$(least <"$work/own")"
printf '%-40s %.3f (goal <= 1.10)\n' "ratio own / writer, median of rounds" "$(median <"$work/ratio")"
printf '%-40s %.3f\n' "ratio own / writer, least times" \
  "$(awk -v a="$(least <"$work/own")" -v b="$(least <"$work/writer")" 'BEGIN { print a / b }')"
