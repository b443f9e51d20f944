// SPDX-License-Identifier: LGPL-2.1-or-later
// Modules: the load count, DllMain calls, the search for bare names, exports, and the module's file name,
// against a small test module built beside the test program.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/win32.h"
#include "tests/platform/support/TempDirectory.h"
#ifndef _WIN32
#include <cstdlib>

#include "platform/linux/helpers/module.h"
#endif

namespace {

const char* const testModule = "platformtestmodule.dll";
const char* const refusingModule = "platformrefusingmodule.dll";

typedef LONG (*AttachCallsFunction)();
typedef void (*LogDetachFunction)(LONG*);
typedef HMODULE (*OwnHandleFunction)();

template <class F> F Export(HMODULE module, const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

std::string ExecutableDirectory() {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    EXPECT_GT(length, 0u);
    PathRemoveFileSpecA(path);
    return path;
}

TEST(Modules, CountLoadsAndCallDllMainOnFirstLoadAndLastFree) {
    ASSERT_EQ(GetModuleHandleA(testModule), nullptr) << "the module must not be loaded yet";
    const HMODULE module = LoadLibraryA(testModule);
    ASSERT_NE(module, nullptr) << GetLastError();
    const auto attachCalls = Export<AttachCallsFunction>(module, "TestModuleAttachCalls");
    const auto logDetach = Export<LogDetachFunction>(module, "TestModuleLogDetach");
    ASSERT_NE(attachCalls, nullptr);
    ASSERT_NE(logDetach, nullptr);
    EXPECT_EQ(attachCalls(), 1);
    LONG detachCalls = 0;
    logDetach(&detachCalls);

    // Every name of the same file is the same module: without extension, in other case, by full path.
    EXPECT_EQ(LoadLibraryA("platformtestmodule"), module);
    EXPECT_EQ(LoadLibraryA((ExecutableDirectory() + "\\" + testModule).c_str()), module);
    EXPECT_EQ(GetModuleHandleA("PlatformTestModule.DLL"), module); // not counted
    EXPECT_EQ(GetModuleHandleA("platformtestmodule"), module);
    EXPECT_EQ(attachCalls(), 1);

    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_EQ(detachCalls, 0);
    EXPECT_EQ(GetModuleHandleA(testModule), module);
    EXPECT_TRUE(FreeLibrary(module)); // the third load's free is the last
    EXPECT_EQ(detachCalls, 1);
    SetLastError(0);
    EXPECT_EQ(GetModuleHandleA(testModule), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

TEST(Modules, RefusedAttachFailsTheLoad) {
    SetLastError(0);
    EXPECT_EQ(LoadLibraryA(refusingModule), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DLL_INIT_FAILED));
    EXPECT_EQ(GetModuleHandleA(refusingModule), nullptr);
}

TEST(Modules, ReportWindowsErrorsForWhatIsMissing) {
    SetLastError(0);
    EXPECT_EQ(LoadLibraryA("no-such-module.dll"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));

    const HMODULE module = LoadLibraryA(testModule);
    ASSERT_NE(module, nullptr);
    struct Lookup {
        LPCSTR name;
        const char* label;
    };
    const Lookup missing[] = {
        {"NoSuchExport", "unknown name"},
        {"GetLastError", "a platform function, which the module does not export"},
        {reinterpret_cast<LPCSTR>(static_cast<UINT_PTR>(5000)), "an ordinal the module does not have"},
    };
    for (const Lookup& lookup : missing) {
        SetLastError(0);
        EXPECT_EQ(GetProcAddress(module, lookup.name), nullptr) << lookup.label;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND)) << lookup.label;
    }
    EXPECT_TRUE(FreeLibrary(module));

    HMODULE bogus = reinterpret_cast<HMODULE>(static_cast<UINT_PTR>(0x12345000));
    char name[MAX_PATH];
    SetLastError(0);
    EXPECT_EQ(GetModuleFileNameA(bogus, name, MAX_PATH), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    SetLastError(0);
    EXPECT_FALSE(FreeLibrary(bogus));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

TEST(Modules, RefuseAFileThatIsNoModule) {
    TempDirectory temp;
    const std::string path = temp.WriteFile("bogus.dll", "this is no module");
    SetLastError(0);
    EXPECT_EQ(LoadLibraryA(path.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_EXE_FORMAT));
}

TEST(Modules, KnowTheirOwnHandleAndFileName) {
    const HMODULE module = LoadLibraryA(testModule);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(Export<OwnHandleFunction>(module, "TestModuleOwnHandle")(), module);

    char name[MAX_PATH];
    const DWORD length = GetModuleFileNameA(module, name, MAX_PATH);
    const std::string expected = ExecutableDirectory() + "\\" + testModule;
    EXPECT_EQ(length, expected.size());
    EXPECT_EQ(lstrcmpiA(name, expected.c_str()), 0) << name;
    EXPECT_EQ(name[1], ':'); // a Windows path, drive and all

    // Too small: cut to the buffer, the buffer's size returned.
    char small[6];
    SetLastError(0);
    EXPECT_EQ(GetModuleFileNameA(module, small, sizeof small), static_cast<DWORD>(sizeof small));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(std::string(small, 5), expected.substr(0, 5));
#ifndef _WIN32
    EXPECT_EQ(small[5], 0); // terminated as Windows has done since Vista; Wine does not terminate
#endif
    SetLastError(0);
    EXPECT_EQ(GetModuleFileNameA(module, small, 0), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

    EXPECT_EQ(GetModuleHandleA(nullptr), GetModuleHandleA(nullptr));
    EXPECT_NE(GetModuleHandleA(nullptr), nullptr);
    EXPECT_TRUE(FreeLibrary(module));
}

#ifndef _WIN32
TEST(Modules, SearchScrivanePathForBareNames) {
    TempDirectory temp;
    const std::filesystem::path copy = TempDirectory::HostPath(temp / "searchpathmodule.dll");
    std::filesystem::copy_file(
        std::filesystem::path(TempDirectory::HostPath(ExecutableDirectory())) / testModule, copy);

    const char* saved = std::getenv("SCRIVANE_PATH");
    const std::string savedPath = saved ? saved : "";
    unsetenv("SCRIVANE_PATH");
    EXPECT_EQ(LoadLibraryA("searchpathmodule.dll"), nullptr);
    setenv("SCRIVANE_PATH", ("/nonexistent::" + copy.parent_path().string()).c_str(), 1);
    const HMODULE module = LoadLibraryA("searchpathmodule");
    if (saved) {
        setenv("SCRIVANE_PATH", savedPath.c_str(), 1);
    } else {
        unsetenv("SCRIVANE_PATH");
    }
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(GetModuleHandleA("searchpathmodule.dll"), module);
    EXPECT_EQ(
        platform::ModuleFromAddress(reinterpret_cast<void*>(GetProcAddress(module, "TestModuleAttachCalls"))),
        module);
    EXPECT_TRUE(FreeLibrary(module));
}

TEST(Modules, ExportByNameOnlyAndIgnoreThreadCalls) {
    // ELF modules have no ordinals; on Windows the mingw module's ordinal 1 is its first export. Windows
    // also refuses DisableThreadLibraryCalls to a module with static thread-local storage, as mingw's are.
    const HMODULE module = LoadLibraryA(testModule);
    ASSERT_NE(module, nullptr);
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(module, reinterpret_cast<LPCSTR>(static_cast<UINT_PTR>(1))), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    EXPECT_TRUE(DisableThreadLibraryCalls(module));
    EXPECT_TRUE(FreeLibrary(module));
}

TEST(Modules, ThatStayMappedAreGoneAfterTheirLastFree) {
    const char* const name = "platformnodeletemodule.dll";
    HMODULE module = LoadLibraryA(name);
    ASSERT_NE(module, nullptr);
    LONG detachCalls = 0;
    Export<LogDetachFunction>(module, "TestModuleLogDetach")(&detachCalls);
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_EQ(detachCalls, 1);
    EXPECT_EQ(GetModuleHandleA(name), nullptr);
    char path[MAX_PATH];
    EXPECT_EQ(GetModuleFileNameA(module, path, MAX_PATH), 0u);

    module = LoadLibraryA(name); // the same image, attached again
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(Export<AttachCallsFunction>(module, "TestModuleAttachCalls")(), 2);
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_EQ(detachCalls, 2);
}

TEST(Modules, FindModulesLinkedIntoTheProcess) {
    // The platform library is linked into the test program, not loaded by LoadLibraryA.
    const HMODULE platform = platform::ModuleFromAddress(reinterpret_cast<void*>(&GetLastError));
    ASSERT_NE(platform, nullptr);
    EXPECT_EQ(GetModuleHandleA("libscrivane-platform.so.3"), platform);
    EXPECT_NE(GetProcAddress(platform, "GetLastError"), nullptr);
    EXPECT_EQ(LoadLibraryA("libscrivane-platform.so.3"), platform);
    EXPECT_TRUE(FreeLibrary(platform));
    EXPECT_EQ(platform::ModuleFromAddress(nullptr), nullptr);
    // The program's own handle is the module that holds its code.
    EXPECT_EQ(platform::ModuleFromAddress(reinterpret_cast<void*>(&ExecutableDirectory)),
              GetModuleHandleA(nullptr));
}
#endif

} // namespace
