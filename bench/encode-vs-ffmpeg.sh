#!/usr/bin/env bash
# SPDX-License-Identifier: LGPL-2.1-or-later
# Encodes the same 44.1 kHz stereo input with scrivane-encode and with FFmpeg's own wmav2 encoder at
# 128 kb/s, and prints in one run, for each way of running the tool (1, 2 and 4 encoder threads, the
# default of every processor the process may use, and that default pinned to two processors with taskset,
# FFmpeg pinned alike), the medians of wall time, CPU time (user + system) and peak memory of each, their
# ratios (scrivane-encode / FFmpeg), and the parallel overhead: the tool's CPU time over its CPU time at one
# thread, beside the machine's own (one one-thread encode per processor at once, each one's CPU time over
# one alone's). Then the start-up: both on a one-second input. Every round runs each way once and FFmpeg beside it,
# so a busy machine slows both alike; on a shared machine only ratios measured in the same run mean anything.
# With -w, also the tool's work overhead: the instructions it runs in user space at 2, 4 and all threads over
# those at one thread, counted by valgrind's callgrind on a WORK_MINUTES-long input. The count does not
# depend on what else the machine runs, so it tells the tool's own extra work apart from the share of the
# CPU time overhead that the machine's caches, memory and scheduling (and the kernel) add.
# Any run that fails stops the bench.
#
#   bench/encode-vs-ffmpeg.sh [-b BUILD_DIR] [-r ROUNDS] [-m "MINUTES ..."] [-s STARTUP_ROUNDS] [-w WORK_MINUTES]
#                             [-- options]
#
# BUILD_DIR defaults to build/linux, ROUNDS to 3, MINUTES to 10, STARTUP_ROUNDS to 11. Options after -- go to
# every scrivane-encode run.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/linux"
rounds=3
minutes=10
startup_rounds=11
work_minutes=
while [ $# -gt 0 ]; do
  case "$1" in
    -b) build=$2; shift 2 ;;
    -r) rounds=$2; shift 2 ;;
    -m) minutes=$2; shift 2 ;;
    -s) startup_rounds=$2; shift 2 ;;
    -w) work_minutes=$2; shift 2 ;;
    --) shift; break ;;
    *) echo "usage: $0 [-b BUILD_DIR] [-r ROUNDS] [-m \"MINUTES ...\"] [-s STARTUP_ROUNDS] [-w WORK_MINUTES] [-- options]" >&2
       exit 2 ;;
  esac
