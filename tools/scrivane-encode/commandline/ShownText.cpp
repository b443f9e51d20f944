// SPDX-License-Identifier: LGPL-2.1-or-later
// Text as sentences show it.
#include "tools/scrivane-encode/commandline/ShownText.h"

#include <algorithm>
#include <cstdio>

namespace scrivane_encode {

namespace {

const size_t kLongestShown = 64; // characters
// Lower than the limit above so that a cut is worth its note: the shortest text that is cut has 65
// characters and loses 17.
const size_t kShownOfLong = 48;

// The length of the printable UTF-8 sequence at `at`, or 0 for a byte that is not one.
size_t PrintableSequence(const std::string& text, size_t at) {
    // `at` must lie inside the text. The cast matters where char is signed, as bytes from 0x80 up
    // would otherwise compare as negative.
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
        return lead >= 0x20 && lead != 0x7F ? 1 : 0;
    }
    const size_t length = lead >= 0xC2 && lead < 0xE0   ? 2
                          : lead >= 0xE0 && lead < 0xF0 ? 3
                          : lead >= 0xF0 && lead < 0xF5 ? 4
                                                        : 0;
    // A sequence cut off by the end of the text is refused here, which also keeps the reads below
    // in bounds.
    if (length == 0 || at + length > text.size()) {
        return 0;
    }
    for (size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) {
            return 0;
        }
    }
    const unsigned char second = static_cast<unsigned char>(text[at + 1]);
    // Overlong forms, UTF-16 surrogates, code points past U+10FFFF and the C1 controls.
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0) ||
        (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second >= 0x90) ||
        (lead == 0xC2 && second < 0xA0)) {
        return 0;
    }
    return length;
}

} // namespace

std::string Escaped(const std::string& bytes) {
    std::string shown;
    for (size_t at = 0; at < bytes.size();) {
        const size_t length = PrintableSequence(bytes, at);
        if (length == 0) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned char>(bytes[at]));
            shown += escape;
            // Moves on by a single byte, so a valid character right after a bad byte is still
            // recognised.
            ++at;
            continue;
        }
        shown.append(bytes, at, length);
        at += length;
    }
    return shown;
}

std::string ConsoleText(const std::string& lines) {
#ifdef _WIN32
    return lines;
#else
    std::string shown;
    // With "<=", an empty text or the empty piece after a final '\n' gets one harmless pass that
    // adds nothing.
    for (size_t at = 0; at <= lines.size();) {
        const size_t end = std::min(lines.find('\n', at), lines.size());
        shown += Escaped(lines.substr(at, end - at));
        if (end < lines.size()) {
            shown += '\n';
        }
        at = end + 1;
    }
    return shown;
#endif
}

std::string Shown(const std::string& text) {
    size_t characters = 0;
    size_t cut = text.size();
    for (size_t at = 0; at < text.size(); ++characters) {
        // Remembers where the 49th character starts, so the cut falls between sequences and not
        // inside one.
        if (characters == kShownOfLong) {
            cut = at;
        }
        const size_t length = PrintableSequence(text, at);
        at += length == 0 ? 1 : length;
    }
    if (characters <= kLongestShown) {
        return Escaped(text);
    }
    // The count is of characters before escaping, with each unprintable byte as one, though it
    // takes four columns as \xNN.
    return Escaped(text.substr(0, cut)) + "... (" + std::to_string(characters) + " characters)";
}

} // namespace scrivane_encode
