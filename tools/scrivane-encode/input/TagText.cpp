// SPDX-License-Identifier: LGPL-2.1-or-later
#include "tools/scrivane-encode/input/TagText.h"

#include <cstdint>

namespace scrivane_encode {

namespace {

// The length of the UTF-8 sequence at `at`, or 0 when it is not a well-formed one (overlong forms and
// surrogates included).
size_t Utf8SequenceLength(std::string_view text, size_t at) {
    // `at` must lie inside `text`, as the loop in IsUtf8 ensures.
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF; // the range of the second byte
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xC2 && lead < 0xE0) {
        length = 2;
    } else if (lead >= 0xE0 && lead < 0xF0) {
        length = 3;
        // After 0xE0, a second byte below 0xA0 would spell a code under 0x800, which fits two
        // bytes.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        // After 0xED, 0xA0 and above would spell the surrogates from 0xD800.
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead < 0xF5) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        // After 0xF4, anything above 0x8F would pass 0x10FFFF, the last code point.
        high = lead == 0xF4 ? 0x8F : 0xBF;
    }
    // Length is still 0 for a stray continuation byte, 0xC0, 0xC1 or 0xF5 and above; the second
    // test catches a sequence cut off by the end.
    if (length == 0 || at + length > text.size()) {
        return 0;
    }
    const unsigned char second = static_cast<unsigned char>(text[at + 1]);
    if (second < low || second > high) {
        return 0;
    }
    for (size_t i = 2; i < length; ++i) {
        if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) {
            return 0;
        }
    }
    return length;
}

void AppendUtf8(uint32_t code, std::string* utf8) {
    if (code < 0x80) {
        utf8->push_back(char(code));
    } else if (code < 0x800) {
        utf8->push_back(char(0xC0 | code >> 6));
        utf8->push_back(char(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        utf8->push_back(char(0xE0 | code >> 12));
        utf8->push_back(char(0x80 | (code >> 6 & 0x3F)));
        utf8->push_back(char(0x80 | (code & 0x3F)));
    } else {
        utf8->push_back(char(0xF0 | code >> 18));
        utf8->push_back(char(0x80 | (code >> 12 & 0x3F)));
        utf8->push_back(char(0x80 | (code >> 6 & 0x3F)));
        utf8->push_back(char(0x80 | (code & 0x3F)));
    }
}

const uint32_t kReplacement = 0xFFFD;

} // namespace

bool IsUtf8(std::string_view text) {
    for (size_t at = 0; at < text.size();) {
        const size_t length = Utf8SequenceLength(text, at);
        if (length == 0) {
            return false;
        }
        at += length;
    }
    return true;
}

std::string Latin1AsUtf8(std::string_view text) {
    std::string utf8;
    utf8.reserve(text.size());
    for (unsigned char c : text) {
        // Each Latin-1 byte is its own code point: 0xE9 becomes 0xC3 0xA9.
        AppendUtf8(c, &utf8);
    }
    return utf8;
}

// One malformed sequence turns the whole text to Latin-1: "caf" and a final 0xE9 fails as UTF-8,
// since 0xE9 calls for two more bytes.
std::string TextAsUtf8(std::string_view text) {
    return IsUtf8(text) ? std::string(text) : Latin1AsUtf8(text);
}

std::string Utf16AsUtf8(std::string_view bytes, bool bigEndian) {
    std::string utf8;
    const auto unit = [&](size_t at) -> uint32_t {
        const uint32_t first = static_cast<unsigned char>(bytes[at]);
        const uint32_t second = static_cast<unsigned char>(bytes[at + 1]);
        return bigEndian ? first << 8 | second : second << 8 | first;
    };
    // An odd last byte is dropped.
    for (size_t at = 0; at + 1 < bytes.size(); at += 2) {
        const uint32_t code = unit(at);
        if (code >= 0xD800 && code < 0xDC00 && at + 3 < bytes.size()) {
            const uint32_t low = unit(at + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                // Each half carries ten bits: 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 =
                // 0x1F600.
                AppendUtf8(0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00), &utf8);
                // Steps over the low half; the loop steps over the high one.
                at += 2;
                continue;
            }
        }
        // A surrogate without its partner becomes U+FFFD, and the unit after it is decoded on its
        // own.
        AppendUtf8(code >= 0xD800 && code < 0xE000 ? kReplacement : code, &utf8);
    }
    return utf8;
}

} // namespace scrivane_encode
