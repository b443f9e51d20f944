#!/usr/bin/env bash
# SPDX-License-Identifier: LGPL-2.1-or-later
# Grades our WMA encoder, libavcodec's WMA encoder (both through scrivane-encode, chosen with SCRIVANE_ENCODER)
# and LAME (through FFmpeg's libmp3lame) at the same bit rates on the WAV clips given, all in one run, and
# prints per clip and as means: the listening grade, the real bit rate, the bandwidth kept and the pre-echo
# before the clip's sharp attacks.
#
#   bench/quality-vs-peers.sh [-b BUILD_DIR] [-f "FORMATS"] [-r "RATES"] [-q "QUALITIES"] [-e "ENCODERS"]
#                             [-j JOBS] CLIP.wav...
#
# BUILD_DIR defaults to build/linux (it needs bin/scrivane-encode and bin/audio_measures), JOBS (encodes and
# gradings at once) to 4. Without -f the clips are encoded as they are, at RATES (kb/s) or "64 96 128". Each
# of FORMATS, such as "22050/1 8000/2", is a sample rate and channel count: the clips are first converted to
# it (FFmpeg's soxr resampler; mono is the mean of the clip's channels), and that conversion is the
# reference all three encoders take and are graded against, at RATES or else the lowest, middle and highest
# constant bit rates the format offers (scrivane-encode --list-formats). With more than one format, a summary
# of the mean grades per format and rate follows. ENCODERS defaults to "own libavcodec lame".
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
rates=""
formats=""
qualities=""
encoders=(own libavcodec lame)
jobs=4
usage="usage: $0 [-b BUILD_DIR] [-f \"FORMATS\"] [-r \"RATES\"] [-q \"QUALITIES\"] [-e \"ENCODERS\"] [-j JOBS] CLIP.wav..."
while getopts "b:f:r:q:e:j:" option; do
  case "$option" in
    b) build=$OPTARG ;;
    f) formats=$OPTARG ;;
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
for format in $formats; do
  [[ $format =~ ^[1-9][0-9]*/[12]$ ]] ||
    { echo "$0: a format is SAMPLE_RATE/CHANNELS with 1 or 2 channels, such as 22050/1, not '$format'" >&2; exit 2; }
done
for quality in $qualities; do
  [[ $quality =~ ^[0-9]+$ && $quality -le 100 ]] || { echo "$0: a quality is a number from 0 to 100, not '$quality'" >&2; exit 2; }
done
[ "${#encoders[@]}" -gt 0 ] || { echo "$0: ENCODERS names none" >&2; exit 2; }
for encoder in "${encoders[@]}"; do
  [[ $encoder == @(own|libavcodec|lame) ]] || { echo "$0: an encoder is own, libavcodec or lame, not '$encoder'" >&2; exit 2; }
done
runs() { [[ " ${encoders[*]} " == *" $1 "* ]]; }
if [ -n "$qualities" ] && ! runs own; then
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
! runs lame || [[ $(ffmpeg -hide_banner -encoders 2> /dev/null) == *libmp3lame* ]] ||
  { echo "$0: this FFmpeg has no libmp3lame encoder" >&2; exit 1; }
if [ -n "$formats" ]; then
  [[ $(ffmpeg -hide_banner -filters 2> /dev/null) == *aresample* && $(ffmpeg -hide_banner -h filter=aresample 2> /dev/null) == *soxr* ]] ||
    { echo "$0: this FFmpeg has no soxr resampler to convert the clips with" >&2; exit 1; }
fi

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

# The formats: index f has its name (empty: the clips as given) and its rates.
declare -a format_names format_rates
if [ -z "$formats" ]; then
  format_names=("")
  format_rates=("${rates:-64 96 128}")
