// SPDX-License-Identifier: LGPL-2.1-or-later
// What the component registry library's tests share: the registry seen directly through the platform (the
// oracle the library is checked against), a fixture that leaves the library's tree empty before and after
// each test, the executable's directory, a machine root that refuses writes, and running this test program
// as a second process.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/componentlib/LibraryExports.h"

namespace componentlib_test {

extern const char kVendorKey[];     // "SOFTWARE\Orvell Tech"
extern const char kComponentRoot[]; // "SOFTWARE\Orvell Tech\Component Installed\"

// The system's text of a GUID, "{...}".
std::string GuidText(const GUID& id);
// The component key of a class, below HKEY_LOCAL_MACHINE.
std::string ComponentKey(const GUID& classId);

struct StoredValue {
    bool found = false;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    // The data as text, up to its first zero.
    std::string Text() const {
        std::string text(data.begin(), data.end());
        return text.substr(0, text.find('\0'));
    }
};

void WriteValue(HKEY root, const std::string& path, const char* name, DWORD type, const void* data,
                DWORD size);
// Stores text with its terminator, as the library does.
void WriteString(HKEY root, const std::string& path, const char* name, const std::string& text);
StoredValue ReadValue(HKEY root, const std::string& path, const char* name);
bool KeyExists(HKEY root, const std::string& path);
void DeleteTree(HKEY root, const std::string& path);
// Subkey names of a key, in the registry's order.
std::vector<std::string> Subkeys(HKEY root, const std::string& path);

// Leaves "SOFTWARE\Orvell Tech" absent in both roots around every test.
class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    const LibraryExports& ov = Library();
};

// The directory of this test program, as a Windows path without the trailing separator.
std::string ExecutableDirectory();
std::string ExecutablePath();

// While alive, writes below HKEY_LOCAL_MACHINE fail. Refusing() says whether the platform let the test
// arrange that, AccessDenied() whether the refusal is ERROR_ACCESS_DENIED, as for a user without rights on
// Windows. Linux opens the machine store read-only. Wine cannot be made to deny access (it checks no rights
// on the parent when a key is created), so there HKEY_LOCAL_MACHINE is pointed at a deleted key, below which
// nothing can be created or found.
class MachineRootRefusingWrites {
public:
    MachineRootRefusingWrites();
    ~MachineRootRefusingWrites();
    MachineRootRefusingWrites(const MachineRootRefusingWrites&) = delete;
    MachineRootRefusingWrites& operator=(const MachineRootRefusingWrites&) = delete;
    bool Refusing() const { return m_refusing; }
    bool AccessDenied() const { return m_accessDenied; }

private:
    bool m_refusing = false;
    bool m_accessDenied = false;
#ifdef _WIN32
    HKEY m_deletedKey = nullptr;
#endif
};

// Runs this test program again with only the given test (disabled tests included) and the environment
// variable set; returns its exit code, or -1 when it could not be started.
int RunTestInChild(const std::string& test, const char* variable, const std::string& value);

} // namespace componentlib_test
