// SPDX-License-Identifier: LGPL-2.1-or-later
// Object IDs: generating and renewing them, the per-user map used while the machine-wide map cannot be
// written and the moves between the two, and finding an object's name from its ID.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/componentlib/RegistryOracle.h"

namespace componentlib_test {
namespace {

const GUID kComponent = {0x33333333, 0x4444, 0x5555, {0x66, 0x66, 0x77, 0x77, 0x77, 0x77, 0x77, 0x01}};
const GUID kMachineId = {0x33333333, 0x4444, 0x5555, {0x66, 0x66, 0x77, 0x77, 0x77, 0x77, 0x77, 0x0A}};
const GUID kUserId = {0x33333333, 0x4444, 0x5555, {0x66, 0x66, 0x77, 0x77, 0x77, 0x77, 0x77, 0x0B}};

std::string MapKey() {
    return ComponentKey(kComponent) + "\\Object ID Map";
}
std::string ObjectKeyOf(const GUID& id) {
    return ComponentKey(kComponent) + "\\Object\\" + GuidText(id);
}

void WriteMapEntry(HKEY root, const char* name, const GUID& id) {
    WriteValue(root, MapKey(), name, REG_BINARY, &id, sizeof id);
}

// The ID a map holds for name, or GUID_NULL.
GUID MapEntry(HKEY root, const char* name) {
    StoredValue value = ReadValue(root, MapKey(), name);
    GUID id = GUID_NULL;
    if (value.found && value.data.size() == sizeof id) {
        std::memcpy(&id, value.data.data(), sizeof id);
    }
    return id;
}

class ObjectIdsTest : public LibraryTest {
protected:
    GUID Generate(const char* name, int renew, tagOVINTRFCRESULT expected = OVRESULT_OK) {
        GUID id = GUID_NULL;
        EXPECT_EQ(expected, ov.OVGenerateObjectID(kComponent, name, &id, renew));
        return id;
    }
};

TEST_F(ObjectIdsTest, SameNameSameIdUnlessRenewed) {
    const GUID first = Generate("mixer", 0);
    EXPECT_FALSE(IsEqualGUID(GUID_NULL, first));
    EXPECT_TRUE(IsEqualGUID(first, Generate("mixer", 0)));
    EXPECT_TRUE(IsEqualGUID(first, MapEntry(HKEY_LOCAL_MACHINE, "mixer")));
    EXPECT_FALSE(IsEqualGUID(first, Generate("other", 0)));

    const GUID renewed = Generate("mixer", 1);
    const GUID renewedAgain = Generate("mixer", 1);
    EXPECT_FALSE(IsEqualGUID(first, renewed));
    EXPECT_FALSE(IsEqualGUID(renewed, renewedAgain));
    EXPECT_TRUE(IsEqualGUID(renewedAgain, MapEntry(HKEY_LOCAL_MACHINE, "mixer")));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, MapKey()));
}

TEST_F(ObjectIdsTest, RefusedMachineMapUsesThePerUserMapUntilItCanBePromoted) {
    GUID perUser = GUID_NULL;
    {
        MachineRootRefusingWrites machineRoot;
        if (!machineRoot.Refusing()) {
            GTEST_SKIP() << "the platform lets no test make HKEY_LOCAL_MACHINE refuse writes";
        }
        perUser = Generate("mixer", 0);
        EXPECT_TRUE(IsEqualGUID(perUser, MapEntry(HKEY_CURRENT_USER, "mixer")));
        EXPECT_FALSE(ReadValue(HKEY_LOCAL_MACHINE, MapKey(), "mixer").found);
        EXPECT_TRUE(IsEqualGUID(perUser, Generate("mixer", 0))); // found per user, not promotable yet
    }
    EXPECT_TRUE(IsEqualGUID(perUser, Generate("mixer", 0)));
    EXPECT_TRUE(IsEqualGUID(perUser, MapEntry(HKEY_LOCAL_MACHINE, "mixer")));
    EXPECT_FALSE(ReadValue(HKEY_CURRENT_USER, MapKey(), "mixer").found);
}

TEST_F(ObjectIdsTest, DifferentIdsMoveThePerUserSettingsToTheMachineWideId) {
    WriteMapEntry(HKEY_LOCAL_MACHINE, "mixer", kMachineId);
    WriteMapEntry(HKEY_CURRENT_USER, "mixer", kUserId);
    WriteString(HKEY_CURRENT_USER, ObjectKeyOf(kUserId) + "\\User Settings\\Editor", "mode", "loud");
    WriteString(HKEY_CURRENT_USER, ObjectKeyOf(kMachineId) + "\\User Settings\\Editor", "kept", "yes");

    EXPECT_TRUE(IsEqualGUID(kMachineId, Generate("mixer", 0)));
    EXPECT_EQ(
        "loud",
        ReadValue(HKEY_CURRENT_USER, ObjectKeyOf(kMachineId) + "\\User Settings\\Editor", "mode").Text());
    EXPECT_TRUE(
        ReadValue(HKEY_CURRENT_USER, ObjectKeyOf(kMachineId) + "\\User Settings\\Editor", "kept").found);
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, ObjectKeyOf(kUserId)));
    EXPECT_FALSE(ReadValue(HKEY_CURRENT_USER, MapKey(), "mixer").found);
}