else
  SCRIVANE_ENCODER=own "$tool" --list-formats > "$work/offered" 2>&1 ||
    { echo "$0: scrivane-encode --list-formats failed:" >&2; cat "$work/offered" >&2; exit 1; }
  for format in $formats; do
    sample_rate=${format%/*}
    layout=$([ "${format#*/}" = 1 ] && echo mono || echo stereo)
    # Offered constant bit rates in kb/s, lowest first.
    offered=$(awk -v rate="$sample_rate" -v layout="$layout" \
      '$1 == "WMA" && $2 == rate && $4 == layout && $7 == "b/s" && $6 % 1000 == 0 { print $6 / 1000 }' "$work/offered" | sort -n)
    [ -n "$offered" ] || { echo "$0: scrivane-encode offers no constant bit rate at $sample_rate Hz $layout" >&2; exit 1; }
    if [ -n "$rates" ]; then
      for rate in $rates; do
        grep -qx "$rate" <<< "$offered" ||
          { echo "$0: $rate kb/s is not offered at $sample_rate Hz $layout (offered: $(echo $offered))" >&2; exit 1; }
      done
      chosen=$rates
    else
      read -ra list <<< "$(echo $offered)"
      chosen=$(printf '%s\n' "${list[0]}" "${list[$(( ${#list[@]} / 2 ))]}" "${list[-1]}" | uniq | tr '\n' ' ')
    fi
    format_names+=("$format")
    format_rates+=("${chosen% }")
  done
fi

# The clips: PCM WAV files, each converted to every format asked for (the reference), decoded once to raw
# floats for the measures.
clips=("$@")
for i in "${!clips[@]}"; do
  clip=${clips[$i]}
  [ -f "$clip" ] || { echo "$0: no clip $clip" >&2; exit 1; }
  codec=$(ffprobe -v error -select_streams a:0 -show_entries stream=codec_name -of csv=p=0 "$clip") ||
    { echo "$0: $clip is not audio FFmpeg reads" >&2; exit 1; }
  [[ $codec == pcm_* ]] || { echo "$0: $clip is not a PCM WAV file ($codec)" >&2; exit 1; }
  clip_channels=$(ffprobe -v error -select_streams a:0 -show_entries stream=channels -of csv=p=0 "$clip")
  for f in "${!format_names[@]}"; do
    reference="$work/$f-$i.wav"
    format=${format_names[$f]}
    if [ -z "$format" ]; then
      ln -s "$(cd "$(dirname "$clip")" && pwd)/$(basename "$clip")" "$reference"
    else
      filters="aresample=${format%/*}:resampler=soxr"
      if [ "${format#*/}" = 1 ] && [ "$clip_channels" -gt 1 ]; then
        mean=$(for ((c = 0; c < clip_channels; c++)); do printf '+%s*c%d' "$(awk -v n="$clip_channels" 'BEGIN { print 1 / n }')" "$c"; done)
        filters="pan=mono|c0=${mean#+},$filters"
      fi
      ffmpeg -nostdin -v error -i "$clip" -af "$filters" -ac "${format#*/}" -c:a "$codec" "$reference"
    fi
    IFS=, read -r sample_rate channels < <(ffprobe -v error -select_streams a:0 \
      -show_entries stream=sample_rate,channels -of csv=p=0 "$reference")
    duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$reference")
    echo "$sample_rate $channels $duration" > "$work/$f-$i.format"
    ffmpeg -nostdin -v error -i "$reference" -f f32le -c:a pcm_f32le "$work/$f-$i.f32"
    "$measures" bandwidth "$work/$f-$i.f32" "$sample_rate" "$channels" > "$work/$f-$i.bandwidth"
  done
done

