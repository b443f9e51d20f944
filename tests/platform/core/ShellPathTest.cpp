// SPDX-License-Identifier: LGPL-2.1-or-later
// The shell path functions on path text, case by case as the shell answers them, and the two that look at
// the file system.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/win32.h"
#include "tests/platform/support/TempDirectory.h"

namespace {

struct RemoveFileSpecCase {
    const char* path;
    BOOL changed;
    const char* result;
};

class PathRemoveFileSpecTest : public ::testing::TestWithParam<RemoveFileSpecCase> {};

TEST_P(PathRemoveFileSpecTest, KeepsRootsAndRemovesTheLastName) {
    const RemoveFileSpecCase& c = GetParam();
    char buffer[MAX_PATH];
    std::strcpy(buffer, c.path);
    EXPECT_EQ(PathRemoveFileSpecA(buffer), c.changed) << c.path;
    EXPECT_STREQ(buffer, c.result) << c.path;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PathRemoveFileSpecTest,
    ::testing::Values(RemoveFileSpecCase{"C:\\", FALSE, "C:\\"}, RemoveFileSpecCase{"C:\\a", TRUE, "C:\\"},
                      RemoveFileSpecCase{"C:\\a\\b.txt", TRUE, "C:\\a"},
                      RemoveFileSpecCase{"C:\\a\\", TRUE, "C:\\a"}, RemoveFileSpecCase{"a", TRUE, ""},
                      RemoveFileSpecCase{"a\\b\\c", TRUE, "a\\b"},
                      RemoveFileSpecCase{"\\\\server\\share\\x", TRUE, "\\\\server\\share"},
                      RemoveFileSpecCase{"\\\\server\\share", TRUE, "\\\\server"},
                      RemoveFileSpecCase{"\\\\server", TRUE, "\\\\"}, RemoveFileSpecCase{"\\a", TRUE, "\\"},
                      RemoveFileSpecCase{"\\", FALSE, "\\"}, RemoveFileSpecCase{"C:a", TRUE, "C:"},
                      RemoveFileSpecCase{"C:", FALSE, "C:"}, RemoveFileSpecCase{"", FALSE, ""}));

TEST(PathAddBackslashA, AppendsOnceAndReturnsTheTerminator) {
    char path[MAX_PATH] = "C:\\a";
    char* end = PathAddBackslashA(path);
    EXPECT_STREQ(path, "C:\\a\\");
    EXPECT_EQ(end, path + 5);
    end = PathAddBackslashA(path);
    EXPECT_STREQ(path, "C:\\a\\"); // no second backslash
    EXPECT_EQ(end, path + 5);
    char empty[MAX_PATH] = "";
    EXPECT_EQ(PathAddBackslashA(empty), empty);
    EXPECT_STREQ(empty, "");
    EXPECT_EQ(PathAddBackslashA(nullptr), nullptr);

    char longest[MAX_PATH + 1];
    std::memset(longest, 'a', 258);
    longest[258] = 0;
    EXPECT_NE(PathAddBackslashA(longest), nullptr); // 259 characters and the terminator fill MAX_PATH
    EXPECT_EQ(std::strlen(longest), 259u);
    std::memset(longest, 'a', MAX_PATH);
    longest[MAX_PATH] = 0;
    EXPECT_EQ(PathAddBackslashA(longest), nullptr);
}

#ifndef _WIN32
TEST(PathAddBackslashA, RefusesWhatWouldOverflowAMaxPathBuffer) {
    // 259 characters without a backslash: one more and the terminator need 261 bytes. Wine writes them
    // anyway; here the call is refused and the path left alone.
    char path[MAX_PATH];
    std::memset(path, 'a', MAX_PATH - 1);
    path[MAX_PATH - 1] = 0;
    EXPECT_EQ(PathAddBackslashA(path), nullptr);
    EXPECT_EQ(std::strlen(path), static_cast<size_t>(MAX_PATH - 1));
}
#endif

struct CombineCase {
    const char* directory;
    const char* file;
    const char* result; // null: the call fails and the target is emptied
};

class PathCombineTest : public ::testing::TestWithParam<CombineCase> {};

TEST_P(PathCombineTest, JoinsAndCanonicalises) {
    const CombineCase& c = GetParam();
    char target[MAX_PATH] = "junk";
    const char* returned = PathCombineA(target, c.directory, c.file);
    const std::string label =
        std::string(c.directory ? c.directory : "(null)") + " + " + (c.file ? c.file : "(null)");
    if (c.result) {
        EXPECT_EQ(returned, target) << label;
        EXPECT_STREQ(target, c.result) << label;
    } else {
        EXPECT_EQ(returned, nullptr) << label;
        EXPECT_STREQ(target, "") << label;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PathCombineTest,
    ::testing::Values(
        CombineCase{"C:\\a", "b.txt", "C:\\a\\b.txt"}, CombineCase{"C:\\a\\", "b.txt", "C:\\a\\b.txt"},
        CombineCase{"C:\\a", "\\b.txt", "C:\\b.txt"}, CombineCase{"C:\\a", "D:\\b", "D:\\b"},
        CombineCase{"C:\\a", "\\\\s\\h", "\\\\s\\h"}, CombineCase{"C:\\a", "..\\b", "C:\\b"},
        CombineCase{"C:\\a", "b\\..\\..\\..\\c", "C:\\c"}, CombineCase{"C:\\a\\b", ".\\c", "C:\\a\\b\\c"},
        CombineCase{"C:\\a\\.", "b", "C:\\a\\b"}, CombineCase{"C:\\a", "b\\", "C:\\a\\b\\"},
        CombineCase{"C:", "b", "C:\\b"}, CombineCase{"a", "b", "a\\b"},
        CombineCase{"\\\\srv\\share\\x", "\\y", "\\\\srv\\share\\y"}, CombineCase{"C:\\a", nullptr, "C:\\a"},
        CombineCase{"C:\\a", "", "C:\\a"}, CombineCase{nullptr, "b", "b"}, CombineCase{"", "", "\\"},
        CombineCase{nullptr, nullptr, nullptr}));

TEST(PathCombineA, FailsWhenTheJoinReachesMaxPath) {
    std::string directory = "C:\\" + std::string(196, 'd'); // 199 characters
    char target[MAX_PATH];
    EXPECT_EQ(PathCombineA(target, directory.c_str(), std::string(59, 'f').c_str()), target);
    EXPECT_EQ(std::strlen(target), 259u);
    EXPECT_EQ(PathCombineA(target, directory.c_str(), std::string(60, 'f').c_str()), nullptr);
    EXPECT_STREQ(target, "");
}

TEST(PathFindFileNameAndExtension, FindTheLastNameAndItsExtension) {
    struct Case {
        const char* path;
        const char* name;
        const char* extension;
    };
    const Case cases[] = {
        {"C:\\a\\b.txt", "b.txt", ".txt"},
        {"C:\\a\\", "a\\", ""},
        {"C:\\a", "a", ""},
        {"a", "a", ""},
        {"C:a", "a", ""},
        {"a/b", "b", ""},
        {"a.b c", "a.b c", ""},
        {"a.b\\c", "c", ""},
        {"a.tar.gz", "a.tar.gz", ".gz"},
        {".hidden", ".hidden", ".hidden"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(PathFindFileNameA(c.path), c.name) << c.path;
        const char* extension = PathFindExtensionA(c.path);
        EXPECT_STREQ(extension, c.extension) << c.path;
        EXPECT_GE(extension, c.path); // a pointer into the path, at its terminator when there is none
    }
}

TEST(PathPredicates, ClassifyPathText) {
    struct Case {
        const char* path;
        BOOL relative, unc, fileSpec;
    };
    const Case cases[] = {
        {"a.txt", TRUE, FALSE, TRUE},         {"a\\b", TRUE, FALSE, FALSE},
        {"\\a", FALSE, FALSE, FALSE},         {"C:a", FALSE, FALSE, FALSE},
        {"C:\\a", FALSE, FALSE, FALSE},       {"/a", TRUE, FALSE, TRUE},
        {"\\\\srv\\x", FALSE, TRUE, FALSE},   {"\\\\", FALSE, TRUE, FALSE},
        {"\\\\?\\C:\\a", FALSE, TRUE, FALSE}, {"", TRUE, FALSE, TRUE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PathIsRelativeA(c.path), c.relative) << c.path;
        EXPECT_EQ(PathIsUNCA(c.path), c.unc) << c.path;
        EXPECT_EQ(PathIsFileSpecA(c.path), c.fileSpec) << c.path;
    }
    EXPECT_TRUE(PathIsRelativeA(nullptr));
    EXPECT_FALSE(PathIsUNCA(nullptr));
    EXPECT_FALSE(PathIsFileSpecA(nullptr));
}

TEST(PathIsDirectoryAndFileExists, LookAtTheFileSystem) {
    TempDirectory temp;
    const std::string file = temp.WriteFile("f.txt");
    EXPECT_EQ(PathIsDirectoryA(temp.Path().c_str()), static_cast<BOOL>(FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_FALSE(PathIsDirectoryA(file.c_str()));
    EXPECT_FALSE(PathIsDirectoryA((temp / "missing").c_str()));
    EXPECT_TRUE(PathFileExistsA(file.c_str()));
    EXPECT_TRUE(PathFileExistsA(temp.Path().c_str()));
    EXPECT_FALSE(PathFileExistsA((temp / "missing").c_str()));
    EXPECT_FALSE(PathFileExistsA(nullptr));
}

} // namespace
