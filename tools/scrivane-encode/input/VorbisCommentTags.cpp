// SPDX-License-Identifier: LGPL-2.1-or-later
#include "tools/scrivane-encode/input/VorbisCommentTags.h"

#include <cctype>
#include <cstdint>

#include "tools/scrivane-encode/input/TagBytes.h"

namespace scrivane_encode {

namespace {

// The picture type of a front cover, in FLAC's picture block and ID3v2's APIC frame alike.
const uint32_t kFrontCover = 3;

// Vorbis field names match without regard to case, so each character is upper-cased before it is
// compared. The `- 1` leaves out the terminating NUL, and the length test comes first so that the
// loop cannot index past kPicture.
bool IsPictureComment(std::string_view name) {
    static const char kPicture[] = "METADATA_BLOCK_PICTURE";
    if (name.size() != sizeof(kPicture) - 1) {
        return false;
    }
    for (size_t i = 0; i < name.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(name[i])) != kPicture[i]) {
            return false;
        }
    }
    return true;
}

int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    return c == '+' ? 62 : c == '/' ? 63 : -1;
}

} // namespace

// Six bits enter `bits` per character, and a byte leaves whenever eight or more are held. For
// "TWFu", T (19) and W (22) make 12 bits: the upper eight give 0x4D, 'M', and four stay for the
// next byte. Bits already written drift off the top of the unsigned word, which is harmless. Fewer
// than eight bits left at the end are dropped. On false, `bytes` still holds what was decoded
// before the bad character.
bool DecodeBase64(std::string_view text, std::string* bytes) {
    bytes->clear();
    bytes->reserve(text.size() / 4 * 3);
    uint32_t bits = 0;
    int held = 0;
    for (char c : text) {
        if (c == '=') {
            break;
        }
        if (std::isspace(static_cast<unsigned char>(c))) {
            continue;
        }
        const int value = Base64Value(c);
        if (value < 0) {
            return false;
        }
        bits = bits << 6 | uint32_t(value);
        held += 6;
        if (held >= 8) {
            held -= 8;
            bytes->push_back(char(bits >> held & 0xFF));
        }
    }
    return true;
}

void ParseFlacPicture(std::string_view block, FileTags* tags) {
    ByteCursor cursor(block);
    uint32_t type = 0, mimeLength = 0, descriptionLength = 0, imageLength = 0;
    std::string_view image;
    // The first read that fails ends the chain, so a block cut short offers no picture. The 16
    // bytes skipped are the four 32-bit geometry numbers.
    if (cursor.Big32(&type) && cursor.Big32(&mimeLength) && cursor.Skip(mimeLength) &&
        cursor.Big32(&descriptionLength) && cursor.Skip(descriptionLength) && cursor.Skip(16) &&
        cursor.Big32(&imageLength) && cursor.Take(imageLength, &image) && !image.empty()) {
        tags->OfferPicture(type == kFrontCover, image);
    }
}

void ParseVorbisComment(std::string_view block, FileTags* tags) {
    ByteCursor cursor(block);
    uint32_t vendorLength = 0, count = 0;
    if (!cursor.Little32(&vendorLength) || !cursor.Skip(vendorLength) || !cursor.Little32(&count)) {
        return;
    }
    // A count beyond what the block holds ends at the block's end.
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t length = 0;
        std::string_view comment;
        if (!cursor.Little32(&length) || !cursor.Take(length, &comment)) {
            return;
        }
        const size_t equals = comment.find('=');
        // A comment with no '=' or an empty name is passed over, and the loop goes on with the
        // next one.
        if (equals == std::string_view::npos || equals == 0) {
            continue;
        }
        // Only the first '=' separates, so "TITLE=a=b" has the value "a=b".
        const std::string_view name = comment.substr(0, equals), value = comment.substr(equals + 1);
        if (IsPictureComment(name)) {
            // The image view that ParseFlacPicture hands on points into this local string, so it
            // is valid only until the block ends. A picture that does not decode is dropped, never
            // added as a text tag.
            std::string picture;
            if (DecodeBase64(value, &picture)) {
                ParseFlacPicture(picture, tags);
            }
            continue;
        }
        tags->Add(name, value);
    }
}

} // namespace scrivane_encode
