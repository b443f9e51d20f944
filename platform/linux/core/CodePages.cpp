// SPDX-License-Identifier: LGPL-2.1-or-later
// MultiByteToWideChar and WideCharToMultiByte. The ANSI and OEM code pages are UTF-8 on this platform, so
// both functions convert between UTF-8 and UTF-16 with the rules Windows applies to CP_UTF8: a length of -1
// means zero-terminated and counts the terminator, a target length of 0 asks for the size, an output that
// does not fit fails with ERROR_INSUFFICIENT_BUFFER, and ill-formed input becomes U+FFFD unless the caller
// asks for ERROR_NO_UNICODE_TRANSLATION instead. Other code pages are refused with ERROR_INVALID_PARAMETER.
//
// The ANSI code page is also what file names are in, and a Linux file name is any bytes: there each byte of
// an ill-formed sequence becomes the lone surrogate U+DC80-U+DCFF that carries it, and such a surrogate
// becomes its byte again, so that every name survives the way through UTF-16 and back byte for byte. These
// surrogates never pair (a pair's second half follows U+D800-U+DBFF) and UTF-8 has no form for them, so no
// well-formed text converts to them. CP_UTF8 keeps the Windows rules: U+FFFD both ways.
#include <algorithm>
#include <cstring>

#include "platform/linux/sdk/kernel.h"
#include "core/utf8.h"

namespace {

// Flags that Windows accepts for its single- and double-byte ANSI code pages; they change nothing for UTF-8.
const DWORD MB_PRECOMPOSED_FLAG = 0x00000001;
const DWORD MB_USEGLYPHCHARS_FLAG = 0x00000004;
const DWORD WC_DISCARDNS_FLAG = 0x00000010;
const DWORD WC_SEPCHARS_FLAG = 0x00000020;
const DWORD WC_DEFAULTCHAR_FLAG = 0x00000040;
const DWORD WC_COMPOSITECHECK_FLAG = 0x00000200;
const DWORD WC_NO_BEST_FIT_CHARS_FLAG = 0x00000400;
const UINT CP_THREAD_ACP_PAGE = 3;

bool IsAnsiCodePage(UINT codePage) {
    return codePage == CP_ACP || codePage == CP_OEMCP || codePage == CP_THREAD_ACP_PAGE;
}

// The lone surrogates that carry the bytes 0x80-0xFF of ill-formed sequences in the ANSI code page.
const char16_t kEscapedByteBase = 0xDC00;

bool IsEscapedByte(char16_t unit) {
    return unit >= kEscapedByteBase + 0x80 && unit <= kEscapedByteBase + 0xFF;
}

// Appends units to the target while it has room; counts them either way. False once they do not fit.
class Output16 {
public:
    Output16(LPWSTR target, int capacity) : target_(target), capacity_(capacity) {}
    bool Put(char32_t codePoint) {
        if (codePoint >= 0x10000) {
            const char32_t offset = codePoint - 0x10000;
            return PutUnit(static_cast<WCHAR>(0xD800 + (offset >> 10))) &&
                   PutUnit(static_cast<WCHAR>(0xDC00 + (offset & 0x3FF)));
        }
        return PutUnit(static_cast<WCHAR>(codePoint));
    }
    int Count() const { return count_; }

private:
    bool PutUnit(WCHAR unit) {
        if (capacity_ != 0) {
            if (count_ >= capacity_) {
                return false;
            }
            target_[count_] = unit;
        }
        ++count_;
        return true;
    }
    LPWSTR target_;
    int capacity_; // 0: count only
    int count_ = 0;
};

class Output8 {
public:
    Output8(LPSTR target, int capacity) : target_(target), capacity_(capacity) {}
    bool Put(const char* bytes, int length) {
        if (capacity_ != 0) {
            if (count_ + length > capacity_) {
                return false;
            }
            std::memcpy(target_ + count_, bytes, static_cast<size_t>(length));
        }
        count_ += length;
        return true;
    }
    int Count() const { return count_; }

private:
    LPSTR target_;
    int capacity_; // 0: count only
    int count_ = 0;
};

int EncodeUtf8(char32_t codePoint, char* bytes) {
    if (codePoint < 0x80) {
        bytes[0] = static_cast<char>(codePoint);
        return 1;
    }
    if (codePoint < 0x800) {
        bytes[0] = static_cast<char>(0xC0 | (codePoint >> 6));
        bytes[1] = static_cast<char>(0x80 | (codePoint & 0x3F));
        return 2;
    }
    if (codePoint < 0x10000) {
        bytes[0] = static_cast<char>(0xE0 | (codePoint >> 12));
        bytes[1] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        bytes[2] = static_cast<char>(0x80 | (codePoint & 0x3F));
        return 3;
    }
    bytes[0] = static_cast<char>(0xF0 | (codePoint >> 18));
    bytes[1] = static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    bytes[2] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    bytes[3] = static_cast<char>(0x80 | (codePoint & 0x3F));
    return 4;
}

int Fail(DWORD error) {
    SetLastError(error);
    return 0;
}

} // namespace

