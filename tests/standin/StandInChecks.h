// SPDX-License-Identifier: LGPL-2.1-or-later
// What the Wine tests of the stand-in check in a file they made, read back as ASF: the stream's format and
// length, and the title and cover that a tagged case gives.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win32.h"
#include "tests/standin/StandInCases.h"
#include "tests/wmruntime/AsfInspector.h"

namespace standin {

inline std::string ExecutableDirectory() {
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    const std::string text = path;
    return text.substr(0, text.find_last_of("\\/") + 1);
}

inline uint16_t Word(const std::vector<uint8_t>& bytes, size_t at) {
    return uint16_t(bytes[at] | bytes[at + 1] << 8);
}

inline uint32_t Dword(const std::vector<uint8_t>& bytes, size_t at) {
    return uint32_t(Word(bytes, at)) | uint32_t(Word(bytes, at + 2)) << 16;
}

// One WMA 2 stream of the rate and channels, with data packets, as long as the input to the millisecond.
inline void ExpectStream(const AsfFacts& facts, DWORD rate, WORD channels, double seconds) {
    EXPECT_EQ(facts.streamCount, 1);
    ASSERT_GE(facts.formatBlock.size(), 18u);
    EXPECT_EQ(Word(facts.formatBlock, 0), 0x0161) << "Windows Media Audio 2";
    EXPECT_EQ(Word(facts.formatBlock, 2), channels);
    EXPECT_EQ(Dword(facts.formatBlock, 4), rate);
    EXPECT_GT(facts.dataPackets, 0u);
    EXPECT_EQ(facts.dataPackets, facts.packetCount);
    // The header's play duration counts the preroll too.
    EXPECT_NEAR(double(facts.playDuration) / 1e7 - double(facts.preroll) / 1e3, seconds, 0.001) << "the length";
}

// The title "Ballad" and CoverPng's bytes in WM/Picture; or no picture at all.
inline void ExpectTitleAndCover(AsfFacts& facts, bool tagged) {
    if (!tagged) {
        EXPECT_EQ(facts.descriptors.count(u"WM/Picture"), 0u);
        return;
    }
    EXPECT_EQ(facts.contentDescription[u"Title"], u"Ballad");
    const std::vector<uint8_t>& picture = facts.descriptors[u"WM/Picture"].value;
    EXPECT_NE(std::string(picture.begin(), picture.end()).find(CoverPng()), std::string::npos)
        << "the cover's bytes in WM/Picture";
}

} // namespace standin
