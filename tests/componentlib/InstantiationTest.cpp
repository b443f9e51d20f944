// SPDX-License-Identifier: LGPL-2.1-or-later
// OVCreateInstance and OVFreeUnusedLibraries with real component modules: where the module file is looked
// for, what each failure reports and releases, and how the loaded modules are counted and released.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "tests/componentlib/TestComponent.h"
#include "tests/componentlib/RegistryOracle.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace componentlib_test {
namespace {

const char kComponentFile[] = "ovtest-component.dll";
const char kOnlyElsewhereFile[] = "ovtest-elsewhere.dll";

std::string BesideExecutable(const char* file) {
    return ExecutableDirectory() + "\\" + file;
}
std::string ElsewhereDirectory() {
    return ExecutableDirectory() + "\\componentlib-elsewhere";
}
std::string Elsewhere(const char* file) {
    return ElsewhereDirectory() + "\\" + file;
}

// Changes the current directory for the lifetime of the object.
class CurrentDirectory {
public:
    explicit CurrentDirectory(const std::string& windowsPath) {
        char previous[MAX_PATH];
        m_previous.assign(previous, GetCurrentDirectoryA(sizeof previous, previous));
        Change(windowsPath);
    }
    ~CurrentDirectory() { Change(m_previous); }

private:
    static void Change(const std::string& windowsPath) {
#ifdef _WIN32
        EXPECT_TRUE(SetCurrentDirectoryA(windowsPath.c_str())) << windowsPath;
#else
        // The tests live below Z:\, which is / here.
        std::string host = windowsPath.substr(windowsPath.rfind(':') + 1);
        for (char& c : host) {
            c = c == '\\' ? '/' : c;
        }
        EXPECT_EQ(0, chdir(host.c_str())) << host;
#endif
    }
    std::string m_previous;
};

// The ".sxs" marker beside the executable, as a file or as a directory.
enum class Marker { None, File, Directory };

class SideBySideMarker {
public:
    explicit SideBySideMarker(Marker kind) : m_kind(kind), m_path(ExecutablePath() + ".sxs") {
        if (kind == Marker::File) {
            // Any file will do; the profile function is the platform's simplest way to make one.
            EXPECT_TRUE(WritePrivateProfileStringA("marker", "side-by-side", "1", m_path.c_str()));
        } else if (kind == Marker::Directory) {
            EXPECT_TRUE(CreateDirectoryA(m_path.c_str(), nullptr));
        }
    }
    ~SideBySideMarker() {
        if (m_kind == Marker::File) {
            DeleteFileA(m_path.c_str());
        } else if (m_kind == Marker::Directory) {
            RemoveDirectoryA(m_path.c_str());
        }
    }

private:
    Marker m_kind;
    std::string m_path;
};

class Outer : public IUnknown {
public:
    STDMETHODIMP QueryInterface(REFIID, void** object) override {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 1; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
};

class InstantiationTest : public LibraryTest {
protected:
    void RegisterFile(const GUID& classId, const std::string& file) {
        WriteString(HKEY_LOCAL_MACHINE, ComponentKey(classId), "File", file);
    }

    static std::string ModulePathOf(void* object) {
        char path[MAX_PATH] = {};
        static_cast<ITestObject*>(object)->GetModulePath(path, sizeof path);
        return path;
    }

