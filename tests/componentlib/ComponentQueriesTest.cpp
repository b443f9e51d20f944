// SPDX-License-Identifier: LGPL-2.1-or-later
// The component-side queries: category members, friendly names, class ID text and component key paths.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/componentlib/RegistryOracle.h"

namespace componentlib_test {
namespace {

const GUID kCodecA = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x01}};
const GUID kCodecB = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x02}};
const GUID kCodecC = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x03}};

const std::string kCategory = std::string(kComponentRoot) + "Category\\Codecs";

class ComponentQueriesTest : public LibraryTest {
protected:
    void AddMember(const GUID& id) {
        WriteString(HKEY_LOCAL_MACHINE, kCategory + "\\" + GuidText(id), nullptr, "x");
    }
};

TEST_F(ComponentQueriesTest, EnumComponentsListsTheCategoryInRegistryOrder) {
    for (const GUID* id : {&kCodecB, &kCodecA, &kCodecC}) {
        AddMember(*id);
    }
    const std::vector<std::string> order = Subkeys(HKEY_LOCAL_MACHINE, kCategory);
    ASSERT_EQ(3u, order.size());

    unsigned long count = 99;
    ASSERT_EQ(OVRESULT_OK, ov.OVEnumComponents("Codecs", nullptr, &count));
    EXPECT_EQ(3u, count);

    struct Case {
        unsigned long capacity;
        unsigned long expectedCount;
    };
    for (const Case& c : {Case{3, 3}, Case{5, 3}, Case{2, 2}, Case{0, 0}}) {
        SCOPED_TRACE(c.capacity);
        GUID found[5];
        std::memset(found, 0xAB, sizeof found);
        count = c.capacity;
        ASSERT_EQ(OVRESULT_OK, ov.OVEnumComponents("Codecs", found, &count));
        EXPECT_EQ(c.expectedCount, count);
        for (unsigned long i = 0; i < count; ++i) {
            EXPECT_EQ(order[i], GuidText(found[i]));
        }
        for (unsigned long i = count; i < 5; ++i) {
            EXPECT_EQ(0xAB, reinterpret_cast<const unsigned char*>(&found[i])[0])
                << "entry " << i << " written";
        }
    }
}

TEST_F(ComponentQueriesTest, EnumComponentsCountsMembersThatAreNoClassIds) {
    AddMember(kCodecA);
    WriteString(HKEY_LOCAL_MACHINE, kCategory + "\\not a class id", nullptr, "x");
    GUID found[2];
    unsigned long count = 2;
    ASSERT_EQ(OVRESULT_OK, ov.OVEnumComponents("Codecs", found, &count));
    EXPECT_EQ(2u, count);
}

TEST_F(ComponentQueriesTest, EnumComponentsRefusals) {
    AddMember(kCodecA);
    const std::string tooLong(1100, 'c');
    struct Case {
        const char* category;
        tagOVINTRFCRESULT expected;
    };
    for (const Case& c :
         {Case{"Never registered", OVRESULT_NOT_REGISTERED}, Case{"", OVRESULT_NOT_REGISTERED},
          Case{tooLong.c_str(), OVRESULT_INVALID_PARAMETER}, Case{nullptr, OVRESULT_INVALID_PARAMETER}}) {
        SCOPED_TRACE(c.category == nullptr ? "null" : c.category);
        unsigned long count = 7;
        EXPECT_EQ(c.expected, ov.OVEnumComponents(c.category, nullptr, &count));
        EXPECT_EQ(7u, count);
    }
}

TEST_F(ComponentQueriesTest, FriendlyNameFollowsTheBufferRule) {
    WriteString(HKEY_LOCAL_MACHINE, ComponentKey(kCodecA), nullptr, "Codec"); // 6 bytes stored
    struct Case {
        bool withBuffer;
        unsigned long size;
        tagOVINTRFCRESULT expected;
        unsigned long expectedNeeded; // 0: left unwritten
    };
    for (const Case& c : {Case{false, 0, OVRESULT_OK, 7}, Case{true, 5, OVRESULT_BUFFER_TOO_SMALL, 7},
                          Case{true, 6, OVRESULT_OK, 0}, Case{true, 64, OVRESULT_OK, 0}}) {
        SCOPED_TRACE(c.size);
        char buffer[64] = {};
        unsigned long needed = 0;
        EXPECT_EQ(c.expected,
                  ov.OVGetComponentFriendlyName(kCodecA, c.withBuffer ? buffer : nullptr, c.size, &needed));
        EXPECT_EQ(c.expectedNeeded, needed);
        if (c.expected == OVRESULT_OK && c.withBuffer) {
            EXPECT_STREQ("Codec", buffer);
        }
    }
}

TEST_F(ComponentQueriesTest, FriendlyNameMissingOrNoString) {
    const DWORD number = 5;
    WriteValue(HKEY_LOCAL_MACHINE, ComponentKey(kCodecB), nullptr, REG_DWORD, &number, sizeof number);
    char buffer[64];
    unsigned long needed = 0;
    EXPECT_EQ(OVRESULT_NOT_REGISTERED,
              ov.OVGetComponentFriendlyName(kCodecA, buffer, sizeof buffer, &needed));
    EXPECT_EQ(OVRESULT_NOT_REGISTERED,
              ov.OVGetComponentFriendlyName(kCodecB, buffer, sizeof buffer, &needed));
}

TEST_F(ComponentQueriesTest, ConvertClsidWritesTheWholeTextOrNone) {
    const std::string expected = GuidText(kCodecA) + '\0';
    ASSERT_EQ(39u, expected.size());
    struct Row {
        unsigned long size;
        tagOVINTRFCRESULT result;
        std::string text; // what the buffer holds afterwards, from its start
    };
    const Row rows[] = {{39, OVRESULT_OK, expected},
                        {64, OVRESULT_OK, expected},
                        {38, OVRESULT_BUFFER_TOO_SMALL, std::string(1, '\0')},
                        {8, OVRESULT_BUFFER_TOO_SMALL, std::string(1, '\0')},
                        {0, OVRESULT_BUFFER_TOO_SMALL, ""}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.size);
        char buffer[64];
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(row.result, ov.OVConvertCLSIDToString(kCodecA, buffer, row.size));
        EXPECT_EQ(row.text, std::string(buffer, row.text.size()));
        EXPECT_EQ('#', buffer[row.text.size()]) << "wrote past the text";
    }
    EXPECT_EQ(OVRESULT_OK, ov.OVConvertCLSIDToString(kCodecA, nullptr, 0));
}

TEST_F(ComponentQueriesTest, ComponentKeyPathFollowsTheBufferRule) {
    const std::string path = ComponentKey(kCodecA);
    const unsigned long exact = static_cast<unsigned long>(path.size() + 1);
    char buffer[128];
    unsigned long needed = 0;
    EXPECT_EQ(OVRESULT_OK, ov.OVQueryRegistrySubKeyNameForComponent(kCodecA, nullptr, 0, &needed));
    EXPECT_EQ(exact, needed);
    needed = 0;
    EXPECT_EQ(OVRESULT_BUFFER_TOO_SMALL,
              ov.OVQueryRegistrySubKeyNameForComponent(kCodecA, buffer, exact - 1, &needed));
    EXPECT_EQ(exact, needed);
    needed = 0;
    EXPECT_EQ(OVRESULT_OK, ov.OVQueryRegistrySubKeyNameForComponent(kCodecA, buffer, exact, &needed));
    EXPECT_EQ(path, buffer);
    EXPECT_EQ(0u, needed);
}

} // namespace
} // namespace componentlib_test
