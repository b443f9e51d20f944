// SPDX-License-Identifier: LGPL-2.1-or-later
// libFuzzer target for the text conversions: MultiByteToWideChar and WideCharToMultiByte on the input as
// UTF-8 or as UTF-16 (sizes asked for first, then converted into buffers of exactly that size and one unit
// less; well-formed text comes back unchanged, and any bytes come back unchanged through the ANSI code page
// that file names are in), and GUID text (what CLSIDFromString reads, StringFromGUID2
// writes again equal but for case; any 16 bytes as a GUID go to text and back unchanged).
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "platform/com.h"
#include "platform/win32.h"

namespace {

using fuzz::Require;

// Converts with the size the function asks for, checks the buffer one unit short is refused, and returns
// the result (empty when the conversion fails).
template <class Unit, class Convert> std::vector<Unit> ConvertExactly(Convert convert) {
    const int size = convert(nullptr, 0);
    if (size <= 0) {
        return {};
    }
    std::vector<Unit> exact(static_cast<size_t>(size));
    Require(convert(exact.data(), size) == size, "a conversion fills the size it asked for");
    if (size > 1) {
        std::vector<Unit> short_(static_cast<size_t>(size - 1));
        SetLastError(0);
        Require(convert(short_.data(), size - 1) == 0 && GetLastError() == ERROR_INSUFFICIENT_BUFFER,
                "a buffer one unit short is refused");
    }
    return exact;
}

void Utf8RoundTrip(const std::string& bytes) {
    const auto wide = ConvertExactly<WCHAR>([&](LPWSTR target, int length) {
        return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(),
                                   static_cast<int>(bytes.size()), target, length);
    });
    const auto lenient = ConvertExactly<WCHAR>([&](LPWSTR target, int length) {
        return MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), target, length);
    });
    Require(!lenient.empty(), "ill-formed UTF-8 still converts, with replacement characters");
    if (wide.empty()) {
        return; // ill-formed
    }
    Require(wide == lenient, "well-formed UTF-8 converts the same with and without the strict flag");
    const auto back = ConvertExactly<char>([&](LPSTR target, int length) {
        return WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), static_cast<int>(wide.size()),
                                   target, length, nullptr, nullptr);
    });
    Require(std::string(back.begin(), back.end()) == bytes, "well-formed UTF-8 comes back unchanged");
}

void Utf16RoundTrip(const std::vector<WCHAR>& units) {
    const auto strict = ConvertExactly<char>([&](LPSTR target, int length) {
        return WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, units.data(),
                                   static_cast<int>(units.size()), target, length, nullptr, nullptr);
    });
    BOOL usedDefault = FALSE;
    const auto ansi = ConvertExactly<char>([&](LPSTR target, int length) {
        return WideCharToMultiByte(CP_ACP, 0, units.data(), static_cast<int>(units.size()), target, length,
                                   "?", &usedDefault);
    });
    Require(!ansi.empty(),
            "the ANSI code page takes any UTF-16, unpaired surrogates as the default character");
    // The ANSI code page gives a lone U+DC80-U+DCFF the file-name byte it carries; only the other ill-formed
    // units take the default character.
    std::vector<WCHAR> bytesAsLetters = units;
    for (size_t i = 0; i < bytesAsLetters.size(); ++i) {
        const bool afterHighSurrogate = i > 0 && units[i - 1] >= 0xD800 && units[i - 1] <= 0xDBFF;
        if (units[i] >= 0xDC80 && units[i] <= 0xDCFF && !afterHighSurrogate) {
            bytesAsLetters[i] = 'b';
        }
    }
    const bool otherIllFormed =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, bytesAsLetters.data(),
                            static_cast<int>(bytesAsLetters.size()), nullptr, 0, nullptr, nullptr) == 0;
    Require(otherIllFormed == (usedDefault == TRUE),
            "the default character is used exactly for ill-formed UTF-16 other than carried bytes");
    if (strict.empty()) {
        return;
    }
    const auto back = ConvertExactly<WCHAR>([&](LPWSTR target, int length) {
        return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, strict.data(),
                                   static_cast<int>(strict.size()), target, length);
    });
    Require(back == units, "well-formed UTF-16 comes back unchanged");
}

void AnsiBytesRoundTrip(const std::string& bytes) {
    const auto wide = ConvertExactly<WCHAR>([&](LPWSTR target, int length) {
        return MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), target, length);
    });
    Require(!wide.empty(), "the ANSI code page takes any bytes");
    BOOL usedDefault = FALSE;
    const auto back = ConvertExactly<char>([&](LPSTR target, int length) {
        return WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), target, length, "?",
                                   &usedDefault);
    });
    Require(!usedDefault && std::string(back.begin(), back.end()) == bytes,
            "any bytes come back unchanged through the ANSI code page");
}

WCHAR Upper(WCHAR c) {
    return c >= 'a' && c <= 'z' ? static_cast<WCHAR>(c - 'a' + 'A') : c;
}

void GuidText(const std::vector<WCHAR>& units, const GUID& raw) {
    // The functions read up to the terminator.
    const std::vector<WCHAR> text(units.begin(), std::find(units.begin(), units.end(), 0));
    std::vector<WCHAR> terminated = text;
    terminated.push_back(0);
    GUID read;
    if (CLSIDFromString(terminated.data(), &read) == S_OK) {
        WCHAR written[39];
        Require(StringFromGUID2(read, written, 39) == 39, "a GUID's text is 38 characters and a terminator");
        bool same = text.size() == 38;
        for (size_t i = 0; same && i < 38; ++i) {
            same = Upper(text[i]) == written[i];
        }
        Require(same, "GUID text read and written again is the same but for case");
        GUID asIid;
        Require(IIDFromString(terminated.data(), &asIid) == S_OK && IsEqualGUID(asIid, read),
                "IIDFromString reads what CLSIDFromString reads");
    }
    WCHAR written[39];
    Require(StringFromGUID2(raw, written, 39) == 39, "every GUID has a text");
    GUID back;
    Require(CLSIDFromString(written, &back) == S_OK && IsEqualGUID(back, raw), "a GUID's text reads back");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    GUID raw;
    const std::vector<uint8_t> guidBytes = input.ConsumeBytes<uint8_t>(sizeof raw);
    std::memset(&raw, 0, sizeof raw);
    if (!guidBytes.empty()) {
        std::memcpy(&raw, guidBytes.data(), guidBytes.size());
    }
    const std::string rest = input.ConsumeRemainingBytesAsString();
    std::vector<WCHAR> units(rest.size() / 2);
    if (!units.empty()) {
        std::memcpy(units.data(), rest.data(), units.size() * sizeof(WCHAR));
    }
    std::vector<WCHAR> widened(rest.begin(), rest.end());
    for (WCHAR& c : widened) {
        c &= 0xFF;
    }
    if (!rest.empty()) {
        Utf8RoundTrip(rest);
        AnsiBytesRoundTrip(rest);
    }
    if (!units.empty()) {
        Utf16RoundTrip(units);
    }
    GuidText(widened, raw);
    return 0;
}
