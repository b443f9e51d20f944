// SPDX-License-Identifier: LGPL-2.1-or-later
// Name folding and path splitting for the registry store.
#include "registry/RegistryNames.h"

#include <locale.h>
#include <wctype.h>

#include "platform/linux/sdk/errors.h"
#include "core/utf8.h"

namespace platform::registry {
namespace {

// Gives names the form they are compared in and cuts key paths into components. FoldName decodes
// each UTF-8 sequence, lowercases its code point with the locale from UnicodeLocale and encodes it
// again here. SplitKeyPath leaves case alone, so its components still carry the caller's spelling.
void AppendUtf8(char32_t code, std::string& text) {
    if (code < 0x80) {
        text += static_cast<char>(code);
    } else if (code < 0x800) {
        text += static_cast<char>(0xC0 | (code >> 6));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        text += static_cast<char>(0xE0 | (code >> 12));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (code >> 18));
        text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    }
}

locale_t UnicodeLocale() {
    // The C.UTF-8 locale carries the Unicode case tables whatever locale the process runs in; without it only
    // ASCII letters fold.
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return locale;
}

} // namespace

std::string FoldName(const std::string& name) {
    const locale_t locale = UnicodeLocale();
    std::string folded;
    folded.reserve(name.size());
    size_t at = 0;
    while (at < name.size()) {
        const unsigned char lead = static_cast<unsigned char>(name[at]);
        // Without the locale, bytes above ASCII also take this branch and are copied unchanged.
        if (lead < 0x80 || !locale) { // ASCII folds the same in every locale
            folded += static_cast<char>(lead >= 'A' && lead <= 'Z' ? lead + ('a' - 'A') : lead);
            ++at;
            continue;
        }
        const Utf8Sequence sequence =
            DecodeUtf8(reinterpret_cast<const unsigned char*>(name.data()) + at, name.size() - at);
        if (!sequence.valid) {
            // Malformed bytes are kept as they are, so names that differ only in them stay
            // different.
            folded.append(name, at, sequence.length);
        } else {
            // For example, the bytes C3 84 (U+00C4) become C3 A4 (U+00E4). The lowercase form may
            // take a different number of bytes, so folded need not be as long as name.
            AppendUtf8(static_cast<char32_t>(towlower_l(static_cast<wint_t>(sequence.codePoint), locale)),
                       folded);
        }
        at += sequence.length;
    }
    return folded;
}

LSTATUS SplitKeyPath(const char* path, std::vector<std::string>& components) {
    components.clear();
    // No path means the key itself, the same empty list as for an empty string.
    if (!path) {
        return ERROR_SUCCESS;
    }
    if (*path == '\\') {
        return ERROR_BAD_PATHNAME;
    }
    std::string current;
    // The loop has no end condition because the terminator must pass through the same steps as a
    // backslash; otherwise the last component would be lost.
    for (const char* at = path;; ++at) {
        if (*at != '\\' && *at != '\0') {
            current += *at;
            continue;
        }
        // Counts bytes, not characters. On this error the components before the long one are
        // already in the list, so callers must go by the status.
        if (current.size() > kMaxKeyNameLength) {
            return ERROR_INVALID_PARAMETER;
        }
        if (!current.empty()) {
            components.push_back(std::move(current));
            // A moved-from string has no guaranteed content, so it is emptied before the next
            // component is gathered.
            current.clear();
        }
        if (*at == '\0') {
            return ERROR_SUCCESS;
        }
    }
}

} // namespace platform::registry