done
tool="$build/bin/scrivane-encode"
[ -x "$tool" ] || { echo "$0: no $tool; build the Linux target first" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "$0: /usr/bin/time is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
[ -z "$work_minutes" ] || command -v valgrind >/dev/null ||
  { echo "$0: -w needs valgrind (scripts/install-deps.sh installs it)" >&2; exit 1; }

work=$(mktemp -d /tmp/encode-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
# The tool's registry and drives, away from the user's own.
export SCRIVANE_PREFIX="$work/prefix"
unset SCRIVANE_ENCODER_THREADS

# The first two processors this process may run on, as a taskset list.
two_processors() {
  awk '/^Cpus_allowed_list:/ {
    n = split($2, ranges, ",")
    for (i = 1; i <= n && count < 2; ++i) {
      m = split(ranges[i], ends, "-"); last = m > 1 ? ends[2] : ends[1]
      for (cpu = ends[1]; cpu <= last && count < 2; ++cpu) { list = list (count++ ? "," : "") cpu }
    }
  } END { print list }' /proc/self/status
}
pair=$(two_processors)
[[ $pair == *,* ]] || { echo "$0: this process may run on one processor only" >&2; exit 1; }
all=$(nproc)

# The ways of running: a name, the command prefix and the tool's options.
names=("1 thread" "2 threads" "4 threads" "all ($all)" "pinned to $pair")
prefixes=("" "" "" "" "taskset -c $pair")
options=("--threads 1" "--threads 2" "--threads 4" "" "")

# One run: appends "wall_seconds cpu_seconds peak_kib" to the file named first.
measure() {
  local record=$1
  shift
  # Beside the record, so that runs at once keep theirs apart.
  /usr/bin/time -o "$record.time" -f "%e %U %S %M" "$@" >/dev/null 2>"$record.errors" ||
    { echo "$0: failed with status $?: $*" >&2; cat "$record.errors" >&2; exit 1; }
  awk '{ printf "%s %.3f %s\n", $1, $2 + $3, $4 }' "$record.time" >>"$record"
  rm -f "$record.time" "$record.errors"
}

median() {
  sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# column FILE N: the median of column N of a record file.
column() {
  cut -d' ' -f"$2" "$1" | median
}

ratio() {
  awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'
}

# make_input SECONDS FILE: two tones and pink noise, music-like content that the encoder has to work for.
make_input() {
  ffmpeg -nostdin -v error -f lavfi -i "anoisesrc=color=pink:amplitude=0.2:duration=$1:seed=7" \
    -f lavfi -i "sine=frequency=440:duration=$1" -filter_complex "amix=inputs=2,aformat=channel_layouts=stereo" \
    -ar 44100 -c:a pcm_s16le "$2"
}

ours() { # ours RECORD PREFIX OPTIONS INPUT [more options]
  local record=$1 prefix=$2 way_options=$3 source=$4
  shift 4
  # shellcheck disable=SC2086 # the prefix and options are word lists
  measure "$record" $prefix "$tool" --quiet -y $way_options "$@" "$source" "$work/ours.wma"
}

theirs() { # theirs RECORD PREFIX INPUT
  # shellcheck disable=SC2086
  measure "$1" $2 ffmpeg -nostdin -v error -y -i "$3" -c:a wmav2 -b:a 128k "$work/theirs.wma"
}

for length in $minutes; do
  input="$work/input-$length.wav"
  make_input $((length * 60)) "$input"
  for way in "${!names[@]}"; do
    : >"$work/ours.$way"
    : >"$work/theirs.$way"
  done
  for _ in $(seq "$rounds"); do
    for way in "${!names[@]}"; do
      ours "$work/ours.$way" "${prefixes[$way]}" "${options[$way]}" "$input" "$@"
      theirs "$work/theirs.$way" "${prefixes[$way]}" "$input"
    done
  done
  echo "${length} min of 44.1 kHz stereo at 128 kb/s, medians of $rounds rounds (ratios: scrivane-encode / FFmpeg)"
  printf "%-18s %8s %8s %8s %8s %8s %8s %9s %9s %9s\n" way "wall s" "ff wall" "ratio" "CPU s" "ff CPU" \
    "ratio" "overhead" "peak MiB" "ff MiB"
  one_thread_cpu=$(column "$work/ours.0" 2)
  for way in "${!names[@]}"; do
    wall=$(column "$work/ours.$way" 1)
    cpu=$(column "$work/ours.$way" 2)
    peak=$(column "$work/ours.$way" 3)
    their_wall=$(column "$work/theirs.$way" 1)
    their_cpu=$(column "$work/theirs.$way" 2)
    their_peak=$(column "$work/theirs.$way" 3)
    printf "%-18s %8.2f %8.2f %8s %8.2f %8.2f %8s %9s %9.1f %9.1f\n" "${names[$way]}" "$wall" "$their_wall" \
      "$(ratio "$wall" "$their_wall")" "$cpu" "$their_cpu" "$(ratio "$cpu" "$their_cpu")" \
      "$(ratio "$cpu" "$one_thread_cpu")" "$(awk -v k="$peak" 'BEGIN { print k / 1024 }')" \
      "$(awk -v k="$their_peak" 'BEGIN { print k / 1024 }')"
  done
  # The machine's own share of the overhead: as many one-thread encodes as there are processors, at once
  # and sharing nothing, each costs this much more CPU than one alone (shared caches, memory bandwidth, the
  # host's scheduling); an encode on every processor cannot cost less.
  : >"$work/apart"
  for _ in $(seq "$rounds"); do
    for copy in $(seq "$all"); do
      (measure "$work/apart.$copy" "$tool" --quiet -y --threads 1 "$@" "$input" "$work/apart-$copy.wma") &
    done
    for copy in $(seq "$all"); do
      wait -n || { echo "$0: one of the $all encodes at once failed" >&2; exit 1; }
    done
    cat "$work"/apart.[0-9]* >>"$work/apart"
    rm -f "$work"/apart.[0-9]* "$work"/apart-*.wma
  done
  printf "%-18s %8s %8s %8s %8.2f %8s %8s %9s\n" "$all x 1 thread" "" "" "" "$(column "$work/apart" 2)" "" "" \
    "$(ratio "$(column "$work/apart" 2)" "$one_thread_cpu")"
  echo "(the last row: $all one-thread encodes at once, the CPU of each; its overhead is the machine's own)"
  rm -f "$input"
done

# The work overhead: one run per thread count, all at once, since the count does not depend on the load.
if [ -n "$work_minutes" ]; then
  input="$work/input-work.wav"
  make_input $((work_minutes * 60)) "$input"
  work_threads=(1 2 4 "$all")
  for threads in "${work_threads[@]}"; do
    valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.$threads" "$tool" --quiet -y \
      --threads "$threads" "$@" "$input" "$work/work-$threads.wma" 2>"$work/callgrind.$threads.log" &
  done
  for _ in "${work_threads[@]}"; do
    wait -n || { echo "$0: a run under callgrind failed:" >&2; cat "$work"/callgrind.*.log >&2; exit 1; }
  done
  instructions() {
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$work/callgrind.$1.log"
  }
  echo
  echo "work: $work_minutes min of input, instructions in user space under callgrind"
  printf "%-18s %16s %9s\n" threads instructions overhead
  for threads in "${work_threads[@]}"; do
    printf "%-18s %16s %9s\n" "$threads" "$(instructions "$threads")" \
      "$(ratio "$(instructions "$threads")" "$(instructions 1)")"
  done
  rm -f "$input" "$work"/callgrind.* "$work"/work-*.wma
fi

# Start-up: a one-second input, where what a run costs besides encoding is most of it. Each sample is ten runs
# back to back, which gives the clock's hundredths of a second a millisecond's resolution per run.
input="$work/input-1s.wav"
make_input 1 "$input"
runs=10
startup() { # startup RECORD COMMAND...
  local record=$1
  shift
  # shellcheck disable=SC2016 # expanded by the inner shell
  measure "$record" bash -c 'for _ in $(seq '"$runs"'); do "$@" >/dev/null || exit; done' startup "$@"
}
: >"$work/ours.start.0"
: >"$work/ours.start.3"
: >"$work/theirs.start"
for _ in $(seq "$startup_rounds"); do
  startup "$work/ours.start.0" "$tool" --quiet -y --threads 1 "$@" "$input" "$work/ours.wma"
  startup "$work/ours.start.3" "$tool" --quiet -y "$@" "$input" "$work/ours.wma"
  startup "$work/theirs.start" ffmpeg -nostdin -v error -y -i "$input" -c:a wmav2 -b:a 128k "$work/theirs.wma"
done
echo
echo "start-up: a one-second input, medians of $startup_rounds rounds of $runs runs, per run"
printf "%-18s %8s %8s %8s %8s\n" who "wall ms" "ratio" "CPU ms" "ratio"
their_wall=$(column "$work/theirs.start" 1)
their_cpu=$(column "$work/theirs.start" 2)
per_run_ms() {
  awk -v s="$1" -v n="$runs" 'BEGIN { print s * 1000 / n }'
}
for way in 0 3; do
  wall=$(column "$work/ours.start.$way" 1)
  cpu=$(column "$work/ours.start.$way" 2)
  printf "%-18s %8.1f %8s %8.1f %8s\n" "${names[$way]}" "$(per_run_ms "$wall")" "$(ratio "$wall" "$their_wall")" \
    "$(per_run_ms "$cpu")" "$(ratio "$cpu" "$their_cpu")"
done
printf "%-18s %8.1f %8s %8.1f %8s\n" "ffmpeg wmav2" "$(per_run_ms "$their_wall")" 1.000 "$(per_run_ms "$their_cpu")" 1.000
