// SPDX-License-Identifier: LGPL-2.1-or-later
// The INI-file exports: the growing read buffer, the buffer rule, key lists, and writing and removing.
#include <gtest/gtest.h>

#include <string>

#include "tests/componentlib/RegistryOracle.h"

namespace componentlib_test {
namespace {

const char kFile[] = "C:\\componentlib-test.ini";

class IniFunctionsTest : public ::testing::Test {
protected:
    void SetUp() override { DeleteFileA(kFile); }
    void TearDown() override { DeleteFileA(kFile); }

    void Write(const char* section, const char* key, const std::string& text) {
        ASSERT_EQ(OVRESULT_OK, ov.OVSetIniFileStringValueData(kFile, section, key, text.c_str()));
    }

    const LibraryExports& ov = Library();
};

TEST_F(IniFunctionsTest, EntriesOfEveryLengthUpToTheLastBuffer) {
    struct Case {
        size_t length;
        tagOVINTRFCRESULT expected;
    };
    // The first buffer holds 1023 characters, but a full buffer reads as cut, so 1023 takes the second
    // attempt; the fifth and last buffer holds 16383, which reads as cut too.
    for (const Case& c : {Case{1, OVRESULT_OK}, Case{1022, OVRESULT_OK}, Case{1023, OVRESULT_OK},
                          Case{2047, OVRESULT_OK}, Case{16382, OVRESULT_OK},
                          Case{16383, OVRESULT_INI_FILE_ERROR}, Case{20000, OVRESULT_INI_FILE_ERROR}}) {
        SCOPED_TRACE(c.length);
        const std::string text(c.length, 'x');
        Write("Section", "entry", text);
        std::string buffer(c.length + 1, '\0');
        unsigned long needed = 0;
        EXPECT_EQ(c.expected,
                  ov.OVGetIniFileStringValueData(kFile, "Section", "entry", &buffer[0],
                                                 static_cast<unsigned long>(buffer.size()), &needed));
        if (c.expected == OVRESULT_OK) {
            EXPECT_EQ(text, buffer.c_str());
            EXPECT_EQ(0u, needed);
        }
    }
}

TEST_F(IniFunctionsTest, ReadFollowsTheBufferRule) {
    Write("Section", "entry", "hello");
    char buffer[16] = {};
    unsigned long needed = 0;
    EXPECT_EQ(OVRESULT_OK, ov.OVGetIniFileStringValueData(kFile, "Section", "entry", nullptr, 0, &needed));
    EXPECT_EQ(6u, needed);
    needed = 0;
    EXPECT_EQ(OVRESULT_BUFFER_TOO_SMALL,
              ov.OVGetIniFileStringValueData(kFile, "Section", "entry", buffer, 5, &needed));
    EXPECT_EQ(6u, needed);
    needed = 0;
    EXPECT_EQ(OVRESULT_OK, ov.OVGetIniFileStringValueData(kFile, "Section", "entry", buffer, 6, &needed));
    EXPECT_STREQ("hello", buffer);
    EXPECT_EQ(0u, needed);
}

TEST_F(IniFunctionsTest, NothingToReadIsAnIniFileError) {
    Write("Section", "empty", "");
    Write("Section", "entry", "x");
    struct Case {
        const char* file;
        const char* section;
        const char* key;
    };
    for (const Case& c :
         {Case{kFile, "Section", "empty"}, Case{kFile, "Section", "missing"}, Case{kFile, "Missing", "entry"},
          Case{"C:\\componentlib-missing.ini", "Section", "entry"}}) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        char buffer[16];
        unsigned long needed = 0;
        EXPECT_EQ(OVRESULT_INI_FILE_ERROR,
                  ov.OVGetIniFileStringValueData(c.file, c.section, c.key, buffer, sizeof buffer, &needed));
    }
}

TEST_F(IniFunctionsTest, KeyNamesAreAZeroSeparatedList) {
    Write("Section", "a", "1");
    Write("Section", "b", "2");
    char buffer[16];
    unsigned long needed = 0;
    EXPECT_EQ(OVRESULT_OK, ov.OVGetIniFileKeyNames(kFile, "Section", nullptr, 0, &needed));
    EXPECT_EQ(5u, needed);
    EXPECT_EQ(OVRESULT_BUFFER_TOO_SMALL, ov.OVGetIniFileKeyNames(kFile, "Section", buffer, 4, &needed));
    ASSERT_EQ(OVRESULT_OK, ov.OVGetIniFileKeyNames(kFile, "Section", buffer, 5, &needed));
    EXPECT_EQ(std::string("a\0b\0\0", 5), std::string(buffer, 5));

    EXPECT_EQ(OVRESULT_INI_FILE_ERROR,
              ov.OVGetIniFileKeyNames(kFile, "Missing", buffer, sizeof buffer, &needed));
}

TEST_F(IniFunctionsTest, LongKeyListsGrowTheBuffer) {
    std::string expected;
    for (int i = 0; i < 300; ++i) {
        std::string key = "key" + std::to_string(1000 + i); // 7 characters and a zero each
        Write("Many", key.c_str(), "v");
        expected += key + '\0';
    }
    expected += '\0';
    unsigned long needed = 0;
    ASSERT_EQ(OVRESULT_OK, ov.OVGetIniFileKeyNames(kFile, "Many", nullptr, 0, &needed));
    ASSERT_EQ(expected.size(), needed);
    std::string buffer(needed, '#');
    ASSERT_EQ(OVRESULT_OK, ov.OVGetIniFileKeyNames(kFile, "Many", &buffer[0], needed, &needed));
    EXPECT_EQ(expected, buffer);
}

TEST_F(IniFunctionsTest, DeletingKeysAndSections) {
    Write("Section", "a", "1");
    Write("Section", "b", "2");
    Write("Other", "c", "3");
    char buffer[16];
    unsigned long needed = 0;
    ASSERT_EQ(OVRESULT_OK, ov.OVDeleteIniFileKeyName(kFile, "Section", "a"));
    ASSERT_EQ(OVRESULT_OK, ov.OVGetIniFileKeyNames(kFile, "Section", buffer, sizeof buffer, &needed));
    EXPECT_EQ(std::string("b\0\0", 3), std::string(buffer, 3));
    ASSERT_EQ(OVRESULT_OK, ov.OVDeleteIniFileSectionName(kFile, "Section"));
    EXPECT_EQ(OVRESULT_INI_FILE_ERROR,
              ov.OVGetIniFileKeyNames(kFile, "Section", buffer, sizeof buffer, &needed));
    EXPECT_EQ(OVRESULT_OK,
              ov.OVGetIniFileStringValueData(kFile, "Other", "c", buffer, sizeof buffer, &needed));
}

TEST_F(IniFunctionsTest, NullArgumentsAreRefused) {
    char buffer[8];
    unsigned long needed = 0;
    EXPECT_EQ(OVRESULT_INVALID_PARAMETER, ov.OVSetIniFileStringValueData(nullptr, "s", "k", "t"));
    EXPECT_EQ(OVRESULT_INVALID_PARAMETER, ov.OVSetIniFileStringValueData(kFile, nullptr, "k", "t"));
    EXPECT_EQ(OVRESULT_INVALID_PARAMETER, ov.OVSetIniFileStringValueData(kFile, "s", nullptr, "t"));
    EXPECT_EQ(OVRESULT_INVALID_PARAMETER, ov.OVSetIniFileStringValueData(kFile, "s", "k", nullptr));
    EXPECT_EQ(OVRESULT_INVALID_PARAMETER,
              ov.OVGetIniFileStringValueData(kFile, "s", nullptr, buffer, 8, &needed));
    EXPECT_EQ(OVRESULT_INVALID_PARAMETER, ov.OVGetIniFileKeyNames(kFile, nullptr, buffer, 8, &needed));
    EXPECT_EQ(OVRESULT_INVALID_PARAMETER, ov.OVDeleteIniFileKeyName(kFile, "s", nullptr));
    EXPECT_EQ(OVRESULT_INVALID_PARAMETER, ov.OVDeleteIniFileSectionName(nullptr, "s"));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(kFile));
}

TEST_F(IniFunctionsTest, FailedWriteIsAnError) {
    EXPECT_EQ(OVRESULT_INI_FILE_ERROR,
              ov.OVSetIniFileStringValueData("C:\\componentlib-no-such-directory\\x.ini", "s", "k", "t"));
}

} // namespace
} // namespace componentlib_test
