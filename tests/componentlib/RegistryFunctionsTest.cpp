// SPDX-License-Identifier: LGPL-2.1-or-later
// The general registry exports below any root: string values, keys, values, and whole trees deleted and
// copied.
#include <gtest/gtest.h>

#include "tests/componentlib/RegistryOracle.h"

namespace componentlib_test {
namespace {

const std::string kBase = std::string(kVendorKey) + "\\Registry Test";

class RegistryFunctionsTest : public LibraryTest {};

TEST_F(RegistryFunctionsTest, GetStringValue) {
    WriteString(HKEY_CURRENT_USER, kBase, "name", "Scrivane"); // 9 bytes stored
    const DWORD number = 3;
    WriteValue(HKEY_CURRENT_USER, kBase, "number", REG_DWORD, &number, sizeof number);
    struct Case {
        const char* what;
        const char* path;
        const char* name;
        bool withBuffer;
        unsigned long size;
        tagOVINTRFCRESULT expected;
        unsigned long expectedNeeded; // 0: left unwritten
    };
    const Case cases[] = {
        {"null buffer", kBase.c_str(), "name", false, 0, OVRESULT_OK, 10},
        {"too small", kBase.c_str(), "name", true, 8, OVRESULT_BUFFER_TOO_SMALL, 10},
        {"exact", kBase.c_str(), "name", true, 9, OVRESULT_OK, 0},
        {"not a string", kBase.c_str(), "number", true, 64, OVRESULT_REGISTRY_ERROR, 0},
        {"missing value", kBase.c_str(), "none", true, 64, OVRESULT_REGISTRY_ERROR, 0},
        {"missing key", "SOFTWARE\\Orvell Tech\\Nowhere", "name", true, 64, OVRESULT_REGISTRY_ERROR, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        char buffer[64] = {};
        unsigned long needed = 0;
        EXPECT_EQ(c.expected,
                  ov.OVGetRegistryStringValueData(HKEY_CURRENT_USER, c.path, c.name,
                                                  c.withBuffer ? buffer : nullptr, c.size, &needed));
        EXPECT_EQ(c.expectedNeeded, needed);
        if (c.expected == OVRESULT_OK && c.withBuffer) {
            EXPECT_STREQ("Scrivane", buffer);
        }
    }
}

TEST_F(RegistryFunctionsTest, SetStringValueStoresTheTerminator) {
    ASSERT_EQ(OVRESULT_OK, ov.OVSetRegistryStringValueData(HKEY_CURRENT_USER, kBase.c_str(), "name", "abc"));
    ASSERT_EQ(OVRESULT_OK,
              ov.OVSetRegistryStringValueData(HKEY_CURRENT_USER, kBase.c_str(), nullptr, "default"));
    StoredValue value = ReadValue(HKEY_CURRENT_USER, kBase, "name");
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), value.type);
    EXPECT_EQ((std::vector<BYTE>{'a', 'b', 'c', 0}), value.data);
    EXPECT_EQ("default", ReadValue(HKEY_CURRENT_USER, kBase, nullptr).Text());
}

TEST_F(RegistryFunctionsTest, SetStringValueWithoutTextCreatesNothing) {
    EXPECT_EQ(OVRESULT_REGISTRY_ERROR,
              ov.OVSetRegistryStringValueData(HKEY_CURRENT_USER, kBase.c_str(), "name", nullptr));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kVendorKey));
}

TEST_F(RegistryFunctionsTest, AddKeyAndDeleteValue) {
    EXPECT_EQ(OVRESULT_OK, ov.OVAddRegistryKey(HKEY_CURRENT_USER, kBase.c_str()));
    EXPECT_EQ(OVRESULT_OK, ov.OVAddRegistryKey(HKEY_CURRENT_USER, kBase.c_str()));
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, kBase));

    WriteString(HKEY_CURRENT_USER, kBase, "name", "x");
    EXPECT_EQ(OVRESULT_OK, ov.OVDeleteRegistryValueName(HKEY_CURRENT_USER, kBase.c_str(), "name"));
    EXPECT_FALSE(ReadValue(HKEY_CURRENT_USER, kBase, "name").found);
    EXPECT_EQ(OVRESULT_REGISTRY_ERROR,
              ov.OVDeleteRegistryValueName(HKEY_CURRENT_USER, kBase.c_str(), "name"));
}

