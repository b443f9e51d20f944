# SPDX-License-Identifier: LGPL-2.1-or-later
# shellcheck shell=bash
# Checks shared by the shell tests, sourced by them: failing with a message, making a WAV file, and reading
# back what a tool wrote.

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# make_tone WAV: a one-second stereo 16-bit tone.
make_tone() {
  ffmpeg -v error -y -f lavfi -i "sine=frequency=440:duration=1" -ac 2 -c:a pcm_s16le "$1"
}

# expect_wma FILE: FFmpeg reads FILE as WMA v2 audio.
expect_wma() {
  local codec
  codec=$(ffprobe -v error -select_streams a:0 -show_entries stream=codec_name -of csv=p=0 "$1") ||
    fail "FFmpeg cannot read $1"
  [ "$codec" = wmav2 ] || fail "$1 holds '$codec' audio, not wmav2"
}

# encodes_a_tone TOOL DIR: the scrivane-encode TOOL turns a tone into a WMA v2 file.
encodes_a_tone() {
  local tool=$1 dir=$2
  make_tone "$dir/tone.wav"
  "$tool" --quiet "$dir/tone.wav" "$dir/tone.wma" || fail "$tool exits with $? on a plain WAV file"
  expect_wma "$dir/tone.wma"
}
