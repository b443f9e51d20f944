#!/usr/bin/env bash
# SPDX-License-Identifier: LGPL-2.1-or-later
# Grades our WMA encoder, libavcodec's WMA encoder (both through scrivane-encode, chosen with SCRIVANE_ENCODER)
# and LAME (through FFmpeg's libmp3lame) at the same bit rates on the WAV clips given, all in one run, and
# prints per clip and as means: the listening grade, the real bit rate, the bandwidth kept and the pre-echo
# before the clip's sharp attacks.
#
#   bench/quality-vs-peers.sh [-b BUILD_DIR] [-r "RATES"] [-q "QUALITIES"] [-e "ENCODERS"] [-j JOBS] CLIP.wav...
#
# BUILD_DIR defaults to build/linux (it needs bin/scrivane-encode and bin/audio_measures), RATES (kb/s) to
# "64 96 128", ENCODERS to "own libavcodec lame", JOBS (encodes and gradings at once) to 4.
#
# With QUALITIES (0 to 100), our encoder's quality formats are graded too, each against our constant bit rate
# at the size the quality file came out at: its grade beside our CBR grade there, interpolated per clip
# between the two RATES whose files' real bit rates lie on either side ("-" where none do, so give RATES that
# span the qualities' sizes).
#
# The judge is a command that prints "odg=G" (or GstPEAQ's "Objective Difference Grade: G") for
# `JUDGE REFERENCE.wav TEST`, where TEST is any file FFmpeg decodes: the command line in
# SCRIVANE_QUALITY_JUDGE (split at spaces, e.g. "peaq-odg --advanced"), else peaq-odg or peaq on PATH.
#
# Grades are PEAQ Objective Difference Grades: 0 imperceptible, -1 perceptible, -2 slightly annoying,
# -3 annoying, -4 very annoying; differences below 0.1 are noise. Bandwidth: the highest frequency whose mean
# power lies within 60 dB of the loudest one's. Pre-echo: the coding error in the 3 to 23 ms before each sharp
# attack of the clip, dB of full scale, and how far that lies above the coding error over the whole clip (lower
# is better; "-" where the clip has no sharp attack).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/linux"
rates="64 96 128"
qualities=""
encoders=(own libavcodec lame)
jobs=4
usage="usage: $0 [-b BUILD_DIR] [-r \"RATES\"] [-q \"QUALITIES\"] [-e \"ENCODERS\"] [-j JOBS] CLIP.wav..."
while getopts "b:r:q:e:j:" option; do
  case "$option" in
    b) build=$OPTARG ;;
    r) rates=$OPTARG ;;
    q) qualities=$OPTARG ;;
    e) read -ra encoders <<< "$OPTARG" ;;
    j) jobs=$OPTARG ;;
    *) echo "$usage" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -gt 0 ] || { echo "$usage" >&2; exit 2; }
[[ $jobs =~ ^[1-9][0-9]*$ ]] || { echo "$0: JOBS must be a positive number, not '$jobs'" >&2; exit 2; }
for rate in $rates; do
  [[ $rate =~ ^[1-9][0-9]*$ ]] || { echo "$0: a rate is a positive number of kb/s, not '$rate'" >&2; exit 2; }
done
for quality in $qualities; do
  [[ $quality =~ ^[0-9]+$ && $quality -le 100 ]] || { echo "$0: a quality is a number from 0 to 100, not '$quality'" >&2; exit 2; }
done
[ "${#encoders[@]}" -gt 0 ] || { echo "$0: ENCODERS names none" >&2; exit 2; }
for encoder in "${encoders[@]}"; do
  [[ $encoder == @(own|libavcodec|lame) ]] || { echo "$0: an encoder is own, libavcodec or lame, not '$encoder'" >&2; exit 2; }
done
if [ -n "$qualities" ] && [[ " ${encoders[*]} " != *" own "* ]]; then
  echo "$0: QUALITIES are graded against our own CBR: ENCODERS must include own" >&2
  exit 2
fi

if [ -n "${SCRIVANE_QUALITY_JUDGE:-}" ]; then
  read -ra judge <<< "$SCRIVANE_QUALITY_JUDGE"
elif command -v peaq-odg > /dev/null; then
  judge=(peaq-odg)
elif command -v peaq > /dev/null; then
  judge=(peaq)
