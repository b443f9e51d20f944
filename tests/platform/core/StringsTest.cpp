// SPDX-License-Identifier: LGPL-2.1-or-later
// The code page conversions and the ANSI string helpers: the buffer-size rules, ill-formed input and the
// character stepping that the path algorithms lean on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win32.h"

namespace {

typedef std::basic_string<WCHAR> WideString;

struct DecodeCase {
    const char* bytes;
    std::vector<unsigned> units; // expected UTF-16 code units
    bool wellFormed;
};

class Utf8DecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Utf8DecodeTest, ConvertsOrReplacesEachIllFormedUnitOnce) {
    const DecodeCase& c = GetParam();
    const int length = static_cast<int>(std::string(c.bytes).size());
    WCHAR out[16];
    SetLastError(0);
    const int count = MultiByteToWideChar(CP_UTF8, 0, c.bytes, length, out, 16);
    ASSERT_EQ(count, static_cast<int>(c.units.size()));
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(static_cast<unsigned>(out[i]), c.units[static_cast<size_t>(i)]) << "unit " << i;
    }
    SetLastError(0);
    const int strict = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, c.bytes, length, out, 16);
    if (c.wellFormed) {
        EXPECT_EQ(strict, count);
    } else {
        EXPECT_EQ(strict, 0);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8DecodeTest,
    ::testing::Values(DecodeCase{"\xC3\xA9", {0x00E9}, true}, DecodeCase{"\xE2\x82\xAC", {0x20AC}, true},
                      DecodeCase{"\xF0\x9F\x98\x80", {0xD83D, 0xDE00}, true},    // a surrogate pair
                      DecodeCase{"\xC0\x80\x41", {0xFFFD, 0xFFFD, 0x41}, false}, // overlong lead
                      DecodeCase{"\xE0\x80\x80\x41", {0xFFFD, 0xFFFD, 0x41}, false},
                      DecodeCase{"\xED\xA0\x80\x41", {0xFFFD, 0xFFFD, 0x41}, false},   // encoded surrogate
                      DecodeCase{"\xF4\x90\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD}, false}, // above U+10FFFF
                      DecodeCase{"\xE2\x82\x41", {0xFFFD, 0x41}, false},               // cut short
                      DecodeCase{"\xF0\x9F\x98", {0xFFFD}, false},                     // cut by the end
                      DecodeCase{"\x80\x41", {0xFFFD, 0x41}, false},                   // stray continuation
                      DecodeCase{"\xFF\x41", {0xFFFD, 0x41}, false}));

TEST(MultiByteToWideChar, FollowsTheBufferSizeRules) {
    // -1: zero-terminated, the terminator counted.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, nullptr, 0), 4);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", 3, nullptr, 0), 3);
    WCHAR out[4];
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, out, 4), 4);
    EXPECT_EQ(WideString(out), WideString(WIDE("abc")));

    struct Refusal {
        UINT codePage;
        const char* source;
        int sourceLength;
        int targetLength;
        DWORD error;
    };
    const Refusal refusals[] = {
        {CP_UTF8, "abc", -1, 3, ERROR_INSUFFICIENT_BUFFER}, {CP_UTF8, "abc", 0, 4, ERROR_INVALID_PARAMETER},
        {CP_UTF8, nullptr, -1, 4, ERROR_INVALID_PARAMETER}, {CP_UTF8, "abc", -1, -1, ERROR_INVALID_PARAMETER},
        {12345, "abc", -1, 4, ERROR_INVALID_PARAMETER},
    };
    for (const Refusal& r : refusals) {
        SetLastError(0);
        EXPECT_EQ(MultiByteToWideChar(r.codePage, 0, r.source, r.sourceLength, out, r.targetLength), 0);
        EXPECT_EQ(GetLastError(), r.error) << r.codePage << " " << r.sourceLength << " " << r.targetLength;
    }
}

TEST(MultiByteToWideChar, ReportsAShortBufferBeforeIllFormedInput) {
    WCHAR out[2];
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "\xE2\x82\x41xxxx", -1, out, 2), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

