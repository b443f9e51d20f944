// SPDX-License-Identifier: LGPL-2.1-or-later
// Component and object property values: typed writing and reading, the size rules, the client and per-user
// keys, and the object settings key path.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/componentlib/RegistryOracle.h"

namespace componentlib_test {
namespace {

const GUID kComponent = {0x22222222, 0x3333, 0x4444, {0x55, 0x55, 0x66, 0x66, 0x66, 0x66, 0x66, 0x01}};
const GUID kObject = {0x22222222, 0x3333, 0x4444, {0x55, 0x55, 0x66, 0x66, 0x66, 0x66, 0x66, 0x02}};

tagOVCLIENTID Client(const char* name) {
    tagOVCLIENTID client = {};
    std::strncpy(client.szClientName, name, sizeof client.szClientName - 1);
    return client;
}

std::string ObjectKey() {
    return ComponentKey(kComponent) + "\\Object\\" + GuidText(kObject);
}

class PropertyValuesTest : public LibraryTest {};

TEST_F(PropertyValuesTest, ComponentValuesKeepTheirTypeAndBytes) {
    const DWORD number = 0x01020304;
    const unsigned char bytes[] = {9, 8, 7};
    const char text[] = "abc";
    struct Case {
        const char* name;
        tagOVVALUETYPE type;
        const void* data;
        unsigned long size;
        DWORD storedType;
        tagOVVALUETYPE reported;
    };
    const Case cases[] = {
        {"number", OVVALUE_DWORD, &number, 4, REG_DWORD, OVVALUE_DWORD},
        {"bytes", OVVALUE_BINARY, bytes, 3, REG_BINARY, OVVALUE_BINARY},
        {"text", OVVALUE_STRING, text, 4, REG_SZ, OVVALUE_STRING},
        {"text without terminator", OVVALUE_STRING, text, 3, REG_SZ, OVVALUE_STRING},
        // A value the enumeration can hold (its range is -4..3) without naming it.
        {"unknown type", static_cast<tagOVVALUETYPE>(3), bytes, 2, REG_NONE, OVVALUE_OTHER},
        {nullptr, OVVALUE_STRING, text, 4, REG_SZ, OVVALUE_STRING},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name == nullptr ? "default value" : c.name);
        std::vector<unsigned char> data(static_cast<const unsigned char*>(c.data),
                                        static_cast<const unsigned char*>(c.data) + c.size);
        ASSERT_EQ(OVRESULT_OK,
                  ov.OVSaveComponentPropertyValue(kComponent, c.name, c.type, data.data(), c.size));
        StoredValue stored = ReadValue(HKEY_LOCAL_MACHINE, ComponentKey(kComponent), c.name);
        EXPECT_EQ(c.storedType, stored.type);
        EXPECT_EQ(data, stored.data);

        unsigned char buffer[16] = {};
        tagOVVALUETYPE type = OVVALUE_BINARY;
        unsigned long size = 0;
        ASSERT_EQ(OVRESULT_OK, ov.OVRetrieveComponentPropertyValue(kComponent, c.name, &type, buffer,
                                                                   sizeof buffer, &size));
        EXPECT_EQ(c.reported, type);
        EXPECT_EQ(c.size, size);
        EXPECT_EQ(0, std::memcmp(buffer, c.data, c.size));
    }
}

TEST_F(PropertyValuesTest, RetrieveSizeRules) {
    const char text[] = "twelve bytes"; // 13 with the terminator
    WriteValue(HKEY_LOCAL_MACHINE, ComponentKey(kComponent), "text", REG_SZ, text, sizeof text);
    WriteValue(HKEY_LOCAL_MACHINE, ComponentKey(kComponent), "expand", REG_EXPAND_SZ, text, sizeof text);
    struct Case {
        const char* what;
        const char* name;
        bool withBuffer;
        unsigned long size;
        tagOVINTRFCRESULT expected;
        unsigned long expectedSize;
        tagOVVALUETYPE expectedType; // OVVALUE_BINARY: left as it was
    };
    const Case cases[] = {
        {"null buffer: size only", "text", false, 0, OVRESULT_OK, 13, OVVALUE_BINARY},
        {"one byte short", "text", true, 12, OVRESULT_REGISTRY_ERROR, 13, OVVALUE_BINARY},
        {"exact", "text", true, 13, OVRESULT_OK, 13, OVVALUE_STRING},
        {"REG_EXPAND_SZ is other", "expand", true, 13, OVRESULT_OK, 13, OVVALUE_OTHER},
        {"missing value", "none", true, 13, OVRESULT_REGISTRY_ERROR, 0, OVVALUE_BINARY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        unsigned char buffer[32];
        tagOVVALUETYPE type = OVVALUE_BINARY;
        unsigned long size = 0;
        EXPECT_EQ(c.expected, ov.OVRetrieveComponentPropertyValue(
                                  kComponent, c.name, &type, c.withBuffer ? buffer : nullptr, c.size, &size));
        EXPECT_EQ(c.expectedSize, size);
        EXPECT_EQ(c.expectedType, type);
    }
}

TEST_F(PropertyValuesTest, SavingCreatesTheComponentKey) {
    ASSERT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, ComponentKey(kComponent)));
    unsigned char one = 1;
    EXPECT_EQ(OVRESULT_OK, ov.OVSaveComponentPropertyValue(kComponent, "flag", OVVALUE_BINARY, &one, 1));
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, ComponentKey(kComponent)));
}

