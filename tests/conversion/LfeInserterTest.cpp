// SPDX-License-Identifier: LGPL-2.1-or-later
// Tests of the silent LFE channel inserted as the fourth channel.
#include "conversion/LfeInserter.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Frames whose every byte tells its position: byte i of the source is i + 1.
std::vector<BYTE> Numbered(size_t bytes) {
    std::vector<BYTE> data(bytes);
    for (size_t i = 0; i < bytes; ++i) {
        data[i] = static_cast<BYTE>(i + 1);
    }
    return data;
}

struct InsertCase {
    const char* name;
    WORD channels, bits;
    DWORD length, room;
    std::vector<BYTE> expected; // also gives the produced count
    DWORD consumed;
};

const std::vector<InsertCase> kCases = {
    {"5 channels, 16-bit, one frame", 5, 16, 10, 12, {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10}, 10},
    {"7 channels, 8-bit silence is 128",
     7,
     8,
     14,
     16,
     {1, 2, 3, 128, 4, 5, 6, 7, 8, 9, 10, 128, 11, 12, 13, 14},
     14},
    {"5 channels, 24-bit", 5, 24, 15, 18, {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 10, 11, 12, 13, 14, 15}, 15},
    {"room for one frame and a half", 5, 8, 10, 9, {1, 2, 3, 128, 4, 5}, 5},
    {"a trailing partial frame stays", 5, 16, 15, 24, {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10}, 10},
    {"no room", 5, 16, 10, 11, {}, 0},
    {"too few channels", 2, 16, 8, 16, {}, 0},
    {"samples narrower than a byte", 5, 4, 10, 16, {}, 0},
};

TEST(LfeInserterTest, InsertsSilenceAsTheFourthChannel) {
    for (const InsertCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::vector<BYTE> source = Numbered(c.length);
        std::vector<BYTE> target(c.room + 4, 0xEE);
        DWORD consumed = 99, produced = 99;
        LfeInserter(c.channels, c.bits)
            .Insert(source.data(), c.length, target.data(), c.room, &consumed, &produced);
        EXPECT_EQ(consumed, c.consumed);
        ASSERT_EQ(produced, c.expected.size());
        EXPECT_EQ(std::vector<BYTE>(target.begin(), target.begin() + produced), c.expected);
        for (size_t i = produced; i < target.size(); ++i) {
            EXPECT_EQ(target[i], 0xEE) << "byte " << i << " written beyond the output";
        }
    }
}

TEST(LfeInserterTest, CountsAreOptional) {
    const std::vector<BYTE> source = Numbered(20);
    std::vector<BYTE> target(24);
    LfeInserter(5, 16).Insert(source.data(), 20, target.data(), 24, nullptr, nullptr);
    EXPECT_EQ(target[18], 0);
    EXPECT_EQ(target[19], 0);
    EXPECT_EQ(target[20], 17);
}

} // namespace
