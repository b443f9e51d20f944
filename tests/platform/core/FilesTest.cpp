// SPDX-License-Identifier: LGPL-2.1-or-later
// File and directory functions: attributes, the read-only rule for deletion, the error of each refusal, and
// the full-path and current-directory functions with their buffer rules.
#include <gtest/gtest.h>

#include <string>

#include "platform/win32.h"
#include "tests/platform/support/TempDirectory.h"

namespace {

// The last error after a call that must fail.
template <class Call> DWORD ErrorOf(Call call) {
    SetLastError(0);
    EXPECT_FALSE(call());
    return GetLastError();
}

TEST(FileAttributes, ReportPlainFilesDirectoriesAndReadOnly) {
    TempDirectory temp;
    const std::string file = temp.WriteFile("f.txt");
    EXPECT_EQ(GetFileAttributesA(file.c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
    EXPECT_EQ(GetFileAttributesA(temp.Path().c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));

    ASSERT_TRUE(SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(GetFileAttributesA(file.c_str()) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY),
              static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(GetFileAttributesA(file.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);

    // Either separator names the same file.
    std::string forward = file;
    for (char& c : forward) {
        if (c == '\\') {
            c = '/';
        }
    }
    EXPECT_NE(GetFileAttributesA(forward.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(FileAttributes, TellAMissingFileFromAMissingPath) {
    TempDirectory temp;
    const std::string file = temp.WriteFile("f.txt");
    struct Case {
        std::string path;
        DWORD error;
    };
    const Case cases[] = {
        {temp / "missing.txt", ERROR_FILE_NOT_FOUND},
        {temp / "missing\\x.txt", ERROR_PATH_NOT_FOUND},
        {file + "\\x.txt", ERROR_PATH_NOT_FOUND}, // a file where a directory should be
        {"", ERROR_PATH_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SetLastError(0);
        EXPECT_EQ(GetFileAttributesA(c.path.c_str()), INVALID_FILE_ATTRIBUTES) << c.path;
        EXPECT_EQ(GetLastError(), c.error) << c.path;
    }
}

TEST(DeleteFileA, RefusesReadOnlyFilesAndDirectories) {
    TempDirectory temp;
    const std::string file = temp.WriteFile("f.txt");
    ASSERT_TRUE(SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(ErrorOf([&] { return DeleteFileA(file.c_str()); }), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_NE(GetFileAttributesA(file.c_str()), INVALID_FILE_ATTRIBUTES); // still there

    ASSERT_TRUE(SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_TRUE(DeleteFileA(file.c_str()));
    EXPECT_EQ(GetFileAttributesA(file.c_str()), INVALID_FILE_ATTRIBUTES);

    EXPECT_EQ(ErrorOf([&] { return DeleteFileA(temp.Path().c_str()); }),
              static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(ErrorOf([&] { return DeleteFileA(file.c_str()); }), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(ErrorOf([&] { return DeleteFileA((temp / "missing\\x").c_str()); }),
              static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST(Directories, AreCreatedAndRemovedWithWindowsErrors) {
    TempDirectory temp;
    const std::string directory = temp / "d";
    const std::string file = temp.WriteFile("f.txt");
    ASSERT_TRUE(CreateDirectoryA(directory.c_str(), nullptr));
    EXPECT_EQ(ErrorOf([&] { return CreateDirectoryA(directory.c_str(), nullptr); }),
              static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(ErrorOf([&] { return CreateDirectoryA(file.c_str(), nullptr); }),
              static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(ErrorOf([&] { return CreateDirectoryA((temp / "a\\b\\c").c_str(), nullptr); }),
              static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

    const std::string inner = directory + "\\inner";
    ASSERT_TRUE(CreateDirectoryA(inner.c_str(), nullptr));
    EXPECT_EQ(ErrorOf([&] { return RemoveDirectoryA(directory.c_str()); }),
              static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
    EXPECT_EQ(ErrorOf([&] { return RemoveDirectoryA(file.c_str()); }), static_cast<DWORD>(ERROR_DIRECTORY));
    EXPECT_TRUE(RemoveDirectoryA(inner.c_str()));
    EXPECT_TRUE(RemoveDirectoryA(directory.c_str()));
    EXPECT_EQ(ErrorOf([&] { return RemoveDirectoryA(directory.c_str()); }),
              static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(GetFullPathNameA, ResolvesDotsAndSeparatorsByText) {
    struct Case {
        const char* path;
        const char* full;
        const char* filePart; // null: none
    };
    const Case cases[] = {
        {"C:\\a\\..\\..\\b", "C:\\b", "b"},
        {"C:\\a\\.\\b\\", "C:\\a\\b\\", nullptr},
        {"C:\\a\\.", "C:\\a", "a"},
        {"c:\\x", "c:\\x", "x"},
        {"C:/a//b", "C:\\a\\b", "b"},
        {"C:\\", "C:\\", nullptr},
        {"\\\\srv\\share\\..\\x", "\\\\srv\\share\\x", "x"},
    };
    for (const Case& c : cases) {
        char buffer[MAX_PATH];
        char* filePart = nullptr;
        const DWORD length = GetFullPathNameA(c.path, MAX_PATH, buffer, &filePart);
        EXPECT_EQ(length, std::string(c.full).size()) << c.path;
        EXPECT_STREQ(buffer, c.full) << c.path;
        if (c.filePart) {
            EXPECT_STREQ(filePart, c.filePart) << c.path;
        } else {
            EXPECT_EQ(filePart, nullptr) << c.path;
        }
    }
    char buffer[MAX_PATH];
    EXPECT_EQ(GetFullPathNameA("", MAX_PATH, buffer, nullptr), 0u);
}

TEST(GetFullPathNameA, TakesRelativePathsFromTheCurrentDirectory) {
    char current[MAX_PATH];
    const DWORD currentLength = GetCurrentDirectoryA(MAX_PATH, current);
    ASSERT_GT(currentLength, 0u);
    ASSERT_LT(currentLength, static_cast<DWORD>(MAX_PATH));
    std::string expected = current;
    if (expected.back() != '\\') {
        expected += '\\';
    }
    expected += "x\\y.txt";
    char full[MAX_PATH];
    EXPECT_EQ(GetFullPathNameA("x\\.\\y.txt", MAX_PATH, full, nullptr), expected.size());
    EXPECT_EQ(std::string(full), expected);
    EXPECT_EQ(GetFullPathNameA(".", MAX_PATH, full, nullptr), currentLength);
    EXPECT_STREQ(full, current);
}

TEST(PathBuffers, ReportTheSizeNeededWhenTooSmall) {
    // Too small: the size with the terminator and nothing written; big enough: the length without it.
    char buffer[MAX_PATH];
    const DWORD currentLength = GetCurrentDirectoryA(MAX_PATH, buffer);
    EXPECT_EQ(GetCurrentDirectoryA(0, nullptr), currentLength + 1);
    buffer[0] = 'x';
    EXPECT_EQ(GetCurrentDirectoryA(currentLength, buffer), currentLength + 1);
    EXPECT_EQ(buffer[0], 'x');

    const DWORD tempLength = GetTempPathA(MAX_PATH, buffer);
    ASSERT_GT(tempLength, 0u);
    EXPECT_EQ(buffer[tempLength - 1], '\\');
    EXPECT_EQ(GetFileAttributesA(buffer) & FILE_ATTRIBUTE_DIRECTORY,
              static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_EQ(GetTempPathA(0, nullptr), tempLength + 1);
    EXPECT_EQ(GetTempPathA(tempLength, buffer), tempLength + 1);

    EXPECT_EQ(GetFullPathNameA("C:\\abc", 6, buffer, nullptr), 7u);
    EXPECT_EQ(GetFullPathNameA("C:\\abc", 7, buffer, nullptr), 6u);
}

} // namespace