else
  echo "$0: no judge: set SCRIVANE_QUALITY_JUDGE to a command that prints odg=G for JUDGE REFERENCE.wav TEST," \
    "or put peaq-odg or peaq on PATH" >&2
  exit 1
fi
command -v "${judge[0]}" > /dev/null || { echo "$0: the judge '${judge[0]}' is not a command" >&2; exit 1; }

tool="$build/bin/scrivane-encode"
measures="$build/bin/audio_measures"
for program in "$tool" "$measures"; do
  [ -x "$program" ] || { echo "$0: no $program; build the Linux target first" >&2; exit 1; }
done
for program in ffmpeg ffprobe cmp md5sum; do
  command -v "$program" > /dev/null || { echo "$0: $program is missing" >&2; exit 1; }
done
[[ " ${encoders[*]} " != *" lame "* || $(ffmpeg -hide_banner -encoders 2> /dev/null) == *libmp3lame* ]] ||
  { echo "$0: this FFmpeg has no libmp3lame encoder" >&2; exit 1; }

work=$(mktemp -d /tmp/quality-vs-peers-XXXXXX)
running=()
cleanup() {
  for pid in "${running[@]}"; do kill "$pid" 2> /dev/null || true; done
  wait 2> /dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
# The tool's registry and drives, away from the user's own.
export SCRIVANE_PREFIX="$work/prefix"

declare -A title=([own]="ours" [libavcodec]="lavc" [lame]="lame" [quality]="q")

# The clips: PCM WAV files, each decoded once to raw floats for the measures.
clips=("$@")
for i in "${!clips[@]}"; do
  clip=${clips[$i]}
  [ -f "$clip" ] || { echo "$0: no clip $clip" >&2; exit 1; }
  codec=$(ffprobe -v error -select_streams a:0 -show_entries stream=codec_name -of csv=p=0 "$clip") ||
    { echo "$0: $clip is not audio FFmpeg reads" >&2; exit 1; }
  [[ $codec == pcm_* ]] || { echo "$0: $clip is not a PCM WAV file ($codec)" >&2; exit 1; }
  IFS=, read -r sample_rate channels < <(ffprobe -v error -select_streams a:0 -show_entries stream=sample_rate,channels \
    -of csv=p=0 "$clip")
  duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$clip")
  echo "$sample_rate $channels $duration" > "$work/$i.format"
  ffmpeg -nostdin -v error -i "$clip" -f f32le -c:a pcm_f32le "$work/$i.f32"
  "$measures" bandwidth "$work/$i.f32" "$sample_rate" "$channels" > "$work/$i.bandwidth"
done

# One encoder at one rate on one clip (encoder "quality": ours at quality RATE): encode, decode (FFmpeg's
# warnings kept), grade and measure. Writes "grade kbps bandwidth_hz pre_echo_db excess_db" to
# $work/$i-$encoder-$rate.result.
unit() {
  local i=$1 encoder=$2 rate=$3
  local clip=${clips[$i]} base="$work/$i-$encoder-$rate" sample_rate channels duration
  read -r sample_rate channels duration < "$work/$i.format"
  case "$encoder" in
    lame) output="$base.mp3"
          ffmpeg -nostdin -v error -i "$clip" -c:a libmp3lame -b:a "${rate}k" "$output" ;;
    quality) output="$base.wma"
          SCRIVANE_ENCODER=own "$tool" --quiet --quality "$rate" "$clip" "$output" ;;
    *)    output="$base.wma"
          SCRIVANE_ENCODER=$encoder "$tool" --quiet --bitrate "${rate}k" "$clip" "$output" ;;
  esac
  ffmpeg -nostdin -v warning -i "$output" -f f32le -c:a pcm_f32le -ar "$sample_rate" -ac "$channels" \
    "$base.f32" 2> "$base.warnings"
  local verdict grade bandwidth echo kbps
  verdict=$("${judge[@]}" "$clip" "$output")
  grade=$(sed -n -e 's/.*odg=\([-+0-9.eE]*\).*/\1/p' -e 's/.*Objective Difference Grade: *\([-+0-9.eE]*\).*/\1/p' \
    <<< "$verdict" | head -n 1)
  [ -n "$grade" ] || { echo "the judge printed no grade: $verdict" >&2; return 1; }
  bandwidth=$("$measures" bandwidth "$base.f32" "$sample_rate" "$channels")
  echo=$("$measures" pre-echo "$work/$i.f32" "$base.f32" "$sample_rate" "$channels")
  kbps=$(awk -v bytes="$(stat -c %s "$output")" -v seconds="$duration" 'BEGIN { printf "%.1f", bytes * 8 / seconds / 1000 }')
  md5sum < "$base.f32" > "$base.decoded"
  rm -f "$base.f32"
  echo "$grade $kbps ${bandwidth#bandwidth_hz=} $(sed -e 's/^pre_echo_db=\([^ ]*\) excess_db=\([^ ]*\).*/\1 \2/' <<< "$echo")" > "$base.result"
}

