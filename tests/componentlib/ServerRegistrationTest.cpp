// SPDX-License-Identifier: LGPL-2.1-or-later
// Registering and unregistering component servers: what is written, the reference count of registrations by
// file name, the refusals, and the pruning of keys left empty.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/componentlib/TestComponent.h"
#include "tests/componentlib/RegistryOracle.h"

namespace componentlib_test {
namespace {

const char kModuleFile[] = "ovtest-component.dll";
const std::string kCategories = std::string(kComponentRoot) + "Category";

std::string MemberKey(const char* category, const GUID& id) {
    return kCategories + "\\" + category + "\\" + GuidText(id);
}

DWORD RefCount(const GUID& id) {
    StoredValue value = ReadValue(HKEY_LOCAL_MACHINE, ComponentKey(id), "RefCount");
    EXPECT_TRUE(value.found && value.type == REG_DWORD && value.data.size() == 4) << "no RefCount";
    DWORD count = 0;
    if (value.data.size() == 4) {
        std::memcpy(&count, value.data.data(), 4);
    }
    return count;
}

class ServerRegistrationTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        m_module = LoadLibraryA((ExecutableDirectory() + "\\" + kModuleFile).c_str());
        ASSERT_NE(nullptr, m_module);
    }
    void TearDown() override {
        FreeLibrary(m_module);
        LibraryTest::TearDown();
    }

    tagOVINTRFCRESULT Register(const GUID& id, const char* category, int byFileName) {
        return ov.OVRegisterServerEx(m_module, id, "Test Codec", category, "unused", nullptr, byFileName);
    }
    tagOVINTRFCRESULT Unregister(const GUID& id, const char* category) {
        return ov.OVUnregisterServer(id, category, nullptr, "unused");
    }
    std::string ModulePath() const { return ExecutableDirectory() + "\\" + kModuleFile; }

    HMODULE m_module = nullptr;
};

TEST_F(ServerRegistrationTest, RegistrationWritesNameFileAndCategory) {
    ASSERT_EQ(OVRESULT_OK,
              ov.OVRegisterServer(m_module, kFirstClass, "Test Codec", "Codecs", nullptr, nullptr));
    EXPECT_EQ("Test Codec", ReadValue(HKEY_LOCAL_MACHINE, ComponentKey(kFirstClass), nullptr).Text());
    StoredValue file = ReadValue(HKEY_LOCAL_MACHINE, ComponentKey(kFirstClass), "File");
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), file.type);
    EXPECT_STRCASEEQ(ModulePath().c_str(), file.Text().c_str());
    EXPECT_EQ(file.Text().size() + 1, file.data.size());
    EXPECT_EQ("Test Codec", ReadValue(HKEY_LOCAL_MACHINE, MemberKey("Codecs", kFirstClass), nullptr).Text());
    EXPECT_FALSE(ReadValue(HKEY_LOCAL_MACHINE, ComponentKey(kFirstClass), "RefCount").found);

    ASSERT_EQ(OVRESULT_OK, Unregister(kFirstClass, "Codecs"));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kVendorKey));
}

TEST_F(ServerRegistrationTest, RegistrationsByFileNameAreCounted) {
    ASSERT_EQ(OVRESULT_OK, Register(kFirstClass, "Codecs", 1));
    ASSERT_EQ(OVRESULT_OK, Register(kFirstClass, "Codecs", 1));
    EXPECT_EQ(2u, RefCount(kFirstClass));
    EXPECT_EQ(kModuleFile, ReadValue(HKEY_LOCAL_MACHINE, ComponentKey(kFirstClass), "File").Text());

    // A registration by full path keeps the count and records the path.
    ASSERT_EQ(OVRESULT_OK, Register(kFirstClass, nullptr, 0));
    EXPECT_EQ(2u, RefCount(kFirstClass));
    EXPECT_STRCASEEQ(ModulePath().c_str(),
                     ReadValue(HKEY_LOCAL_MACHINE, ComponentKey(kFirstClass), "File").Text().c_str());

    // Another category name only lowers the count while registrations remain.
    ASSERT_EQ(OVRESULT_OK, Unregister(kFirstClass, "Never Registered"));
    EXPECT_EQ(1u, RefCount(kFirstClass));
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, MemberKey("Codecs", kFirstClass)));

    ASSERT_EQ(OVRESULT_OK, Unregister(kFirstClass, "Codecs"));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, ComponentKey(kFirstClass)));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kVendorKey));
}

TEST_F(ServerRegistrationTest, ZeroCountWrapsAndStaysRegistered) {
    ASSERT_EQ(OVRESULT_OK, Register(kFirstClass, nullptr, 0));
    const DWORD zero = 0;
    WriteValue(HKEY_LOCAL_MACHINE, ComponentKey(kFirstClass), "RefCount", REG_DWORD, &zero, sizeof zero);
    ASSERT_EQ(OVRESULT_OK, Unregister(kFirstClass, nullptr));
    EXPECT_EQ(0xFFFFFFFFu, RefCount(kFirstClass));
}

