# shellcheck shell=bash
# Checks shared by the install tests, sourced by them: failing, and encoding a tone with a tool of a tree.

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# encodes_a_tone TOOL DIR: the tool turns a one-second stereo tone into a WMA v2 file that FFmpeg reads.
encodes_a_tone() {
  local tool=$1 dir=$2
  ffmpeg -v error -y -f lavfi -i "sine=frequency=440:duration=1" -ac 2 -c:a pcm_s16le "$dir/tone.wav"
  "$tool" --quiet "$dir/tone.wav" "$dir/tone.wma" || fail "$tool exits with $? on a plain WAV file"
  local codec
  codec=$(ffprobe -v error -select_streams a:0 -show_entries stream=codec_name -of csv=p=0 "$dir/tone.wma")
  [ "$codec" = wmav2 ] || fail "$tool wrote '$codec' audio, not wmav2"
}
