// SPDX-License-Identifier: LGPL-2.1-or-later
// The platform's C functions when memory runs out: each is called with its first, second, third, ...
// allocation failing until a call needs no more than it was allowed, and each answers its success or its
// out-of-memory error (ERROR_NOT_ENOUGH_MEMORY, returned or as the last error), never an exception, which
// a C caller could not catch. This program replaces the global operator new, so it runs alone.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "tests/platform/support/TempDirectory.h"
#include "tests/support/allocation/FailingAllocations.h"
#include "platform/win32.h"

namespace {

// The scratch names, made before the sweep so that only the platform meets the failing allocations.
struct Scratch {
    // Members are initialised in the order of declaration, and the paths below are built from this
    // one, so it has to stay first.
    TempDirectory directory;
    std::string file = directory.WriteFile("file.txt");
    std::string missing = directory / "missing";
    std::string ini = directory / "settings.ini";
    std::string made = directory / "made";
    // The process id keeps two runs at the same time from sharing one mapping through its name.
    std::string mappingName = "ScrivaneTest.OutOfMemory." + std::to_string(GetCurrentProcessId());
};

// A call's Win32 error: 0 for success.
struct Call {
    const char* name;
    std::function<DWORD(Scratch&)> call;
};

void PrintTo(const Call& call, std::ostream* out) {
    *out << call.name;
}

// The argument is evaluated before the body runs, so GetLastError reports on the call made inside
// it. No other platform call may come between the two.
DWORD LastErrorUnless(bool succeeded) {
    return succeeded ? 0 : GetLastError();
}

// Each step runs only if the one before it succeeded, so status holds the first error. The key is
// closed and deleted even after a failed step, so that the next round can start without it.
DWORD MakeAndDeleteKey(Scratch&) {
    HKEY key = nullptr;
    LSTATUS status = RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\ScrivaneOutOfMemory\\Sub", 0, nullptr, 0,
                                     KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS) {
        return static_cast<DWORD>(status);
    }
    const DWORD value = 7;
    status = RegSetValueExA(key, "v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    if (status == ERROR_SUCCESS) {
        DWORD read = 0, size = sizeof read;
        status = RegQueryValueExA(key, "v", nullptr, nullptr, reinterpret_cast<BYTE*>(&read), &size);
    }
    if (status == ERROR_SUCCESS) {
        char name[64];
        DWORD length = sizeof name;
        status = RegEnumValueA(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr);
    }
    RegCloseKey(key);
    const LSTATUS deleted =
        static_cast<LSTATUS>(SHDeleteKeyA(HKEY_CURRENT_USER, "Software\\ScrivaneOutOfMemory"));
    // An error from the earlier steps takes precedence, and the result of the deletion counts only
    // when they all succeeded.
    return static_cast<DWORD>(status != ERROR_SUCCESS ? status : deleted);
}

DWORD OpenAndEnumerate(Scratch&) {
    HKEY key = nullptr;
    LSTATUS status = RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &key);
    if (status != ERROR_SUCCESS) {
        return static_cast<DWORD>(status);
    }
    DWORD subkeys = 0;
    status = RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr);
    // Without a subkey there is nothing to enumerate, and asking for index 0 would give an error
    // that has nothing to do with memory.
    if (status == ERROR_SUCCESS && subkeys > 0) {
        char name[256];
        DWORD length = sizeof name;
        status = RegEnumKeyExA(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr);
    }
    RegCloseKey(key);
    return static_cast<DWORD>(status);
}

DWORD NamedMapping(Scratch& s) {
    HANDLE mapping =
        CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 65536, s.mappingName.c_str());
    if (!mapping) {
        return GetLastError();
    }
    // The first handle is still open, which keeps the named object alive for this second one to
    // find.
    HANDLE other = OpenFileMappingA(FILE_MAP_READ, FALSE, s.mappingName.c_str());
    DWORD error = LastErrorUnless(other != nullptr);
    // A length of 0 maps the whole object, from offset 0 to its end.
    void* view = error ? nullptr : MapViewOfFile(other, FILE_MAP_READ, 0, 0, 0);
    if (!error) {
        error = LastErrorUnless(view != nullptr);
    }
    // The cleanup runs on success and failure alike, because a handle or view left over from one
    // round would carry into the next. The error is held in a variable, so closing the handles
    // cannot replace it.
    if (view && !UnmapViewOfFile(view)) {
        error = GetLastError();
    }
    if (other) {
        CloseHandle(other);
    }
    CloseHandle(mapping);
    return error;
}

DWORD LoadAModule(Scratch&) {
    HMODULE module = LoadLibraryA("platformtestmodule.dll");
    if (!module) {
        return GetLastError();
    }
    char path[MAX_PATH];
    DWORD error = LastErrorUnless(GetModuleFileNameA(module, path, sizeof path) != 0);
    if (!error) {
        error = LastErrorUnless(GetModuleHandleA("platformtestmodule") == module);
    }
    if (!error) {
        // The module may or may not export DllMain. Finding it and being told that it does not
        // exist both count as success, so only another error, such as running out of memory, is
        // reported.
        error = LastErrorUnless(GetProcAddress(module, "DllMain") != nullptr ||
                                GetLastError() == ERROR_PROC_NOT_FOUND);
    }
    // The load is balanced on every path after it succeeded, so each round finds the same load
    // count.
    FreeLibrary(module);
    return error;
}