# Runs the units JOBS at a time; the first that fails stops the bench with its output.
finish_one() {
  local status=0
  wait -n || status=$?
  local still=()
  for pid in "${running[@]}"; do
    if kill -0 "$pid" 2> /dev/null; then still+=("$pid"); fi
  done
  running=("${still[@]}")
  if [ "$status" -ne 0 ]; then
    for log in "$work"/*.log; do
      [ -s "$log" ] && { echo "$0: failed: ${log##*/}" >&2; cat "$log" >&2; }
    done
    exit 1
  fi
}
for i in "${!clips[@]}"; do
  for rate in $rates; do
    for encoder in "${encoders[@]}"; do
      (set -e; unit "$i" "$encoder" "$rate") > "$work/$i-$encoder-$rate.log" 2>&1 &
      running+=("$!")
      [ "${#running[@]}" -lt "$jobs" ] || finish_one
    done
  done
  for quality in $qualities; do
    (set -e; unit "$i" quality "$quality") > "$work/$i-quality-$quality.log" 2>&1 &
    running+=("$!")
    [ "${#running[@]}" -lt "$jobs" ] || finish_one
  done
done
while [ "${#running[@]}" -gt 0 ]; do finish_one; done

# field: 1 grade, 2 kb/s, 3 bandwidth (Hz), 4 pre-echo (dB), 5 pre-echo above the file's mean error (dB)
value() { cut -d' ' -f"$4" "$work/$1-$2-$3.result"; }
name_width=$(for clip in "${clips[@]}"; do basename "$clip"; done | awk '{ w = length > w ? length : w } END { print (w > 8 ? w : 8) }')
# table HEADING FIELD FORMAT DIVISOR [with_source]: one measure per clip, encoder and rate, and the means.
table() {
  local heading=$1 field=$2 format=$3 divisor=$4 with_source=${5:-}
  echo
  echo "$heading"
  printf "%-${name_width}s" clip
  [ -z "$with_source" ] || printf " %8s" source
  for rate in $rates; do for encoder in "${encoders[@]}"; do printf " %8s" "${title[$encoder]}$rate"; done; done
  echo
  for i in "${!clips[@]}"; do
    printf "%-${name_width}s" "$(basename "${clips[$i]}")"
    [ -z "$with_source" ] || printf " %8s" "$(awk -F= -v f="$format" -v d="$divisor" '{ printf f, $2 / d }' "$work/$i.bandwidth")"
    for rate in $rates; do
      for encoder in "${encoders[@]}"; do
        printf " %8s" "$(value "$i" "$encoder" "$rate" "$field" | awk -v f="$format" -v d="$divisor" '$1 == "none" { print "-"; next } { printf f, $1 / d }')"
      done
    done
    echo
  done
  printf "%-${name_width}s" mean
  [ -z "$with_source" ] || printf " %8s" ""
  for rate in $rates; do
    for encoder in "${encoders[@]}"; do
      printf " %8s" "$(for i in "${!clips[@]}"; do value "$i" "$encoder" "$rate" "$field"; done |
        awk -v f="$format" -v d="$divisor" '$1 != "none" { s += $1 / d; n++ } END { if (n) printf f, s / n; else print "-" }')"
    done
  done
  echo
}

echo "judge: ${judge[*]}; clips: ${#clips[@]}; rates: $rates kb/s"
table "grade (PEAQ ODG: 0 imperceptible ... -4 very annoying)" 1 "%.2f" 1
table "real bit rate (kb/s, container included)" 2 "%.1f" 1
table "bandwidth kept (kHz; source: the clip's own)" 3 "%.1f" 1000 with_source
table "pre-echo (dB of full scale before sharp attacks; lower is better)" 4 "%.1f" 1
table "pre-echo above the file's mean coding error (dB; lower is better)" 5 "%.1f" 1

