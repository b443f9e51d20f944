// SPDX-License-Identifier: LGPL-2.1-or-later
// The layout is xiph.org's FLAC format: each metadata block has a one-byte header (the last block's flag in
// its top bit, the type below) and a 24-bit big-endian length.
#include "tools/scrivane-encode/input/FlacTags.h"

#include <string>

#include "tools/scrivane-encode/input/TagBytes.h"
#include "tools/scrivane-encode/input/VorbisCommentTags.h"

namespace scrivane_encode {

namespace {

const uint8_t kLastBlock = 0x80;
const uint8_t kVorbisCommentBlock = 4;
const uint8_t kPictureBlock = 6;

} // namespace

void ReadFlacTags(TagSource& source, uint64_t start, FileTags* tags) {
    std::string bytes;
    if (!source.Read(start, 4, &bytes) || bytes != "fLaC") {
        return;
    }
    for (uint64_t at = start + 4;;) {
        std::string header;
        if (!source.Read(at, 4, &header)) {
            return;
        }
        ByteCursor cursor(header);
        uint8_t kind = 0;
        uint32_t length = 0;
        cursor.Byte(&kind);
        cursor.Big24(&length);
        at += 4;
        const uint8_t type = kind & 0x7F;
        if (type == kVorbisCommentBlock || type == kPictureBlock) {
            std::string block;
            if (!source.Read(at, length, &block)) {
                return;
            }
            if (type == kVorbisCommentBlock) {
                ParseVorbisComment(block, tags);
            } else {
                ParseFlacPicture(block, tags);
            }
        }
        at += length;
        if (kind & kLastBlock) {
            return;
        }
    }
}

} // namespace scrivane_encode
