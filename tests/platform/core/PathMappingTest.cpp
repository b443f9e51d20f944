// SPDX-License-Identifier: LGPL-2.1-or-later
// Linux only: where Windows paths live on this machine, and back.
#ifndef _WIN32
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/linux/helpers/paths.h"
#include "platform/win32.h"

namespace {

bool IsDirectory(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::string CurrentDirectory() {
    char buffer[4096];
    return getcwd(buffer, sizeof buffer) ? buffer : "";
}

TEST(PrefixDirectory, IsTheConfiguredPrefixWithItsFolders) {
    const char* configured = std::getenv("SCRIVANE_PREFIX");
    ASSERT_NE(configured, nullptr) << "the test runner gives every test program its own prefix";
    const std::string& prefix = platform::PrefixDirectory();
    EXPECT_EQ(prefix, configured);
    for (const char* folder : {"/drive_c", "/dosdevices", "/unc"}) {
        EXPECT_TRUE(IsDirectory(prefix + folder)) << folder;
    }
}

TEST(HostPathFromWindows, MapsDrivesNetworkNamesAndRelativePaths) {
    const std::string prefix = platform::PrefixDirectory();
    struct Case {
        const char* windows;
        std::string host; // empty: the path names no place here
    };
    const Case cases[] = {
        {"Z:\\home\\a\\x.wma", "/home/a/x.wma"},
        {"z:/tmp//x", "/tmp/x"},
        {"Z:\\", "/"},
        {"C:\\x\\y", prefix + "/drive_c/x/y"},
        {"c:\\x\\", prefix + "/drive_c/x/"},
        {"C:\\", prefix + "/drive_c"},
        {"C:\\..\\..\\etc\\passwd", prefix + "/drive_c/etc/passwd"}, // never above the drive's root
        {"\\\\server\\share\\rest\\f.txt", prefix + "/unc/server/share/rest/f.txt"},
        {"\\\\server\\share\\..\\..\\x", prefix + "/unc/server/share/x"},
        {"\\\\..\\share\\x", ""},
        {"\\\\server", ""},
        {"\\\\server\\", ""},
        {"\\\\.\\pipe\\x", ""},
        {"Q:\\x", ""}, // no dosdevices link for Q:
        {"", ""},
        {"a\\b", CurrentDirectory() + "/a/b"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::HostPathFromWindows(c.windows), c.host) << c.windows;
    }
    EXPECT_EQ(platform::HostPathFromWindows(nullptr), "");
}

TEST(HostPathFromWindows, FollowsTheDosDevicesLinkOfOtherDrives) {
    const std::string link = platform::PrefixDirectory() + "/dosdevices/m:";
    unlink(link.c_str());
    ASSERT_EQ(symlink("/tmp", link.c_str()), 0);
    EXPECT_EQ(platform::HostPathFromWindows("M:\\x\\y"), link + "/x/y");
    EXPECT_EQ(platform::HostPathFromWindows("m:\\x"), link + "/x");
    unlink(link.c_str());
}

TEST(WindowsPathFromHost, GivesDriveCUnderThePrefixAndZElsewhere) {
    const std::string prefix = platform::PrefixDirectory();
    struct Case {
        std::string host;
        const char* windows;
    };
    const Case cases[] = {
        {"/home/a/x.wma", "Z:\\home\\a\\x.wma"},
        {"/", "Z:\\"},
        {"/tmp/./a/../b", "Z:\\tmp\\b"},
        {prefix + "/drive_c", "C:\\"},
        {prefix + "/drive_c/users/x.txt", "C:\\users\\x.txt"},
        {prefix + "/drive_cx", nullptr}, // only the folder itself and what is below it is drive C:
    };
    for (const Case& c : cases) {
        if (c.windows) {
            EXPECT_EQ(platform::WindowsPathFromHost(c.host), c.windows) << c.host;
        } else {
            EXPECT_EQ(platform::WindowsPathFromHost(c.host).substr(0, 3), "Z:\\") << c.host;
        }
    }
}

TEST(CurrentDirectory, IsReportedAndResolvedInWindowsForm) {
    const std::string saved = CurrentDirectory();
    const std::string driveC = platform::PrefixDirectory() + "/drive_c";
    ASSERT_EQ(chdir(driveC.c_str()), 0);
    char buffer[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, buffer);
    EXPECT_STREQ(buffer, "C:\\");
    GetFullPathNameA("\\x", MAX_PATH, buffer, nullptr);
    EXPECT_STREQ(buffer, "C:\\x"); // a rooted path takes the current drive
    GetFullPathNameA("c:y", MAX_PATH, buffer, nullptr);
    EXPECT_STREQ(buffer, "c:\\y"); // drive-relative on the current drive
    GetFullPathNameA("Z:y", MAX_PATH, buffer, nullptr);
    EXPECT_STREQ(buffer, "Z:\\y"); // another drive's root
    ASSERT_EQ(chdir(saved.c_str()), 0);
}

} // namespace
#endif