TEST_F(ServerRegistrationTest, UnregistrationResults) {
    struct Case {
        const char* what;
        bool registered;
        const char* category;
        tagOVINTRFCRESULT expected;
        bool componentLeft;
        bool memberLeft;
    };
    const Case cases[] = {
        {"not registered, no category", false, nullptr, OVRESULT_OK, false, false},
        {"not registered, a category", false, "Codecs", OVRESULT_REGISTRY_ERROR, false, false},
        {"registered, another category", true, "Filters", OVRESULT_REGISTRY_ERROR, true, true},
        {"empty category", true, "", OVRESULT_INVALID_PARAMETER, true, true},
        {"registered, no category: the membership stays", true, nullptr, OVRESULT_OK, false, true},
        {"registered, its category", true, "Codecs", OVRESULT_OK, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteTree(HKEY_LOCAL_MACHINE, kVendorKey);
        if (c.registered) {
            ASSERT_EQ(OVRESULT_OK, Register(kFirstClass, "Codecs", 0));
        }
        EXPECT_EQ(c.expected, Unregister(kFirstClass, c.category));
        EXPECT_EQ(c.componentLeft, KeyExists(HKEY_LOCAL_MACHINE, ComponentKey(kFirstClass)));
        EXPECT_EQ(c.memberLeft, KeyExists(HKEY_LOCAL_MACHINE, MemberKey("Codecs", kFirstClass)));
    }
}

TEST_F(ServerRegistrationTest, RegistrationRefusalsWriteNothing) {
    int noModule = 0;
    const std::string tooLong(1100, 'c');
    struct Case {
        const char* what;
        HINSTANCE module;
        const char* name;
        const char* category;
        tagOVINTRFCRESULT expected;
    };
    const Case cases[] = {
        {"null module", nullptr, "Test Codec", nullptr, OVRESULT_INVALID_PARAMETER},
        {"handle of no module", reinterpret_cast<HINSTANCE>(&noModule), "Test Codec", nullptr,
         OVRESULT_INVALID_PARAMETER},
        {"empty category", m_module, "Test Codec", "", OVRESULT_INVALID_PARAMETER},
        {"category too long for a key path", m_module, "Test Codec", tooLong.c_str(),
         OVRESULT_INVALID_PARAMETER},
        {"null friendly name", m_module, nullptr, "Codecs", OVRESULT_REGISTRY_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int byFileName : {0, 1}) {
            EXPECT_EQ(c.expected, ov.OVRegisterServerEx(c.module, kFirstClass, c.name, c.category, nullptr,
                                                        nullptr, byFileName));
            EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kVendorKey));
        }
    }
}

TEST_F(ServerRegistrationTest, EmptyKeysArePrunedUpToWhatElseLivesThere) {
    struct Case {
        const char* what;
        const char* otherKey;   // below "SOFTWARE\Orvell Tech", created before unregistering
        const char* otherValue; // in "SOFTWARE\Orvell Tech"
        const char* expectedLeft;
    };
    const Case cases[] = {
        {"nothing else", nullptr, nullptr, nullptr},
        {"a value in the vendor key", nullptr, "Installed", "SOFTWARE\\Orvell Tech"},
        {"another product", "Other Product", nullptr, "SOFTWARE\\Orvell Tech\\Other Product"},
        {"another category", "Component Installed\\Category\\Filters\\{0}", nullptr,
         "SOFTWARE\\Orvell Tech\\Component Installed\\Category\\Filters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteTree(HKEY_LOCAL_MACHINE, kVendorKey);
        ASSERT_EQ(OVRESULT_OK, Register(kFirstClass, "Codecs", 0));
        if (c.otherKey != nullptr) {
            WriteString(HKEY_LOCAL_MACHINE, std::string(kVendorKey) + "\\" + c.otherKey, nullptr, "x");
        }
        if (c.otherValue != nullptr) {
            WriteString(HKEY_LOCAL_MACHINE, kVendorKey, c.otherValue, "yes");
        }
        ASSERT_EQ(OVRESULT_OK, Unregister(kFirstClass, "Codecs"));
        EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kCategories + "\\Codecs"));
        EXPECT_EQ(c.expectedLeft != nullptr, KeyExists(HKEY_LOCAL_MACHINE, kVendorKey));
        if (c.expectedLeft != nullptr) {
            EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, c.expectedLeft));
        }
    }
}

TEST_F(ServerRegistrationTest, RefusedMachineRootIsAccessDenied) {
    MachineRootRefusingWrites machineRoot;
    if (!machineRoot.AccessDenied()) {
        GTEST_SKIP() << "the platform lets no test make HKEY_LOCAL_MACHINE deny access";
    }
    EXPECT_EQ(OVRESULT_ACCESS_DENIED, Register(kFirstClass, "Codecs", 1));
}

TEST_F(ServerRegistrationTest, RegisteredByFileNameInstantiatesFromBesideTheExecutable) {
    ASSERT_EQ(OVRESULT_OK, Register(kFirstClass, nullptr, 1));
    void* object = nullptr;
    ASSERT_EQ(OVRESULT_OK,
              ov.OVCreateInstance(kFirstClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object));
    static_cast<IUnknown*>(object)->Release();
    ov.OVFreeUnusedLibraries();
}

} // namespace
} // namespace componentlib_test
