#!/bin/sh
# SPDX-License-Identifier: LGPL-2.1-or-later
# Tagged audio files of every kind the tool reads tags from, made by FFmpeg, each with the same tags and,
# where its tags can hold one, the same front cover (cover.png): MakeTagInputs.sh FFMPEG DIRECTORY [SECONDS]
# (half a second of audio by default).
# Ogg files take their cover as FFmpeg's muxer cannot, in a METADATA_BLOCK_PICTURE comment; FFmpeg writes a
# WMA file's cover as a video stream, which is no tag.
set -eu
ffmpeg=$1
mkdir -p "$2"
cd "$2"

make() { "$ffmpeg" -nostdin -v error -y "$@"; }
tone="-f lavfi -i sine=frequency=440:sample_rate=44100:duration=${3:-0.5}"

# The tags; the tests expect what these become.
tagged() {
    output=$1
    shift
    make "$@" -ac 2 -metadata "title=Night Song" -metadata "artist=The Band" -metadata album=First \
        -metadata album_artist=Various -metadata date=2019-05-01 -metadata genre=Jazz -metadata track=3/12 \
        -metadata disc=1/2 -metadata composer=Someone -metadata "comment=Live, once" \
        -metadata "copyright=(c) Orvell" -metadata "lyrics=La la" "$output"
}

make -f lavfi -i color=red:s=16x16 -frames:v 1 cover.png
cover="-i cover.png -map 0 -map 1 -c:v copy -disposition:v attached_pic"

# A FLAC picture block (type, MIME type, description, width, height, depth, colours, image), in base64.
be32() {
    printf "$(printf '\\%03o\\%03o\\%03o\\%03o' $(($1 >> 24 & 255)) $(($1 >> 16 & 255)) $(($1 >> 8 & 255)) \
        $(($1 & 255)))"
}
picture=$({ be32 3; be32 9; printf image/png; be32 0; be32 16; be32 16; be32 24; be32 0
    be32 "$(wc -c < cover.png)"; cat cover.png; } | base64 | tr -d '\n')

tagged tagged.flac $tone $cover
tagged tagged.mp3 $tone $cover -b:a 128k
tagged tagged.m4a $tone $cover -c:a aac
tagged tagged.aiff $tone $cover -write_id3v2 1
tagged tagged.wma $tone -c:a wmav2
tagged tagged.ogg $tone -c:a libvorbis -metadata "METADATA_BLOCK_PICTURE=$picture"
tagged tagged.opus $tone -b:a 96k -metadata "METADATA_BLOCK_PICTURE=$picture"
tagged tagged.caf $tone
tagged tagged.wav $tone