TEST(WideCharToMultiByte, EncodesPairsAndReplacesLoneSurrogates) {
    struct EncodeCase {
        std::vector<WCHAR> units;
        std::string bytes;
        bool wellFormed;
    };
    const EncodeCase cases[] = {
        {{0x41, 0xE9, 0x20AC}, "A\xC3\xA9\xE2\x82\xAC", true},
        {{0xD83D, 0xDE00}, "\xF0\x9F\x98\x80", true},
        {{0x41, 0xD800, 0x42},
         "A\xEF\xBF\xBD"
         "B",
         false},
        {{0xDC00, 0x42},
         "\xEF\xBF\xBD"
         "B",
         false},
        {{0xDE00, 0xD83D}, "\xEF\xBF\xBD\xEF\xBF\xBD", false}, // a pair in the wrong order is two lone halves
    };
    for (const EncodeCase& c : cases) {
        const int length = static_cast<int>(c.units.size());
        char out[32];
        const int count = WideCharToMultiByte(CP_UTF8, 0, c.units.data(), length, out, 32, nullptr, nullptr);
        EXPECT_EQ(std::string(out, static_cast<size_t>(count > 0 ? count : 0)), c.bytes);
        SetLastError(0);
        const int strict = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, c.units.data(), length, out, 32,
                                               nullptr, nullptr);
        EXPECT_EQ(strict, c.wellFormed ? count : 0);
        if (!c.wellFormed) {
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
        }
    }
}

TEST(WideCharToMultiByte, FollowsTheBufferSizeRules) {
    const WCHAR smile[] = {0xD83D, 0xDE00, 0};
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, smile, -1, nullptr, 0, nullptr, nullptr), 5);
    char out[5];
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, smile, -1, out, 5, nullptr, nullptr), 5);
    EXPECT_EQ(out[4], 0);
    SetLastError(0);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, smile, -1, out, 3, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    SetLastError(0);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, smile, 0, out, 5, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(LstrcpynA, CopiesAtMostOneLessThanTheBufferAndTerminates) {
    char buffer[8];
    std::fill(buffer, buffer + 8, 'x');
    EXPECT_EQ(lstrcpynA(buffer, "abcdef", 4), buffer);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(buffer[4], 'x');
    EXPECT_STREQ(lstrcpynA(buffer, "ab", 8), "ab");
    buffer[0] = 'x';
    EXPECT_EQ(lstrcpynA(buffer, "abc", 0), buffer); // nothing written, not even a terminator
    EXPECT_EQ(buffer[0], 'x');
}

TEST(LstrlenAndLstrcmpi, MatchWindows) {
    EXPECT_EQ(lstrlenA(nullptr), 0);
    EXPECT_EQ(lstrlenW(nullptr), 0);
    EXPECT_EQ(lstrlenA("abc"), 3);
    EXPECT_EQ(lstrlenW(WIDE("abcd")), 4);

    struct Comparison {
        const char* a;
        const char* b;
        int sign;
    };
    const Comparison comparisons[] = {
        {"abc", "ABC", 0}, {"a", "B", -1},        {"b", "A", 1},
        {"ab", "a", 1},    {"", "a", -1},         {nullptr, "a", -1},
        {"a", nullptr, 1}, {nullptr, nullptr, 0}, {"InprocServer32", "INPROCSERVER32", 0},
    };
    for (const Comparison& c : comparisons) {
        const int result = lstrcmpiA(c.a, c.b);
        EXPECT_EQ((result > 0) - (result < 0), c.sign)
            << (c.a ? c.a : "(null)") << " vs " << (c.b ? c.b : "(null)");
    }
}

#ifndef _WIN32
// The ANSI code page is UTF-8 on Linux (Windows' is a single-byte page under Wine).
TEST(AnsiCodePage, IsUtf8) {
    WCHAR out[4];
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "\xE2\x82\xAC", -1, out, 4), 2);
    EXPECT_EQ(out[0], 0x20AC);
    char bytes[8];
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, out, -1, bytes, 8, nullptr, nullptr), 4);
    EXPECT_STREQ(bytes, "\xE2\x82\xAC");
    EXPECT_EQ(lstrcmpiA("\xC3\x89t\xC3\xA9", "\xC3\xA9T\xC3\x89"), 0); // "Été" and "éTÉ"
}

