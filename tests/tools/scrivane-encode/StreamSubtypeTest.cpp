// SPDX-License-Identifier: LGPL-2.1-or-later
// Check bytes, as the registry holds them, matched against the head and the end of a stream; and under Wine
// the stream subtypes its registry names for a WAV and an MPEG audio stream, as the File Source finds a
// file's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/CheckBytes.h"
#include "tools/scrivane-encode/input/StreamSubtype.h"

namespace {

check_bytes::ByteReader ReaderOf(const std::string& stream) {
    return [stream](long long offset, size_t count, std::vector<unsigned char>* bytes) {
        const long long at = offset < 0 ? (long long)stream.size() + offset : offset;
        if (at < 0 || at + (long long)count > (long long)stream.size()) {
            return false;
        }
        bytes->assign(stream.begin() + at, stream.begin() + at + (long long)count);
        return true;
    };
}

TEST(CheckBytesTest, MatchesAsTheRegistryMeansThem) {
    const struct {
        const char* checkBytes;
        std::string stream;
        bool matches;
    } cases[] = {
        {"0,4,,52494646,8,4,,57415645", std::string("RIFF\x10\0\0\0WAVEfmt ", 16), true},
        {"0,4,,52494646,8,4,,57415645", std::string("RIFX\x10\0\0\0WAVEfmt ", 16),
         false},                                                                // every group must match
        {"0,4,,52494646,8,4,,57415645", std::string("RIFF\x10\0\0", 7), false}, // too short for the second
        {"0, 2, ffe0, ffe0", "\xff\xfb\x90\x64", true},                         // a mask, and spaces
        {"0,2,ffe0,ffe0", "\xff\x1b\x90\x64", false},
        {"0,1,00,0", "x", true}, // the system's catch-all
        {"0,1,00,0", "", false},
        {"-3,3,,454E44", "audio...END", true}, // from the end
        {"-3,3,,454E44", "audio...ENDS", false},
        // A value shorter than its count, zeros after it: an ID3v2 header's sizes have no top bits.
        {"0,10,ffffff00000080808080,494433000000000000", std::string("ID3\4\0\0\0\0\1\x7f", 10), true},
        {"0,10,ffffff00000080808080,494433000000000000", std::string("ID3\4\0\0\0\0\1\x80", 10), false},
        {"0,4,,zz", "RIFF", false},
        {"0,4", "RIFF", false},
        {"0,0,,00", "RIFF", false},
        {"0,2,,524946", "RIFF", false}, // a value longer than its count
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.checkBytes);
        EXPECT_EQ(check_bytes::Matches(c.checkBytes, ReaderOf(c.stream)), c.matches);
    }
}

#ifdef _WIN32
TEST(StreamSubtypeTest, TheRegistryNamesTheStreamsOfItsParsers) {
    EXPECT_TRUE(IsEqualGUID(
        scrivane_encode::StreamSubtypeByCheckBytes(ReaderOf(std::string("RIFF\x10\0\0\0WAVEfmt ", 16))),
        MEDIASUBTYPE_WAVE));
    EXPECT_TRUE(IsEqualGUID(
        scrivane_encode::StreamSubtypeByCheckBytes(ReaderOf(std::string("\xff\xfb\x90\x64\0\0\0\0", 8))),
        MEDIASUBTYPE_MPEG1Audio));
}
#endif

} // namespace
