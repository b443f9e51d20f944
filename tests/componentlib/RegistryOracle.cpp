// SPDX-License-Identifier: LGPL-2.1-or-later
// What the component registry library's tests share.
#include "tests/componentlib/RegistryOracle.h"

#include <cstdlib>

#ifndef _WIN32
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace componentlib_test {

const char kVendorKey[] = "SOFTWARE\\Orvell Tech";
const char kComponentRoot[] = "SOFTWARE\\Orvell Tech\\Component Installed\\";

std::string GuidText(const GUID& id) {
    OLECHAR wide[64];
    int length = StringFromGUID2(id, wide, 64);
    char narrow[64];
    WideCharToMultiByte(CP_ACP, 0, wide, length, narrow, sizeof narrow, nullptr, nullptr);
    return narrow;
}

std::string ComponentKey(const GUID& classId) {
    return kComponentRoot + GuidText(classId);
}

void WriteValue(HKEY root, const std::string& path, const char* name, DWORD type, const void* data,
                DWORD size) {
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr))
        << path;
    EXPECT_EQ(ERROR_SUCCESS, RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size))
        << path;
    RegCloseKey(key);
}

void WriteString(HKEY root, const std::string& path, const char* name, const std::string& text) {
    WriteValue(root, path, name, REG_SZ, text.c_str(), static_cast<DWORD>(text.size() + 1));
}

StoredValue ReadValue(HKEY root, const std::string& path, const char* name) {
    StoredValue value;
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return value;
    }
    DWORD size = 0;
    if (RegQueryValueExA(key, name, nullptr, &value.type, nullptr, &size) == ERROR_SUCCESS) {
        value.data.resize(size);
        value.found =
            RegQueryValueExA(key, name, nullptr, &value.type, value.data.data(), &size) == ERROR_SUCCESS;
    }
    RegCloseKey(key);
    return value;
}

bool KeyExists(HKEY root, const std::string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return false;
    }
    RegCloseKey(key);
    return true;
}

void DeleteTree(HKEY root, const std::string& path) {
    SHDeleteKeyA(root, path.c_str());
}

std::vector<std::string> Subkeys(HKEY root, const std::string& path) {
    std::vector<std::string> names;
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return names;
    }
    for (DWORD index = 0;; ++index) {
        char name[1024];
        DWORD length = sizeof name;
        if (RegEnumKeyExA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
            break;
        }
        names.emplace_back(name, length);
    }
    RegCloseKey(key);
    return names;
}

void LibraryTest::SetUp() {
    DeleteTree(HKEY_LOCAL_MACHINE, kVendorKey);
    DeleteTree(HKEY_CURRENT_USER, kVendorKey);
}

void LibraryTest::TearDown() {
    DeleteTree(HKEY_LOCAL_MACHINE, kVendorKey);
    DeleteTree(HKEY_CURRENT_USER, kVendorKey);
}

std::string ExecutablePath() {
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    return std::string(path, length);
}

std::string ExecutableDirectory() {
    std::string path = ExecutablePath();
    return path.substr(0, path.find_last_of('\\'));
}

#ifdef _WIN32

MachineRootRefusingWrites::MachineRootRefusingWrites() {
    const char scratch[] = "SOFTWARE\\Orvell Tech Deleted Machine Root";
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, scratch, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &m_deletedKey,
                        nullptr) != ERROR_SUCCESS) {
        return;
    }
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, scratch);
    if (RegOverridePredefKey(HKEY_LOCAL_MACHINE, m_deletedKey) != ERROR_SUCCESS) {
        return;
    }
    HKEY probe = nullptr;
    LONG error = RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvell Tech\\Write Probe", 0, nullptr, 0,
                                 KEY_WRITE, nullptr, &probe, nullptr);
    if (error == ERROR_SUCCESS) {
        RegCloseKey(probe);
        return;
    }
    m_refusing = true;
    m_accessDenied = error == ERROR_ACCESS_DENIED;
}

MachineRootRefusingWrites::~MachineRootRefusingWrites() {
    RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
    if (m_deletedKey != nullptr) {
        RegCloseKey(m_deletedKey);
    }
}

int RunTestInChild(const std::string& test, const char* variable, const std::string& value) {
    SetEnvironmentVariableA(variable, value.c_str());
    std::string command =
        "\"" + ExecutablePath() + "\" --gtest_also_run_disabled_tests --gtest_filter=" + test;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    BOOL started = CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                  &startup, &process);
    SetEnvironmentVariableA(variable, nullptr);
    if (!started) {
        return -1;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
}

#else

// The platform's prefix setting that opens the machine store read-only, read at every call.
MachineRootRefusingWrites::MachineRootRefusingWrites() {
    m_refusing = m_accessDenied = setenv("SCRIVANE_READONLY_ROOTS", "machine", 1) == 0;
}

MachineRootRefusingWrites::~MachineRootRefusingWrites() {
    unsetenv("SCRIVANE_READONLY_ROOTS");
}

int RunTestInChild(const std::string& test, const char* variable, const std::string& value) {
    char self[4096];
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        return -1;
    }
    self[length] = '\0';
    std::string filter = "--gtest_filter=" + test;
    char alsoDisabled[] = "--gtest_also_run_disabled_tests";
    char* argv[] = {self, alsoDisabled, &filter[0], nullptr};
    setenv(variable, value.c_str(), 1);
    pid_t child = 0;
    int error = posix_spawn(&child, self, nullptr, nullptr, argv, environ);
    unsetenv(variable);
    if (error != 0) {
        return -1;
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

#endif

} // namespace componentlib_test
