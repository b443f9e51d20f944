#!/usr/bin/env bash
# SPDX-License-Identifier: LGPL-2.1-or-later
# The main job: installs what is missing, builds the Linux tools, and encodes a WAV file into a WMA file with
# scrivane-encode. Without an input it encodes a generated ten-second stereo sample.
#   scripts/encode.sh [INPUT.wav [OUTPUT.wma]] [[--] scrivane-encode options...]
# The options start at the first argument that begins with '-' ("-" alone is standard input).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
inputs=()
while [ $# -gt 0 ] && [ ${#inputs[@]} -lt 2 ] && { [ "$1" = "-" ] || [ "${1#-}" = "$1" ]; }; do
  inputs+=("$1")
  shift
done
[ "${1:-}" = "--" ] && shift

"$root/scripts/install-deps.sh" encode
build="$root/build/linux"
# Errors only: the warnings about test packages that this command does not install are not for its users.
cmake -S "$root" -B "$build" -G Ninja --log-level=ERROR >/dev/null
# Everything that `cmake --install` installs, with Ninja's progress ([step/steps] and the file).
echo "Building the tools in $build"
cmake --build "$build" -j "$(nproc)" --target scrivane_installed

out_dir="$root/out"
mkdir -p "$out_dir"
if [ ${#inputs[@]} -ge 1 ]; then
  input=${inputs[0]}
else
  input="$out_dir/sample.wav"
  # Two tones a fifth apart, one per channel, with a slow fade: easy to recognise by ear.
  ffmpeg -v error -y -f lavfi -i "aevalsrc=0.3*sin(2*PI*440*t)*(1-t/12)|0.3*sin(2*PI*660*t)*(1-t/12):s=44100:d=10" \
    -c:a pcm_s16le "$input"
  echo "Generated the sample $input"
fi
if [ ${#inputs[@]} -ge 2 ]; then
  output=${inputs[1]}
else
  name=$(basename "${input%.*}")
  output="$out_dir/$name.wma"
fi

# The generated sample's file is the script's own, remade on every run; any other output is kept unless the
# options say -y.
overwrite=()
if [ ${#inputs[@]} -eq 0 ]; then
  overwrite=(-y)
fi
"$build/bin/scrivane-encode" "${overwrite[@]}" "$@" "$input" "$output"
echo "The WMA file is $output"