// File names are any bytes: the ANSI code page carries each byte of an ill-formed sequence as U+DC80-U+DCFF
// and gives it back, where CP_UTF8 replaces it.
TEST(AnsiCodePage, CarriesAnyFileNameThroughUtf16AndBack) {
    const struct {
        const char* bytes;
        std::vector<unsigned> units;
    } cases[] = {
        {"caf\xE9", {0x63, 0x61, 0x66, 0xDCE9}},
        {"\xFF\x80" "a", {0xDCFF, 0xDC80, 0x61}},
        {"\xE2\x82", {0xDCE2, 0xDC82}},                      // a sequence cut short
        {"\xED\xB2\x80", {0xDCED, 0xDCB2, 0xDC80}},           // the UTF-8 form of an escape is itself escaped
        {"\xC0\xAF", {0xDCC0, 0xDCAF}},                      // overlong
        {"\xC3\xA9\xF0\x9F\x98\x80", {0xE9, 0xD83D, 0xDE00}}, // well-formed text is unchanged
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        WCHAR wide[16];
        const int units = MultiByteToWideChar(CP_ACP, 0, c.bytes, -1, wide, 16);
        ASSERT_EQ(units, static_cast<int>(c.units.size()) + 1);
        for (size_t i = 0; i < c.units.size(); ++i) {
            EXPECT_EQ(static_cast<unsigned>(wide[i]), c.units[i]) << "unit " << i;
        }
        char back[32];
        BOOL usedDefault = TRUE;
        ASSERT_GT(WideCharToMultiByte(CP_ACP, 0, wide, -1, back, sizeof back, nullptr, &usedDefault), 0);
        EXPECT_STREQ(back, c.bytes);
        EXPECT_FALSE(usedDefault);
    }
    // Strictness asked for still refuses such bytes, and CP_UTF8 keeps replacing them.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, "caf\xE9", -1, nullptr, 0), 0);
    const WCHAR escaped[] = {0x61, 0xDCE9, 0};
    char utf8[8];
    ASSERT_EQ(WideCharToMultiByte(CP_UTF8, 0, escaped, -1, utf8, sizeof utf8, nullptr, nullptr), 5);
    EXPECT_STREQ(utf8, "a\xEF\xBF\xBD");
    // A lone surrogate that carries no byte is still replaced.
    const WCHAR lone[] = {0xDC41, 0};
    BOOL usedDefault = FALSE;
    ASSERT_GT(WideCharToMultiByte(CP_ACP, 0, lone, -1, utf8, sizeof utf8, nullptr, &usedDefault), 0);
    EXPECT_TRUE(usedDefault);
}

TEST(AnsiCodePage, RefusesWhatWindowsRefusesForUtf8) {
    // Windows documents these refusals for CP_UTF8; Wine is laxer, so they are checked here only.
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0x1 /* MB_PRECOMPOSED */, "a", -1, nullptr, 0), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
    BOOL used = FALSE;
    SetLastError(0);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, WIDE("a"), -1, nullptr, 0, nullptr, &used), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(CharNextA, StepsOverWholeSequencesAndStopsAtTheTerminator) {
    const char text[] = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z\x80q";
    const std::vector<int> steps = {1, 2, 3, 4, 1, 1, 1}; // a stray continuation byte is one character
    const char* at = text;
    for (int step : steps) {
        const char* next = CharNextA(at);
        EXPECT_EQ(next - at, step);
        at = next;
    }
    EXPECT_EQ(*at, 0);
    EXPECT_EQ(CharNextA(at), at);
    const char cut[] = "\xE2\x82"; // a sequence cut short by the terminator
    EXPECT_EQ(CharNextA(cut), cut + 2);
}

TEST(CharPrevA, StepsBackOverWholeSequences) {
    const char text[] = "a\xC3\xA9\xE2\x82\xAC";
    const char* end = text + 6;
    EXPECT_EQ(CharPrevA(text, end), text + 3);
    EXPECT_EQ(CharPrevA(text, text + 3), text + 1);
    EXPECT_EQ(CharPrevA(text, text + 1), text);
    EXPECT_EQ(CharPrevA(text, text), text);
    const char stray[] = "ab\x80";
    EXPECT_EQ(CharPrevA(stray, stray + 3), stray + 2);
}
#endif

} // namespace