# at_size I KBPS: our CBR grade on clip I at KBPS, straight between the two rates whose real bit rates lie
# on either side; nothing where none do.
at_size() {
  local i=$1 kbps=$2
  for rate in $rates; do value "$i" own "$rate" 1; value "$i" own "$rate" 2; done | paste -d' ' - - |
    sort -k2,2g | awk -v k="$kbps" '
      { g[NR] = $1; r[NR] = $2 }
      END {
        for (n = 1; n < NR; n++) {
          if (r[n] <= k && k <= r[n + 1]) {
            share = r[n + 1] > r[n] ? (k - r[n]) / (r[n + 1] - r[n]) : 0
            printf "%.3f\n", g[n] + share * (g[n + 1] - g[n])
            exit
          }
        }
      }'
}
if [ -n "$qualities" ]; then
  echo
  echo "quality formats against our CBR at the same size (grade at quality Q, real kb/s, our CBR's grade at"
  echo "that size, and the difference: above 0, the quality file grades better than CBR of its size)"
  printf "%-${name_width}s" clip
  for quality in $qualities; do printf " %8s %8s %8s %8s" "q$quality" kb/s cbr diff; done
  echo
  declare -A sums=() counts=()
  for i in "${!clips[@]}"; do
    printf "%-${name_width}s" "$(basename "${clips[$i]}")"
    for quality in $qualities; do
      grade=$(value "$i" quality "$quality" 1)
      kbps=$(value "$i" quality "$quality" 2)
      cbr=$(at_size "$i" "$kbps")
      if [ -n "$cbr" ]; then
        diff=$(awk -v a="$grade" -v b="$cbr" 'BEGIN { printf "%+.2f", a - b }')
        sums[$quality]=$(awk -v s="${sums[$quality]:-0}" -v a="$grade" -v b="$cbr" -v k="$kbps" \
          'BEGIN { split(s, t, ":"); printf "%.4f:%.4f:%.4f:%.4f", t[1] + a, t[2] + k, t[3] + b, t[4] + a - b }')
        counts[$quality]=$(( ${counts[$quality]:-0} + 1 ))
        printf " %8.2f %8.1f %8.2f %8s" "$grade" "$kbps" "$cbr" "$diff"
      else
        printf " %8.2f %8.1f %8s %8s" "$grade" "$kbps" - -
      fi
    done
    echo
  done
  printf "%-${name_width}s" mean
  for quality in $qualities; do
    if [ -n "${counts[$quality]:-}" ]; then
      awk -v s="${sums[$quality]}" -v n="${counts[$quality]}" \
        'BEGIN { split(s, t, ":"); printf " %8.2f %8.1f %8.2f %8s", t[1] / n, t[2] / n, t[3] / n, sprintf("%+.2f", t[4] / n) }'
    else
      printf " %8s %8s %8s %8s" - - - -
    fi
  done
  echo
  echo "(means over the clips whose size lies within the rates' sizes: $(for quality in $qualities; do printf "q%s %s " "$quality" "${counts[$quality]:-0}"; done)clips)"
fi

# Decoder warnings, and whether the tool's own encoder is in this build at all.
warned=0
for i in "${!clips[@]}"; do
  for warnings in "$work/$i"-*.warnings; do
    [ -s "$warnings" ] || continue
    warned=1
    unit=${warnings##*/$i-}
    unit=${unit%.warnings}
    echo "warning: FFmpeg decoding ${title[${unit%-*}]}${unit##*-} of $(basename "${clips[$i]}"): $(head -n 1 "$warnings")"
  done
done
echo
[ "$warned" -eq 1 ] || echo "FFmpeg decoded every file without a warning."
same=1
[[ " ${encoders[*]} " == *" own "* && " ${encoders[*]} " == *" libavcodec "* ]] || same=0
for i in "${!clips[@]}"; do
  for rate in $rates; do
    [ "$same" -eq 1 ] || break 2
    cmp -s "$work/$i-own-$rate.decoded" "$work/$i-libavcodec-$rate.decoded" || same=0
  done
done
if [ "$same" -eq 1 ]; then
  echo "note: SCRIVANE_ENCODER=own decoded to the same audio as libavcodec: this scrivane-encode has no encoder of our own"
fi
