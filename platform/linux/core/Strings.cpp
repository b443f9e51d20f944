// SPDX-License-Identifier: LGPL-2.1-or-later
// The ANSI string helpers: character stepping over UTF-8 sequences, bounded copy, lengths and the
// case-insensitive comparison.
//
// lstrcmpiA compares case-folded code points. Windows compares with its linguistic word sort, so strings
// that differ only in case compare equal on both, and letters order the same, but punctuation and digits may
// order differently against letters than on Windows.
#include <locale.h>
#include <wctype.h>

#include <cstring>

#include "platform/linux/sdk/kernel.h"
#include "core/utf8.h"

namespace {

const size_t longestSequence = 4;

char32_t FoldCase(char32_t codePoint) {
    static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (unicode) {
        return static_cast<char32_t>(towlower_l(static_cast<wint_t>(codePoint), unicode));
    }
    return codePoint >= 'A' && codePoint <= 'Z' ? codePoint + ('a' - 'A') : codePoint;
}

} // namespace

extern "C" LPSTR WINAPI CharNextA(LPCSTR text) {
    if (!text || *text == 0) {
        return const_cast<LPSTR>(text);
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    return const_cast<LPSTR>(text + platform::DecodeUtf8(bytes, longestSequence).length);
}

extern "C" LPSTR WINAPI CharPrevA(LPCSTR start, LPCSTR current) {
    if (!start || !current || current <= start) {
        return const_cast<LPSTR>(start);
    }
    LPCSTR candidate = current - 1;
    while (candidate > start && static_cast<size_t>(current - candidate) < longestSequence &&
           platform::IsUtf8Continuation(static_cast<unsigned char>(*candidate))) {
        --candidate;
    }
    const size_t span = static_cast<size_t>(current - candidate);
    const auto* bytes = reinterpret_cast<const unsigned char*>(candidate);
    if (platform::DecodeUtf8(bytes, span).length == span) {
        return const_cast<LPSTR>(candidate);
    }
    return const_cast<LPSTR>(current - 1); // a stray continuation byte is a character of its own
}

extern "C" LPSTR WINAPI lstrcpynA(LPSTR target, LPCSTR source, int targetLength) {
    if (!target || !source) {
        return nullptr;
    }
    if (targetLength <= 0) {
        return target;
    }
    int copied = 0;
    while (copied < targetLength - 1 && source[copied] != 0) {
        target[copied] = source[copied];
        ++copied;
    }
    target[copied] = 0;
    return target;
}

extern "C" int WINAPI lstrlenA(LPCSTR text) {
    return text ? static_cast<int>(std::strlen(text)) : 0;
}

extern "C" int WINAPI lstrlenW(LPCWSTR text) {
    if (!text) {
        return 0;
    }
    int length = 0;
    while (text[length] != 0) {
        ++length;
    }
    return length;
}

extern "C" int WINAPI lstrcmpiA(LPCSTR a, LPCSTR b) {
    // A null string sorts before every other string, as on Windows.
    if (!a || !b) {
        return (a ? 1 : 0) - (b ? 1 : 0);
    }
    const auto* left = reinterpret_cast<const unsigned char*>(a);
    const auto* right = reinterpret_cast<const unsigned char*>(b);
    for (;;) {
        if (*left == 0 || *right == 0) {
            return (*left != 0) - (*right != 0);
        }
        const platform::Utf8Sequence x = platform::DecodeUtf8(left, longestSequence);
        const platform::Utf8Sequence y = platform::DecodeUtf8(right, longestSequence);
        const char32_t foldedX = x.valid ? FoldCase(x.codePoint) : 0x110000 + *left;
        const char32_t foldedY = y.valid ? FoldCase(y.codePoint) : 0x110000 + *right;
        if (foldedX != foldedY) {
            return foldedX < foldedY ? -1 : 1;
        }
        left += x.length;
        right += y.length;
    }
}