    static bool Loaded(const std::string& path) { return GetModuleHandleA(path.c_str()) != nullptr; }
};

TEST_F(InstantiationTest, FindsTheModuleFile) {
    struct Case {
        const char* what;
        bool bareName;
        const char* file;
        Marker marker;
        bool expectBesideExecutable;
    };
    const Case cases[] = {
        {"a bare name is beside the executable", true, kComponentFile, Marker::None, true},
        {"a path without marker stays", false, kComponentFile, Marker::None, false},
        {"a marker file prefers the file beside the executable", false, kComponentFile, Marker::File, true},
        {"a marker directory does too", false, kComponentFile, Marker::Directory, true},
        {"with the file missing beside the executable the path stays", false, kOnlyElsewhereFile,
         Marker::File, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RegisterFile(kFirstClass, c.bareName ? std::string(c.file) : Elsewhere(c.file));
        SideBySideMarker marker(c.marker);
        void* object = nullptr;
        ASSERT_EQ(OVRESULT_OK, ov.OVCreateInstance(kFirstClass, nullptr, CLSCTX_INPROC_SERVER,
                                                   kTestObjectInterface, &object));
        std::string expected = c.expectBesideExecutable ? BesideExecutable(c.file) : Elsewhere(c.file);
        EXPECT_STRCASEEQ(expected.c_str(), ModulePathOf(object).c_str());
        static_cast<IUnknown*>(object)->Release();
        ov.OVFreeUnusedLibraries();
        EXPECT_FALSE(Loaded(expected));
    }
}

TEST_F(InstantiationTest, BareNameIsNotLookedForInTheCurrentDirectory) {
    RegisterFile(kFirstClass, kOnlyElsewhereFile);
    CurrentDirectory inElsewhere(ElsewhereDirectory());
    void* object = nullptr;
    EXPECT_EQ(OVRESULT_LOAD_FAILED,
              ov.OVCreateInstance(kFirstClass, nullptr, CLSCTX_INPROC_SERVER, kTestObjectInterface, &object));
    EXPECT_EQ(nullptr, object);
}

TEST_F(InstantiationTest, FailuresReportTheirStepAndReleaseTheModule) {
    Outer outer;
    const DWORD fileAsNumber = 7;
    struct Case {
        const char* what;
        const GUID* classId;
        const char* file; // null: "File" is a REG_DWORD; empty: nothing is registered
        IUnknown* outer;
        const IID* interfaceId;
        tagOVINTRFCRESULT expected;
    };
    const Case cases[] = {
        {"not registered", &kFirstClass, "", nullptr, &kTestObjectInterface, OVRESULT_NOT_REGISTERED},
        {"File is no string", &kFirstClass, nullptr, nullptr, &kTestObjectInterface, OVRESULT_NOT_REGISTERED},
        {"File is missing", &kFirstClass, "ovtest-missing.dll", nullptr, &kTestObjectInterface,
         OVRESULT_LOAD_FAILED},
        {"no DllGetClassObject", &kFirstClass, "ovtest-noentry.dll", nullptr, &kTestObjectInterface,
         OVRESULT_NO_CLASS_OBJECT_ENTRY},
        {"class unknown to the module", &kUnknownClass, kComponentFile, nullptr, &kTestObjectInterface,
         OVRESULT_CLASS_OBJECT_FAILED},
        {"aggregation refused", &kFirstClass, kComponentFile, &outer, &kTestObjectInterface,
         OVRESULT_CREATE_FAILED},
        {"interface not offered", &kFirstClass, kComponentFile, nullptr, &IID_IPersist,
         OVRESULT_CREATE_FAILED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteTree(HKEY_LOCAL_MACHINE, kVendorKey);
        if (c.file == nullptr) {
            WriteValue(HKEY_LOCAL_MACHINE, ComponentKey(*c.classId), "File", REG_DWORD, &fileAsNumber,
                       sizeof fileAsNumber);
        } else if (c.file[0] != '\0') {
            RegisterFile(*c.classId, c.file);
        }
        void* object = &outer;
        EXPECT_EQ(c.expected,
                  ov.OVCreateInstance(*c.classId, c.outer, CLSCTX_INPROC_SERVER, *c.interfaceId, &object));
        EXPECT_EQ(nullptr, object);
        if (c.file != nullptr && c.file[0] != '\0') {
            EXPECT_FALSE(Loaded(BesideExecutable(c.file)));
        }
    }
}

TEST_F(InstantiationTest, EveryInstanceHoldsOneLoadUntilTheModuleAgreesToGo) {
    RegisterFile(kFirstClass, kComponentFile);
    RegisterFile(kSecondClass, kComponentFile);
    // The test's own load keeps the counters readable after the library has let go.
    HMODULE own = LoadLibraryA(BesideExecutable(kComponentFile).c_str());
    ASSERT_NE(nullptr, own);
    auto counters = reinterpret_cast<GetCountersFunction>(
        reinterpret_cast<void*>(GetProcAddress(own, "GetTestComponentCounters")))();
    const TestComponentCounters before = *counters;

    void* first = nullptr;
    void* second = nullptr;
    ASSERT_EQ(OVRESULT_OK,
              ov.OVCreateInstance(kFirstClass, nullptr, CLSCTX_INPROC_SERVER, kTestObjectInterface, &first));
    ASSERT_EQ(OVRESULT_OK,
              ov.OVCreateInstance(kSecondClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &second));
    EXPECT_EQ(before.classObjectCalls + 2, counters->classObjectCalls);

    ov.OVFreeUnusedLibraries(); // both entries asked, both refuse while their objects live
    EXPECT_EQ(before.canUnloadNowCalls + 2, counters->canUnloadNowCalls);

    static_cast<IUnknown*>(first)->Release();
    static_cast<IUnknown*>(second)->Release();
    ov.OVFreeUnusedLibraries(); // both agree and are released
    EXPECT_EQ(before.canUnloadNowCalls + 4, counters->canUnloadNowCalls);
    ov.OVFreeUnusedLibraries(); // no entry is left
    EXPECT_EQ(before.canUnloadNowCalls + 4, counters->canUnloadNowCalls);

    FreeLibrary(own);
    EXPECT_FALSE(Loaded(BesideExecutable(kComponentFile)));
}

TEST_F(InstantiationTest, ModuleWithoutCanUnloadNowIsNeverReleased) {
    RegisterFile(kFirstClass, "ovtest-pinned.dll");
    void* object = nullptr;
    ASSERT_EQ(OVRESULT_OK,
              ov.OVCreateInstance(kFirstClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object));
    static_cast<IUnknown*>(object)->Release();
    ov.OVFreeUnusedLibraries();
    ov.OVFreeUnusedLibraries();
    EXPECT_TRUE(Loaded(BesideExecutable("ovtest-pinned.dll")));
}

TEST_F(InstantiationTest, ConcurrentInstantiationAndUnloadingKeepTheListWhole) {
    RegisterFile(kFirstClass, kComponentFile);
    const int kThreads = 4;
    const int kRounds = 40;
    std::vector<std::thread> threads;
    std::vector<int> failures(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([this, t, &failures] {
            for (int round = 0; round < kRounds; ++round) {
                void* object = nullptr;
                if (ov.OVCreateInstance(kFirstClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object) !=
                    OVRESULT_OK) {
                    ++failures[t];
                    continue;
                }
                static_cast<IUnknown*>(object)->Release();
                ov.OVFreeUnusedLibraries();
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(0, failures[t]) << "thread " << t;
    }
    ov.OVFreeUnusedLibraries();
    EXPECT_FALSE(Loaded(BesideExecutable(kComponentFile)));
}

} // namespace
} // namespace componentlib_test