# One encoder at one rate on one clip in one format (encoder "quality": ours at quality RATE): encode, decode
# (FFmpeg's warnings kept), grade and measure. Writes "grade kbps bandwidth_hz pre_echo_db excess_db" to
# $work/$f-$i-$encoder-$rate.result.
unit() {
  local f=$1 i=$2 encoder=$3 rate=$4
  local reference="$work/$f-$i.wav" base="$work/$f-$i-$encoder-$rate" sample_rate channels duration
  read -r sample_rate channels duration < "$work/$f-$i.format"
  case "$encoder" in
    lame) output="$base.mp3"
          ffmpeg -nostdin -v error -i "$reference" -c:a libmp3lame -b:a "${rate}k" "$output" ;;
    quality) output="$base.wma"
          SCRIVANE_ENCODER=own "$tool" --quiet --quality "$rate" "$reference" "$output" ;;
    *)    output="$base.wma"
          SCRIVANE_ENCODER=$encoder "$tool" --quiet --bitrate "${rate}k" "$reference" "$output" ;;
  esac
  # A WMA format block has no speaker positions, which FFmpeg's command line would tell for every file.
  ffmpeg -nostdin -v warning -guess_layout_max 0 -i "$output" -f f32le -c:a pcm_f32le -ar "$sample_rate" -ac "$channels" \
    "$base.f32" 2> "$base.warnings"
  local verdict grade bandwidth echo kbps
  verdict=$("${judge[@]}" "$reference" "$output")
  grade=$(sed -n -e 's/.*odg=\([-+0-9.eE]*\).*/\1/p' -e 's/.*Objective Difference Grade: *\([-+0-9.eE]*\).*/\1/p' \
    <<< "$verdict" | head -n 1)
  [ -n "$grade" ] || { echo "the judge printed no grade: $verdict" >&2; return 1; }
  # PEAQ's basic version has no grade for a reference no wider than 8 kHz (it averages a measure over the
  # blocks wider than that): such a file counts as ungraded.
  [[ $grade =~ ^[-+]?[0-9] ]] || grade=none
  bandwidth=$("$measures" bandwidth "$base.f32" "$sample_rate" "$channels")
  echo=$("$measures" pre-echo "$work/$f-$i.f32" "$base.f32" "$sample_rate" "$channels")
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
for f in "${!format_names[@]}"; do
  for i in "${!clips[@]}"; do
    for rate in ${format_rates[$f]}; do
      for encoder in "${encoders[@]}"; do
        (set -e; unit "$f" "$i" "$encoder" "$rate") > "$work/$f-$i-$encoder-$rate.log" 2>&1 &
        running+=("$!")
        [ "${#running[@]}" -lt "$jobs" ] || finish_one
      done
    done
    for quality in $qualities; do
      (set -e; unit "$f" "$i" quality "$quality") > "$work/$f-$i-quality-$quality.log" 2>&1 &
      running+=("$!")
      [ "${#running[@]}" -lt "$jobs" ] || finish_one
    done
  done
done
while [ "${#running[@]}" -gt 0 ]; do finish_one; done

# field: 1 grade, 2 kb/s, 3 bandwidth (Hz), 4 pre-echo (dB), 5 pre-echo above the file's mean error (dB)
# (an encoder left out of the run has none).
value() {
  local result="$work/$1-$2-$3-$4.result"
  if [ -f "$result" ]; then cut -d' ' -f"$5" "$result"; else echo none; fi
}
name_width=$(for clip in "${clips[@]}"; do basename "$clip"; done | awk '{ w = length > w ? length : w } END { print (w > 8 ? w : 8) }')
# table F HEADING FIELD FORMAT DIVISOR [with_source]: one measure per clip, encoder and rate of format F, and
# the means.
table() {
  local f=$1 heading=$2 field=$3 format=$4 divisor=$5 with_source=${6:-}
  echo
  echo "$heading"
  printf "%-${name_width}s" clip
  [ -z "$with_source" ] || printf " %8s" source
  for rate in ${format_rates[$f]}; do for encoder in "${encoders[@]}"; do printf " %8s" "${title[$encoder]}$rate"; done; done
  echo
  for i in "${!clips[@]}"; do
    printf "%-${name_width}s" "$(basename "${clips[$i]}")"
    [ -z "$with_source" ] || printf " %8s" "$(awk -F= -v f="$format" -v d="$divisor" '{ printf f, $2 / d }' "$work/$f-$i.bandwidth")"
    for rate in ${format_rates[$f]}; do
      for encoder in "${encoders[@]}"; do
        printf " %8s" "$(value "$f" "$i" "$encoder" "$rate" "$field" | awk -v f="$format" -v d="$divisor" '$1 == "none" { print "-"; next } { printf f, $1 / d }')"
      done
    done
    echo
  done
  printf "%-${name_width}s" mean
  [ -z "$with_source" ] || printf " %8s" ""
  for rate in ${format_rates[$f]}; do
    for encoder in "${encoders[@]}"; do
      printf " %8s" "$(mean "$f" "$encoder" "$rate" "$field" "$format" "$divisor")"
    done
  done
  echo
}
# mean F ENCODER RATE FIELD FORMAT DIVISOR: a measure's mean over the clips.
mean() {
  for i in "${!clips[@]}"; do value "$1" "$i" "$2" "$3" "$4"; done |
    awk -v f="$5" -v d="$6" '$1 != "none" { s += $1 / d; n++ } END { if (n) printf f, s / n; else print "-" }'
}
# Where our grade falls furthest below libavcodec's on any clip: "-0.25 battle.wav", or the least margin.
worst_margin() {
  for i in "${!clips[@]}"; do
    echo "$(value "$1" "$i" own "$2" 1) $(value "$1" "$i" libavcodec "$2" 1) $(basename "${clips[$i]}")"
  done | awk '$1 != "none" && $2 != "none" { d = $1 - $2; if (!n++ || d < worst) { worst = d; clip = $3 } }
              END { if (n) printf "%+.2f %s", worst, clip; else print "-" }'
}

