// SPDX-License-Identifier: LGPL-2.1-or-later
// Linux-only, internal to the platform library: UTF-8 decoding for the ANSI code page, which is UTF-8 here.
// An ill-formed sequence is reported as one unit, which the conversions replace with one U+FFFD: a byte that
// cannot begin a sequence; a lead byte with the continuation bytes that follow it when the sequence stops
// short; and a lead byte with a second byte that is a continuation byte but outside the lead's range
// (overlong forms, surrogates, values above U+10FFFF), as Windows consumes them.
#pragma once

#include <cstddef>

namespace platform {

struct Utf8Sequence {
    char32_t codePoint; // U+FFFD when ill-formed
    size_t length;      // bytes consumed, 1 to 4
    bool valid;
};

inline bool IsUtf8Continuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// Decodes the sequence at text, reading at most available bytes (at least 1). A zero byte is never a
// continuation byte, so zero-terminated text may pass 4 and still stops at its terminator.
inline Utf8Sequence DecodeUtf8(const unsigned char* text, size_t available) {
    const unsigned char lead = text[0];
    if (lead < 0x80) {
        return {lead, 1, true};
    }
    size_t needed;
    unsigned char low = 0x80, high = 0xBF; // the range of the second byte, narrower after some leads
    char32_t codePoint;
    if (lead >= 0xC2 && lead <= 0xDF) {
        needed = 1;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        needed = 2;
        codePoint = lead & 0x0F;
        if (lead == 0xE0) {
            low = 0xA0; // shorter forms are overlong
        } else if (lead == 0xED) {
            high = 0x9F; // D800-DFFF are surrogates, not characters
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        needed = 3;
        codePoint = lead & 0x07;
        if (lead == 0xF0) {
            low = 0x90;
        } else if (lead == 0xF4) {
            high = 0x8F; // nothing above U+10FFFF
        }
    } else {
        return {0xFFFD, 1, false};
    }
    size_t length = 1;
    for (size_t i = 0; i < needed; ++i) {
        if (length >= available) {
            return {0xFFFD, length, false};
        }
        const unsigned char byte = text[length];
        if (!IsUtf8Continuation(byte)) {
            return {0xFFFD, length, false};
        }
        if (i == 0 && (byte < low || byte > high)) {
            return {0xFFFD, 2, false};
        }
        codePoint = (codePoint << 6) | (byte & 0x3F);
        ++length;
    }
    return {codePoint, length, true};
}

} // namespace platform