TEST_F(PropertyValuesTest, ObjectValuesGoToTheClientsKeyMachineWideOrPerUser) {
    struct Case {
        const char* client;
        int perUser;
        HKEY root;
        const char* keyName;
    };
    const Case cases[] = {
        {"Editor", 0, HKEY_LOCAL_MACHINE, "Editor"},
        {"Editor", 1, HKEY_CURRENT_USER, "Editor"},
        {"", 0, HKEY_LOCAL_MACHINE, "Default Client"},
        {"", 7, HKEY_CURRENT_USER, "Default Client"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.keyName) + (c.perUser ? " per user" : " machine-wide"));
        LibraryTest::SetUp();
        const tagOVCLIENTID client = Client(c.client);
        DWORD value = 42;
        ASSERT_EQ(OVRESULT_OK, ov.OVSaveObjectPropertyValue(
                                   kComponent, kObject, client, c.perUser, "volume", OVVALUE_DWORD,
                                   reinterpret_cast<unsigned char*>(&value), sizeof value));
        const std::string key = ObjectKey() + "\\User Settings\\" + c.keyName;
        EXPECT_TRUE(ReadValue(c.root, key, "volume").found);
        HKEY other = c.root == HKEY_LOCAL_MACHINE ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
        EXPECT_FALSE(KeyExists(other, ObjectKey()));

        DWORD read = 0;
        tagOVVALUETYPE type = OVVALUE_OTHER;
        unsigned long size = 0;
        EXPECT_EQ(OVRESULT_OK, ov.OVRetrieveObjectPropertyValue(
                                   kComponent, kObject, client, c.perUser, 0, "volume", &type,
                                   reinterpret_cast<unsigned char*>(&read), sizeof read, &size));
        EXPECT_EQ(42u, read);
        EXPECT_EQ(OVVALUE_DWORD, type);
    }
}

TEST_F(PropertyValuesTest, DefaultsAreMachineWideAndNeverAFallback) {
    const tagOVCLIENTID client = Client("Editor");
    WriteString(HKEY_LOCAL_MACHINE, ObjectKey() + "\\Default Settings", "mode", "machine default");
    WriteString(HKEY_CURRENT_USER, ObjectKey() + "\\Default Settings", "mode", "per-user copy");
    char buffer[64] = {};
    tagOVVALUETYPE type = OVVALUE_OTHER;
    unsigned long size = 0;
    for (int perUser : {0, 1}) {
        SCOPED_TRACE(perUser);
        ASSERT_EQ(OVRESULT_OK, ov.OVRetrieveObjectPropertyValue(
                                   kComponent, kObject, client, perUser, 1, "mode", &type,
                                   reinterpret_cast<unsigned char*>(buffer), sizeof buffer, &size));
        EXPECT_STREQ("machine default", buffer);
        EXPECT_EQ(OVRESULT_REGISTRY_ERROR,
                  ov.OVRetrieveObjectPropertyValue(kComponent, kObject, client, perUser, 0, "mode", &type,
                                                   reinterpret_cast<unsigned char*>(buffer), sizeof buffer,
                                                   &size));
    }
}

TEST_F(PropertyValuesTest, ClientNameMustEndInsideItsRecord) {
    tagOVCLIENTID client;
    std::memset(client.szClientName, 'x', sizeof client.szClientName);
    DWORD value = 1;
    unsigned long size = 0;
    tagOVVALUETYPE type = OVVALUE_OTHER;
    unsigned long needed = 0;
    EXPECT_EQ(OVRESULT_INVALID_PARAMETER,
              ov.OVSaveObjectPropertyValue(kComponent, kObject, client, 0, "v", OVVALUE_DWORD,
                                           reinterpret_cast<unsigned char*>(&value), sizeof value));
    EXPECT_EQ(OVRESULT_INVALID_PARAMETER, ov.OVRetrieveObjectPropertyValue(
                                              kComponent, kObject, client, 0, 0, "v", &type,
                                              reinterpret_cast<unsigned char*>(&value), sizeof value, &size));
    EXPECT_EQ(OVRESULT_INVALID_PARAMETER, ov.OVQueryRegistrySubKeyNameForObjectSettings(
                                              kComponent, kObject, client, 0, nullptr, 0, &needed));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, ObjectKey()));
    // The defaults never read the client.
    EXPECT_EQ(OVRESULT_OK, ov.OVQueryRegistrySubKeyNameForObjectSettings(kComponent, kObject, client, 1,
                                                                         nullptr, 0, &needed));
}

TEST_F(PropertyValuesTest, ObjectSettingsKeyPath) {
    struct Case {
        const char* client;
        int defaults;
        std::string expected;
    };
    const Case cases[] = {
        {"Editor", 0, ObjectKey() + "\\User Settings\\Editor"},
        {"", 0, ObjectKey() + "\\User Settings\\Default Client"},
        {"Editor", 1, ObjectKey() + "\\Default Settings"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        const tagOVCLIENTID client = Client(c.client);
        const unsigned long exact = static_cast<unsigned long>(c.expected.size() + 1);
        unsigned long needed = 0;
        EXPECT_EQ(OVRESULT_OK, ov.OVQueryRegistrySubKeyNameForObjectSettings(
                                   kComponent, kObject, client, c.defaults, nullptr, 0, &needed));
        EXPECT_EQ(exact, needed);
        std::vector<char> buffer(exact);
        needed = 0;
        EXPECT_EQ(OVRESULT_BUFFER_TOO_SMALL,
                  ov.OVQueryRegistrySubKeyNameForObjectSettings(kComponent, kObject, client, c.defaults,
                                                                buffer.data(), exact - 1, &needed));
        EXPECT_EQ(exact, needed);
        needed = 0;
        EXPECT_EQ(OVRESULT_OK, ov.OVQueryRegistrySubKeyNameForObjectSettings(
                                   kComponent, kObject, client, c.defaults, buffer.data(), exact, &needed));
        EXPECT_EQ(c.expected, buffer.data());
        EXPECT_EQ(0u, needed);
    }
}

} // namespace
} // namespace componentlib_test