# at_size F I KBPS: our CBR grade on clip I of format F at KBPS, straight between the two rates whose real bit
# rates lie on either side; nothing where none do.
at_size() {
  local f=$1 i=$2 kbps=$3
  for rate in ${format_rates[$f]}; do value "$f" "$i" own "$rate" 1; value "$f" "$i" own "$rate" 2; done | paste -d' ' - - |
    awk '$1 != "none"' | sort -k2,2g | awk -v k="$kbps" '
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
# quality_table F: per clip and as means, each quality's grade and real kb/s, our CBR's grade at that size and
# the difference.
quality_table() {
  local f=$1 grade kbps cbr
  touch "$work/at-size"
  echo
  echo "quality formats against our CBR at the same size (grade at quality Q, real kb/s, our CBR's grade at"
  echo "that size, and the difference: above 0, the quality file grades better than CBR of its size)"
  printf "%-${name_width}s" clip
  for quality in $qualities; do printf " %8s %8s %8s %8s" "q$quality" kb/s cbr diff; done
  echo
  for i in "${!clips[@]}"; do
    printf "%-${name_width}s" "$(basename "${clips[$i]}")"
    for quality in $qualities; do
      grade=$(value "$f" "$i" quality "$quality" 1)
      kbps=$(value "$f" "$i" quality "$quality" 2)
      cbr=$([ "$grade" = none ] || at_size "$f" "$i" "$kbps")
      if [ -n "$cbr" ]; then
        printf " %8.2f %8.1f %8.2f %8s" "$grade" "$kbps" "$cbr" "$(awk -v a="$grade" -v b="$cbr" 'BEGIN { printf "%+.2f", a - b }')"
        echo "$f $quality $grade $kbps $cbr" >> "$work/at-size"
      else
        printf " %8s %8.1f %8s %8s" "$([ "$grade" = none ] && echo - || printf "%.2f" "$grade")" "$kbps" - -
      fi
    done
    echo
  done
  printf "%-${name_width}s" mean
  for quality in $qualities; do
    printf "%s" "$(awk -v f="$f" -v q="$quality" '$1 == f && $2 == q { g += $3; k += $4; c += $5; n++ }
      END { if (n) printf " %8.2f %8.1f %8.2f %8s", g / n, k / n, c / n, sprintf("%+.2f", (g - c) / n)
            else printf " %8s %8s %8s %8s", "-", "-", "-", "-" }' "$work/at-size")"
  done
  echo
  echo "(means over the clips whose size lies within the rates' sizes:$(for quality in $qualities; do
    printf " q%s %s" "$quality" "$(awk -v f="$f" -v q="$quality" '$1 == f && $2 == q' "$work/at-size" | wc -l)"; done) clips)"
}