extern "C" int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR source, int sourceLength,
                                          LPWSTR target, int targetLength) {
    if (!source || sourceLength == 0 || targetLength < 0 || (targetLength != 0 && !target) ||
        (target && static_cast<const void*>(source) == static_cast<const void*>(target))) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    DWORD allowed;
    if (codePage == CP_UTF8) {
        allowed = MB_ERR_INVALID_CHARS;
    } else if (IsAnsiCodePage(codePage)) {
        allowed = MB_ERR_INVALID_CHARS | MB_PRECOMPOSED_FLAG | MB_USEGLYPHCHARS_FLAG;
    } else {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    if (flags & ~allowed) {
        return Fail(ERROR_INVALID_FLAGS);
    }
    const size_t length = sourceLength < 0 ? std::strlen(source) + 1 : static_cast<size_t>(sourceLength);
    const auto* bytes = reinterpret_cast<const unsigned char*>(source);
    const bool escapeBytes = IsAnsiCodePage(codePage);
    // An output that does not fit is reported before ill-formed input, as Windows reports them.
    Output16 output(target, targetLength);
    bool illFormed = false;
    for (size_t at = 0; at < length;) {
        const platform::Utf8Sequence sequence = platform::DecodeUtf8(bytes + at, length - at);
        illFormed = illFormed || !sequence.valid;
        if (!sequence.valid && escapeBytes) {
            for (size_t i = 0; i < sequence.length; ++i) {
                if (!output.Put(kEscapedByteBase + bytes[at + i])) {
                    return Fail(ERROR_INSUFFICIENT_BUFFER);
                }
            }
        } else if (!output.Put(sequence.codePoint)) {
            return Fail(ERROR_INSUFFICIENT_BUFFER);
        }
        at += sequence.length;
    }
    if (illFormed && (flags & MB_ERR_INVALID_CHARS)) {
        return Fail(ERROR_NO_UNICODE_TRANSLATION);
    }
    return output.Count();
}

extern "C" int WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR source, int sourceLength,
                                          LPSTR target, int targetLength, LPCSTR defaultChar,
                                          LPBOOL usedDefaultChar) {
    if (!source || sourceLength == 0 || targetLength < 0 || (targetLength != 0 && !target) ||
        (target && static_cast<const void*>(source) == static_cast<const void*>(target))) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    if (codePage == CP_UTF8) {
        if (flags & ~static_cast<DWORD>(WC_ERR_INVALID_CHARS)) {
            return Fail(ERROR_INVALID_FLAGS);
        }
        if (defaultChar || usedDefaultChar) {
            return Fail(ERROR_INVALID_PARAMETER);
        }
    } else if (IsAnsiCodePage(codePage)) {
        const DWORD allowed = WC_ERR_INVALID_CHARS | WC_DISCARDNS_FLAG | WC_SEPCHARS_FLAG |
                              WC_DEFAULTCHAR_FLAG | WC_COMPOSITECHECK_FLAG | WC_NO_BEST_FIT_CHARS_FLAG;
        if (flags & ~allowed) {
            return Fail(ERROR_INVALID_FLAGS);
        }
    } else {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    size_t length = static_cast<size_t>(sourceLength);
    if (sourceLength < 0) {
        length = 0;
        while (source[length] != 0) {
            ++length;
        }
        ++length;
    }
    // An unpaired surrogate has no UTF-8 form: it becomes U+FFFD, or the caller's default character on the
    // ANSI code page, where usedDefaultChar reports it as Windows reports unmappable characters.
    char replacement[4];
    int replacementLength = EncodeUtf8(0xFFFD, replacement);
    if (defaultChar && *defaultChar) {
        replacementLength = static_cast<int>(std::min<size_t>(std::strlen(defaultChar), sizeof replacement));
        std::memcpy(replacement, defaultChar, static_cast<size_t>(replacementLength));
    }
    const bool escapedBytes = IsAnsiCodePage(codePage);
    bool usedDefault = false;
    Output8 output(target, targetLength);
    for (size_t at = 0; at < length;) {
        const char16_t unit = source[at++];
        char bytes[4];
        int byteCount;
        if (unit >= 0xD800 && unit <= 0xDBFF && at < length && source[at] >= 0xDC00 && source[at] <= 0xDFFF) {
            const char32_t codePoint =
                0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (source[at++] - 0xDC00);
            byteCount = EncodeUtf8(codePoint, bytes);
        } else if (escapedBytes && IsEscapedByte(unit)) {
            bytes[0] = static_cast<char>(unit - kEscapedByteBase);
            byteCount = 1;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            usedDefault = true;
            byteCount = replacementLength;
            std::memcpy(bytes, replacement, static_cast<size_t>(replacementLength));
        } else {
            byteCount = EncodeUtf8(unit, bytes);
        }
        if (!output.Put(bytes, byteCount)) {
            return Fail(ERROR_INSUFFICIENT_BUFFER);
        }
    }
    if (usedDefault && (flags & WC_ERR_INVALID_CHARS)) {
        return Fail(ERROR_NO_UNICODE_TRANSLATION);
    }
    if (usedDefaultChar) {
        *usedDefaultChar = usedDefault ? TRUE : FALSE;
    }
    return output.Count();
}