TEST_F(RegistryFunctionsTest, DeleteKeyRemovesTheWholeTreeButNeverARoot) {
    WriteString(HKEY_CURRENT_USER, kBase + "\\a\\b\\c", "deep", "x");
    WriteString(HKEY_CURRENT_USER, kBase + "\\a\\sibling", nullptr, "x");
    WriteString(HKEY_CURRENT_USER, kBase, "value", "x");
    EXPECT_EQ(OVRESULT_REGISTRY_ERROR, ov.OVDeleteRegistryKey(HKEY_CURRENT_USER, ""));
    EXPECT_EQ(OVRESULT_REGISTRY_ERROR, ov.OVDeleteRegistryKey(HKEY_CURRENT_USER, nullptr));
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, kBase + "\\a\\b\\c"));

    EXPECT_EQ(OVRESULT_OK, ov.OVDeleteRegistryKey(HKEY_CURRENT_USER, kBase.c_str()));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kBase));
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, kVendorKey));
    EXPECT_EQ(OVRESULT_REGISTRY_ERROR, ov.OVDeleteRegistryKey(HKEY_CURRENT_USER, kBase.c_str()));
}

TEST_F(RegistryFunctionsTest, CopyKeyMergesTheTreeAcrossRoots) {
    const std::string source = kBase + "\\Source";
    const std::string target = kBase + "\\Target";
    const unsigned char bytes[] = {1, 0, 2};
    WriteString(HKEY_LOCAL_MACHINE, source, "same", "from source");
    WriteString(HKEY_LOCAL_MACHINE, source, nullptr, "source default");
    WriteValue(HKEY_LOCAL_MACHINE, source + "\\child\\grandchild", "bytes", REG_BINARY, bytes, sizeof bytes);
    WriteValue(HKEY_LOCAL_MACHINE, source + "\\empty", "nothing", REG_NONE, nullptr, 0);
    WriteString(HKEY_CURRENT_USER, target, "same", "from target");
    WriteString(HKEY_CURRENT_USER, target, "only", "target's own");
    WriteString(HKEY_CURRENT_USER, target + "\\kept", nullptr, "x");

    ASSERT_EQ(OVRESULT_OK,
              ov.OVCopyRegistryKey(HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER, source.c_str(), target.c_str()));
    EXPECT_EQ("from source", ReadValue(HKEY_CURRENT_USER, target, "same").Text());
    EXPECT_EQ("source default", ReadValue(HKEY_CURRENT_USER, target, nullptr).Text());
    EXPECT_EQ("target's own", ReadValue(HKEY_CURRENT_USER, target, "only").Text());
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, target + "\\kept"));
    StoredValue copied = ReadValue(HKEY_CURRENT_USER, target + "\\child\\grandchild", "bytes");
    EXPECT_EQ(static_cast<DWORD>(REG_BINARY), copied.type);
    EXPECT_EQ(std::vector<BYTE>(bytes, bytes + sizeof bytes), copied.data);
    StoredValue empty = ReadValue(HKEY_CURRENT_USER, target + "\\empty", "nothing");
    EXPECT_TRUE(empty.found);
    EXPECT_EQ(static_cast<DWORD>(REG_NONE), empty.type);
    EXPECT_TRUE(empty.data.empty());
}

TEST_F(RegistryFunctionsTest, CopyKeyFromMissingSourceLeavesAnEmptyDestination) {
    const std::string target = kBase + "\\Target";
    EXPECT_EQ(OVRESULT_REGISTRY_ERROR, ov.OVCopyRegistryKey(HKEY_CURRENT_USER, HKEY_CURRENT_USER,
                                                            (kBase + "\\Missing").c_str(), target.c_str()));
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, target));
    EXPECT_TRUE(Subkeys(HKEY_CURRENT_USER, target).empty());
}

TEST_F(RegistryFunctionsTest, RefusedWritesAreAccessDenied) {
    MachineRootRefusingWrites machineRoot;
    if (!machineRoot.AccessDenied()) {
        GTEST_SKIP() << "the platform lets no test make HKEY_LOCAL_MACHINE deny access";
    }
    EXPECT_EQ(OVRESULT_ACCESS_DENIED,
              ov.OVSetRegistryStringValueData(HKEY_LOCAL_MACHINE, kBase.c_str(), "v", "x"));
    EXPECT_EQ(OVRESULT_ACCESS_DENIED, ov.OVAddRegistryKey(HKEY_LOCAL_MACHINE, kBase.c_str()));
}

} // namespace
} // namespace componentlib_test