echo "judge: ${judge[*]}; clips: ${#clips[@]}"
for f in "${!format_names[@]}"; do
  echo
  if [ -n "${format_names[$f]}" ]; then
    echo "== format ${format_names[$f]} (sample rate/channels), the clips converted to it; rates: ${format_rates[$f]} kb/s"
  else
    echo "== the clips as given; rates: ${format_rates[$f]} kb/s"
  fi
  table "$f" "grade (PEAQ ODG: 0 imperceptible ... -4 very annoying)" 1 "%.2f" 1
  table "$f" "real bit rate (kb/s, container included)" 2 "%.1f" 1
  table "$f" "bandwidth kept (kHz; source: the clip's own)" 3 "%.1f" 1000 with_source
  table "$f" "pre-echo (dB of full scale before sharp attacks; lower is better)" 4 "%.1f" 1
  table "$f" "pre-echo above the file's mean coding error (dB; lower is better)" 5 "%.1f" 1
  [ -z "$qualities" ] || quality_table "$f"
done

if [ "${#format_names[@]}" -gt 1 ]; then
  echo
  echo "== mean grades per format and rate; ours-lavc: our grade less libavcodec's, the mean and the lowest clip"
  printf "%-9s %5s %7s %7s %7s %8s  %s\n" format kb/s ours lavc lame ours-lavc "lowest clip"
  for f in "${!format_names[@]}"; do
    for rate in ${format_rates[$f]}; do
      ours=$(mean "$f" own "$rate" 1 "%.2f" 1)
      lavc=$(mean "$f" libavcodec "$rate" 1 "%.2f" 1)
      printf "%-9s %5s %7s %7s %7s %8s  %s\n" "${format_names[$f]}" "$rate" "$ours" "$lavc" \
        "$(mean "$f" lame "$rate" 1 "%.2f" 1)" \
        "$(awk -v a="$ours" -v b="$lavc" 'BEGIN { if (a == "-" || b == "-") print "-"; else printf "%+.2f", a - b }')" \
        "$(worst_margin "$f" "$rate")"
    done
  done
fi

# Decoder warnings (per encoder and format: how many of its files, and the first), and whether the tool's own
# encoder is in this build at all.
warned=0
for f in "${!format_names[@]}"; do
  for encoder in "${encoders[@]}" ${qualities:+quality}; do
    count=0 files=0 first=""
    for i in "${!clips[@]}"; do
      for rate in $([ "$encoder" = quality ] && echo "$qualities" || echo "${format_rates[$f]}"); do
        files=$((files + 1))
        warnings="$work/$f-$i-$encoder-$rate.warnings"
        [ -s "$warnings" ] || continue
        count=$((count + 1))
        [ -n "$first" ] || first="${title[$encoder]}$rate of $(basename "${clips[$i]}"): $(head -n 1 "$warnings")"
      done
    done
    [ "$count" -gt 0 ] || continue
    warned=1
    echo "warning: FFmpeg warned decoding $count of ${title[$encoder]}'s $files files${format_names[$f]:+ at ${format_names[$f]}}; the first, $first"
  done
done
echo
[ "$warned" -eq 1 ] || echo "FFmpeg decoded every file without a warning."
ungraded=$(cat "$work"/*.result | awk '$1 == "none"' | wc -l)
if [ "$ungraded" -gt 0 ]; then
  echo "note: the judge gave $ungraded files no grade (\"-\", left out of the means). PEAQ's basic version has none" \
    "for a reference 8 kHz wide or less (sample rates of 16 kHz and below), which its advanced version grades:" \
    "SCRIVANE_QUALITY_JUDGE=\"peaq-odg --advanced\""
fi
same=1
runs own && runs libavcodec || same=0
for f in "${!format_names[@]}"; do
  [ "$same" -eq 1 ] || break
  for i in "${!clips[@]}"; do
    for rate in ${format_rates[$f]}; do
      cmp -s "$work/$f-$i-own-$rate.decoded" "$work/$f-$i-libavcodec-$rate.decoded" || same=0
    done
  done
done
if [ "$same" -eq 1 ]; then
  echo "note: SCRIVANE_ENCODER=own decoded to the same audio as libavcodec: this scrivane-encode has no encoder of our own"
fi