TEST_F(ObjectIdsTest, DifferentIdsWithoutPerUserSettingsMoveNothing) {
    WriteMapEntry(HKEY_LOCAL_MACHINE, "mixer", kMachineId);
    WriteMapEntry(HKEY_CURRENT_USER, "mixer", kUserId);

    EXPECT_TRUE(IsEqualGUID(kMachineId, Generate("mixer", 0)));
    EXPECT_TRUE(IsEqualGUID(kUserId, MapEntry(HKEY_CURRENT_USER, "mixer")));
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, ObjectKeyOf(kMachineId)));
    EXPECT_TRUE(Subkeys(HKEY_CURRENT_USER, ObjectKeyOf(kMachineId)).empty());
}

TEST_F(ObjectIdsTest, EqualIdsAndMachineOnlyChangeNothing) {
    WriteMapEntry(HKEY_LOCAL_MACHINE, "same", kMachineId);
    WriteMapEntry(HKEY_CURRENT_USER, "same", kMachineId);
    WriteMapEntry(HKEY_LOCAL_MACHINE, "machine", kMachineId);
    EXPECT_TRUE(IsEqualGUID(kMachineId, Generate("same", 0)));
    EXPECT_TRUE(IsEqualGUID(kMachineId, MapEntry(HKEY_CURRENT_USER, "same")));
    EXPECT_TRUE(IsEqualGUID(kMachineId, Generate("machine", 0)));
}

TEST_F(ObjectIdsTest, GetObjectKeyFindsTheNameInEitherMap) {
    WriteMapEntry(HKEY_LOCAL_MACHINE, "machine object", kMachineId);
    WriteMapEntry(HKEY_CURRENT_USER, "user object", kUserId);
    struct Case {
        const GUID* id;
        const char* expected; // null: not found
    };
    for (const Case& c :
         {Case{&kMachineId, "machine object"}, Case{&kUserId, "user object"}, Case{&kComponent, nullptr}}) {
        SCOPED_TRACE(GuidText(*c.id));
        char buffer[64] = {};
        unsigned long needed = 0;
        tagOVINTRFCRESULT result = ov.OVGetObjectKey(kComponent, *c.id, buffer, sizeof buffer, &needed);
        if (c.expected == nullptr) {
            EXPECT_EQ(OVRESULT_REGISTRY_ERROR, result);
            continue;
        }
        EXPECT_EQ(OVRESULT_OK, result);
        EXPECT_STREQ(c.expected, buffer);
        EXPECT_EQ(0u, needed);
    }
}

TEST_F(ObjectIdsTest, GetObjectKeyBufferRule) {
    WriteMapEntry(HKEY_LOCAL_MACHINE, "mixer", kMachineId);
    char buffer[6];
    unsigned long needed = 0;
    EXPECT_EQ(OVRESULT_OK, ov.OVGetObjectKey(kComponent, kMachineId, nullptr, 0, &needed));
    EXPECT_EQ(6u, needed);
    needed = 0;
    EXPECT_EQ(OVRESULT_BUFFER_TOO_SMALL, ov.OVGetObjectKey(kComponent, kMachineId, buffer, 5, &needed));
    EXPECT_EQ(6u, needed);
    needed = 0;
    EXPECT_EQ(OVRESULT_OK, ov.OVGetObjectKey(kComponent, kMachineId, buffer, 6, &needed));
    EXPECT_STREQ("mixer", buffer);
    EXPECT_EQ(0u, needed);
}

TEST_F(ObjectIdsTest, GetObjectKeyMatchesOnlySixteenBinaryBytes) {
    unsigned char longer[17] = {};
    std::memcpy(longer, &kMachineId, sizeof kMachineId);
    WriteValue(HKEY_LOCAL_MACHINE, MapKey(), "as number type", REG_DWORD, &kMachineId, sizeof kMachineId);
    WriteValue(HKEY_LOCAL_MACHINE, MapKey(), "longer", REG_BINARY, longer, sizeof longer);
    WriteValue(HKEY_LOCAL_MACHINE, MapKey(), "shorter", REG_BINARY, &kMachineId, 15);
    char buffer[64];
    unsigned long needed = 0;
    EXPECT_EQ(OVRESULT_REGISTRY_ERROR,
              ov.OVGetObjectKey(kComponent, kMachineId, buffer, sizeof buffer, &needed));
}

} // namespace
} // namespace componentlib_test