DWORD WriteAndReadProfile(Scratch& s) {
    if (!WritePrivateProfileStringA("section", "key", "value", s.ini.c_str())) {
        return GetLastError();
    }
    char text[32];
    // The length returned leaves out the terminator, so reading "value" back gives 5. The empty
    // default would give 0 and turn a failed read into an error.
    return LastErrorUnless(GetPrivateProfileStringA("section", "key", "", text, sizeof text, s.ini.c_str()) ==
                           5);
}

DWORD FilesAndPaths(Scratch& s) {
    char full[MAX_PATH];
    // The chain stops at the first call that fails, so the last error belongs to that call. The
    // buffer is overwritten freely because only success matters here.
    if (GetFullPathNameA(s.file.c_str(), sizeof full, full, nullptr) == 0 ||
        GetCurrentDirectoryA(sizeof full, full) == 0 || GetTempPathA(sizeof full, full) == 0 ||
        GetFileAttributesA(s.file.c_str()) == INVALID_FILE_ATTRIBUTES ||
        !SetFileAttributesA(s.file.c_str(), FILE_ATTRIBUTE_NORMAL)) {
        return GetLastError();
    }
    // This call is meant to fail. ERROR_FILE_NOT_FOUND is the right answer for the missing name,
    // and any other last error, such as out of memory, is passed on as the result.
    if (GetFileAttributesA(s.missing.c_str()) != INVALID_FILE_ATTRIBUTES ||
        GetLastError() != ERROR_FILE_NOT_FOUND) {
        return GetLastError();
    }
    if (!CreateDirectoryA(s.made.c_str(), nullptr)) {
        return GetLastError();
    }
    // If the removal fails the directory stays behind, and the sweep deletes it before the next
    // round.
    return LastErrorUnless(RemoveDirectoryA(s.made.c_str()));
}

bool OutOfMemory(DWORD error) {
    return error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_OUTOFMEMORY;
}

class PlatformOutOfMemoryTest : public ::testing::TestWithParam<Call> {};

TEST_P(PlatformOutOfMemoryTest, AnswersOutOfMemoryInsteadOfThrowing) {
    const Call& c = GetParam();
    Scratch scratch;
    // This first run shows that the call works at all. Whatever the platform sets up once and
    // keeps is then in place before the counted rounds begin.
    ASSERT_EQ(0u, c.call(scratch)) << "with every allocation granted";
    long failures = 0;
    // A call that makes three allocations each time takes four rounds: with 0, 1 and 2 allowed it
    // meets a failure, and with 3 it completes and ends the loop with failures at 3.
    for (long allowed = 0;; ++allowed) {
        // The starting value is neither success nor an out-of-memory error, so it cannot pass for
        // an answer from the call.
        DWORD error = ERROR_INVALID_FUNCTION;
        bool threw = false;
        failingallocations::Arm(allowed);
        // The exception is only noted here, so that Disarm runs before any assertion. Building a
        // failure message allocates memory itself and would fail while the allocations are still
        // armed.
        try {
            error = c.call(scratch);
        } catch (...) {
            threw = true;
        }
        const bool failed = failingallocations::Disarm();
        ASSERT_FALSE(threw) << "an exception left " << c.name << " with " << allowed
                            << " allocations allowed";
        if (!failed) {
            EXPECT_EQ(0u, error) << "with every allocation granted";
            break;
        }
        ++failures;
        // Success is accepted although an allocation failed, because the platform may be able to
        // do without it.
        EXPECT_TRUE(error == 0 || OutOfMemory(error))
            << c.name << " answered " << error << " with " << allowed << " allocations allowed";
        // A round that broke off halfway may have left the settings file or the directory, and an
        // existing directory would make the next CreateDirectoryA fail. The results are ignored
        // because either may be absent.
        DeleteFileA(scratch.ini.c_str());
        RemoveDirectoryA(scratch.made.c_str());
    }
    // With no failure at all the loop would end in its first round without having tested anything.
    EXPECT_GT(failures, 0) << "the sweep reached the platform";
}

// The last argument turns each name into part of the test's name, so the names have to be unique
// and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Functions, PlatformOutOfMemoryTest,
    ::testing::Values(Call{"MakeAndDeleteKey", MakeAndDeleteKey}, Call{"OpenAndEnumerate", OpenAndEnumerate},
                      Call{"NamedMapping", NamedMapping}, Call{"LoadAModule", LoadAModule},
                      Call{"WriteAndReadProfile", WriteAndReadProfile}, Call{"FilesAndPaths", FilesAndPaths}),
    [](const ::testing::TestParamInfo<Call>& info) { return std::string(info.param.name); });

} // namespace
