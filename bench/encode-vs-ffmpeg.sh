#!/usr/bin/env bash
# Encodes the same 44.1 kHz stereo input with scrivane-encode and with FFmpeg's own wmav2 encoder at
# 128 kb/s, alternating the two, and prints the medians of wall time, CPU time (user + system) and peak
# memory of each, and their ratios (scrivane-encode / FFmpeg). On a shared machine only ratios measured in
# the same run mean anything.
#
#   bench/encode-vs-ffmpeg.sh [-b BUILD_DIR] [-r ROUNDS] [-m "MINUTES ..."] [-- scrivane-encode options]
#
# BUILD_DIR defaults to build/linux, ROUNDS to 3, MINUTES to "10 60". Options after -- go to
# scrivane-encode, e.g. -- --threads 1.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/linux"
rounds=3
minutes="10 60"
while [ $# -gt 0 ]; do
  case "$1" in
    -b) build=$2; shift 2 ;;
    -r) rounds=$2; shift 2 ;;
    -m) minutes=$2; shift 2 ;;
    --) shift; break ;;
    *) echo "usage: $0 [-b BUILD_DIR] [-r ROUNDS] [-m \"MINUTES ...\"] [-- scrivane-encode options]" >&2; exit 2 ;;
  esac
done
tool="$build/bin/scrivane-encode"
[ -x "$tool" ] || { echo "$0: no $tool; build the Linux target first" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "$0: /usr/bin/time is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }

work=$(mktemp -d /tmp/encode-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
# The tool's registry and drives, away from the user's own.
export SCRIVANE_PREFIX="$work/prefix"

# One run: "wall_seconds cpu_seconds peak_kib" on standard output.
measure() {
  /usr/bin/time -o "$work/time" -f "%e %U %S %M" "$@" > /dev/null 2> "$work/errors" ||
    { echo "$0: failed: $*" >&2; cat "$work/errors" >&2; exit 1; }
  awk '{ printf "%s %.2f %s\n", $1, $2 + $3, $4 }' "$work/time"
}

median() {
  sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

printf "%-8s %-16s %9s %9s %10s\n" input encoder "wall s" "CPU s" "peak MiB"
for length in $minutes; do
  input="$work/input-$length.wav"
  # Two tones and pink noise: music-like content that the encoder has to work for.
  ffmpeg -nostdin -v error -f lavfi -i "anoisesrc=color=pink:amplitude=0.2:duration=$((length * 60)):seed=7" \
    -f lavfi -i "sine=frequency=440:duration=$((length * 60))" -filter_complex "amix=inputs=2,aformat=channel_layouts=stereo" \
    -ar 44100 -c:a pcm_s16le "$input"
  : > "$work/ours"
  : > "$work/theirs"
  for _ in $(seq "$rounds"); do
    measure "$tool" --quiet "$@" "$input" "$work/ours.wma" >> "$work/ours"
    rm -f "$work/ours.wma"
    measure ffmpeg -nostdin -v error -y -i "$input" -c:a wmav2 -b:a 128k "$work/theirs.wma" >> "$work/theirs"
    rm -f "$work/theirs.wma"
  done
  for who in ours theirs; do
    for column in 1 2 3; do
      cut -d' ' -f$column "$work/$who" | median > "$work/$who.$column"
    done
  done
  row() {
    printf "%-8s %-16s %9.2f %9.2f %10.1f\n" "${length}min" "$1" "$(cat "$work/$2.1")" "$(cat "$work/$2.2")" \
      "$(awk '{ print $1 / 1024 }' "$work/$2.3")"
  }
  row scrivane-encode ours
  row "ffmpeg wmav2" theirs
  printf "%-8s %-16s %9.3f %9.3f %10.3f\n" "${length}min" "ratio" \
    "$(awk -v a="$(cat "$work/ours.1")" -v b="$(cat "$work/theirs.1")" 'BEGIN { print a / b }')" \
    "$(awk -v a="$(cat "$work/ours.2")" -v b="$(cat "$work/theirs.2")" 'BEGIN { print a / b }')" \
    "$(awk -v a="$(cat "$work/ours.3")" -v b="$(cat "$work/theirs.3")" 'BEGIN { print a / b }')"
  rm -f "$input"
done
