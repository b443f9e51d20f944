// SPDX-License-Identifier: LGPL-2.1-or-later
// CoCreateInstance, CoGetClassObject and CoFreeUnusedLibraries with test servers registered under
// HKEY_CLASSES_ROOT\CLSID, on both targets.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "tests/platform/support/ScratchKeys.h"
#include "tests/platform/com/TestServer.h"
#include "platform/com.h"

namespace {

const CLSID kUnregisteredClass = {
    0x8D0C4F7E, 0x2B51, 0x4C36, {0x9A, 0x0D, 0x3E, 0x5F, 0x7A, 0x1B, 0x2C, 0x03}};
const CLSID kClassWithoutEntry = {
    0x8D0C4F7E, 0x2B51, 0x4C36, {0x9A, 0x0D, 0x3E, 0x5F, 0x7A, 0x1B, 0x2C, 0x04}};
const CLSID kClassWithMissingFile = {
    0x8D0C4F7E, 0x2B51, 0x4C36, {0x9A, 0x0D, 0x3E, 0x5F, 0x7A, 0x1B, 0x2C, 0x05}};
const CLSID kClassWithoutServerKey = {
    0x8D0C4F7E, 0x2B51, 0x4C36, {0x9A, 0x0D, 0x3E, 0x5F, 0x7A, 0x1B, 0x2C, 0x06}};

std::string ClassKey(REFCLSID clsid) {
    OLECHAR text[39];
    StringFromGUID2(clsid, text, 39);
    std::string key = "CLSID\\";
    for (const OLECHAR* at = text; *at; ++at) {
        key += static_cast<char>(*at);
    }
    return key;
}

// The full Windows path of a module beside the test program.
std::string BesideProgram(const char* file) {
    char directory[MAX_PATH];
    GetModuleFileNameA(nullptr, directory, MAX_PATH);
    PathRemoveFileSpecA(directory);
    char path[MAX_PATH];
    PathCombineA(path, directory, file);
    return path;
}

void SetString(HKEY key, const char* name, const std::string& text) {
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                            static_cast<DWORD>(text.size() + 1)));
}

// Registers the test classes for the life of a test and keeps COM initialised on the test's thread.
class ComClassesTest : public testing::Test {
protected:
    void SetUp() override {
        Register(kTestObjectClass, BesideProgram(kTestServerFile));
        Register(kRefusedClass, BesideProgram(kTestServerFile));
        Register(kClassWithoutEntry, BesideProgram(kServerWithoutEntryFile));
        Register(kClassWithMissingFile, BesideProgram("psvc_missing.dll"));
        ScopedKey key;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CLASSES_ROOT, ClassKey(kClassWithoutServerKey).c_str(),
                                                 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.Out(), nullptr));
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    }
    void TearDown() override {
        CoFreeUnusedLibraries();
        CoUninitialize();
        for (REFCLSID clsid : {kTestObjectClass, kRefusedClass, kClassWithoutEntry, kClassWithMissingFile,
                               kClassWithoutServerKey}) {
            SHDeleteKeyA(HKEY_CLASSES_ROOT, ClassKey(clsid).c_str());
        }
    }

    static void Register(REFCLSID clsid, const std::string& file) {
        ScopedKey key;
        ASSERT_EQ(ERROR_SUCCESS,
                  RegCreateKeyExA(HKEY_CLASSES_ROOT, (ClassKey(clsid) + "\\InprocServer32").c_str(), 0,
                                  nullptr, 0, KEY_ALL_ACCESS, nullptr, key.Out(), nullptr));
        SetString(key, nullptr, file);
        // Windows and Wine keep idle servers of other threading models loaded for ten minutes more.
        SetString(key, "ThreadingModel", "Apartment");
    }
};

TEST_F(ComClassesTest, CreatesARegisteredInProcessClass) {
    IPersist* persist = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(kTestObjectClass, nullptr, CLSCTX_INPROC_SERVER, IID_IPersist,
                                     reinterpret_cast<void**>(&persist)));
    ASSERT_NE(nullptr, persist);
    CLSID classId = GUID_NULL;
    EXPECT_EQ(S_OK, persist->GetClassID(&classId));
    EXPECT_TRUE(IsEqualCLSID(kTestObjectClass, classId));
    EXPECT_EQ(0u, persist->Release());
}

TEST_F(ComClassesTest, ClassObjectIsTheServersFactory) {
    IClassFactory* factory = nullptr;
    ASSERT_EQ(S_OK, CoGetClassObject(kTestObjectClass, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                     reinterpret_cast<void**>(&factory)));
    IUnknown* object = nullptr;
    EXPECT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object)));
    ASSERT_NE(nullptr, object);
    object->Release();
    factory->Release();
}

TEST_F(ComClassesTest, FailuresGiveWindowsResults) {
    const struct Case {
        const char* label;
        const CLSID* clsid;
        const IID* iid;
        HRESULT expected;
    } cases[] = {
        {"unregistered class", &kUnregisteredClass, &IID_IUnknown, REGDB_E_CLASSNOTREG},
        {"class key without InprocServer32", &kClassWithoutServerKey, &IID_IUnknown, REGDB_E_CLASSNOTREG},
        {"class the server refuses", &kRefusedClass, &IID_IUnknown, CLASS_E_CLASSNOTAVAILABLE},
        {"interface the object lacks", &kTestObjectClass, &IID_IClassFactory, E_NOINTERFACE},
        {"server without DllGetClassObject", &kClassWithoutEntry, &IID_IUnknown, CO_E_DLLNOTFOUND},
    };
    for (const Case& test : cases) {
        void* object = reinterpret_cast<void*>(1);
        EXPECT_EQ(test.expected,
                  CoCreateInstance(*test.clsid, nullptr, CLSCTX_INPROC_SERVER, *test.iid, &object))
            << test.label;
        EXPECT_EQ(nullptr, object) << test.label;
    }
    void* object = reinterpret_cast<void*>(1);
    const HRESULT missingFile =
        CoCreateInstance(kClassWithMissingFile, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object);
    EXPECT_EQ(nullptr, object);
#ifdef _WIN32
    // Wine answers E_ACCESSDENIED where Windows passes on the loader's error.
    EXPECT_TRUE(missingFile == E_ACCESSDENIED || missingFile == HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND))
        << missingFile;
#else
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND), missingFile);
#endif
    EXPECT_EQ(E_POINTER,
              CoCreateInstance(kTestObjectClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, nullptr));
    EXPECT_EQ(E_INVALIDARG,
              CoGetClassObject(kTestObjectClass, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, nullptr));
}

TEST_F(ComClassesTest, FreeUnusedLibrariesReleasesOnlyIdleServers) {
    IUnknown* object = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(kTestObjectClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                     reinterpret_cast<void**>(&object)));
    CoFreeUnusedLibraries();
    EXPECT_NE(nullptr, GetModuleHandleA(kTestServerFile)) << "an object is still alive";
    object->Release();
    CoFreeUnusedLibraries();
    EXPECT_EQ(nullptr, GetModuleHandleA(kTestServerFile));
    // Created again after the unload, the server is loaded afresh.
    ASSERT_EQ(S_OK, CoCreateInstance(kTestObjectClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                     reinterpret_cast<void**>(&object)));
    object->Release();
}

TEST(ComWithoutInitialisationTest, CreationNeedsCoInitialize) {
    HRESULT result = S_OK;
    std::thread([&] {
        void* object = nullptr;
        result = CoCreateInstance(kTestObjectClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object);
    }).join();
    EXPECT_EQ(CO_E_NOTINITIALIZED, result);
}

} // namespace
