// SPDX-License-Identifier: LGPL-2.1-or-later
// File mappings on the paging file, on both targets: named and unnamed blocks, the existing block's size,
// views and their errors, and a named block shared with a second process that lives while either holds it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/platform/support/ChildProcess.h"
#include "platform/win32.h"

namespace {

std::string Unique(const char* stem) {
    return std::string("ScrivaneTest.") + stem + "." + std::to_string(GetCurrentProcessId());
}

HANDLE CreateBlock(DWORD size, const std::string& name, DWORD protect = PAGE_READWRITE) {
    return CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, protect, 0, size,
                              name.empty() ? nullptr : name.c_str());
}

char* MapWhole(HANDLE mapping, DWORD access = FILE_MAP_WRITE) {
    return static_cast<char*>(MapViewOfFileEx(mapping, access, 0, 0, 0, nullptr));
}

// Waits until a byte of shared memory takes a value; false after ten seconds.
bool WaitForByte(volatile const char* byte, char value) {
    for (int waited = 0; waited < 10000; ++waited) {
        if (*byte == value) {
            return true;
        }
        Sleep(1);
    }
    return false;
}

TEST(MappingTest, RefusesAZeroSizeOrUnknownProtection) {
    SetLastError(0);
    EXPECT_EQ(nullptr, CreateBlock(0, ""));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
    EXPECT_EQ(nullptr, CreateBlock(0, Unique("zero")));
    EXPECT_EQ(nullptr, CreateBlock(100, "", 0));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
}

TEST(MappingTest, ViewsOfOneUnnamedBlockShareItsBytes) {
    HANDLE mapping = CreateBlock(10000, "");
    ASSERT_NE(nullptr, mapping);
    char* first = MapWhole(mapping);
    char* second = MapWhole(mapping, FILE_MAP_READ);
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    EXPECT_NE(first, second);
    std::strcpy(first + 9000, "shared");
    EXPECT_STREQ("shared", second + 9000);
    EXPECT_TRUE(UnmapViewOfFile(first));
    EXPECT_TRUE(UnmapViewOfFile(second));
    EXPECT_TRUE(CloseHandle(mapping));
    EXPECT_FALSE(CloseHandle(mapping));
}

TEST(MappingTest, ExistingNameOpensTheBlockWithItsOwnSize) {
    const std::string name = Unique("existing");
    SetLastError(ERROR_ALREADY_EXISTS);
    HANDLE created = CreateBlock(100, name);
    ASSERT_NE(nullptr, created);
    EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), GetLastError());
    HANDLE opened = CreateBlock(100000, name);
    ASSERT_NE(nullptr, opened);
    EXPECT_EQ(static_cast<DWORD>(ERROR_ALREADY_EXISTS), GetLastError());
    EXPECT_NE(created, opened);

    char* mine = MapWhole(created);
    char* theirs = MapWhole(opened);
    ASSERT_NE(nullptr, mine);
    ASSERT_NE(nullptr, theirs);
    std::strcpy(mine, "same block");
    EXPECT_STREQ("same block", theirs);
    SetLastError(0);
    EXPECT_EQ(nullptr, MapViewOfFileEx(opened, FILE_MAP_WRITE, 0, 0, 65536, nullptr))
        << "the first size holds";
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());

    HANDLE local = CreateBlock(100, "Local\\" + name);
    EXPECT_EQ(static_cast<DWORD>(ERROR_ALREADY_EXISTS), GetLastError()) << "Local\\ is the same namespace";
    std::string otherCase = name;
    otherCase[0] = 's';
    HANDLE other = CreateBlock(100, otherCase);
    EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), GetLastError()) << "names are case-sensitive";
    for (HANDLE handle : {local, other, opened, created}) {
        EXPECT_TRUE(CloseHandle(handle));
    }
    EXPECT_TRUE(UnmapViewOfFile(mine));
    EXPECT_TRUE(UnmapViewOfFile(theirs));
}

TEST(MappingTest, NameWithAnUnknownNamespaceIsRefused) {
    SetLastError(0);
    EXPECT_EQ(nullptr, CreateBlock(100, "No\\Such\\Namespace"));
    EXPECT_EQ(static_cast<DWORD>(ERROR_PATH_NOT_FOUND), GetLastError());
}

TEST(MappingTest, ViewErrors) {
    HANDLE mapping = CreateBlock(200000, "");
    HANDLE readOnly = CreateBlock(100, "", PAGE_READONLY);
    ASSERT_NE(nullptr, mapping);
    ASSERT_NE(nullptr, readOnly);
    const struct Case {
        const char* label;
        HANDLE mapping;
        DWORD access;
        DWORD offset;
        SIZE_T bytes;
        DWORD error;
    } cases[] = {
        {"offset off the allocation granularity", mapping, FILE_MAP_WRITE, 4096, 0, ERROR_MAPPED_ALIGNMENT},
        {"offset past the end", mapping, FILE_MAP_WRITE, 262144, 0, ERROR_INVALID_PARAMETER},
        {"length past the end", mapping, FILE_MAP_WRITE, 0, 300000, ERROR_ACCESS_DENIED},
        {"write view of a read-only block", readOnly, FILE_MAP_WRITE, 0, 0, ERROR_ACCESS_DENIED},
        {"handle that is no mapping", reinterpret_cast<HANDLE>(0x1234), FILE_MAP_READ, 0, 0,
         ERROR_INVALID_HANDLE},
    };
    for (const Case& test : cases) {
        SetLastError(0);
        EXPECT_EQ(nullptr, MapViewOfFileEx(test.mapping, test.access, 0, test.offset, test.bytes, nullptr))
            << test.label;
        EXPECT_EQ(test.error, GetLastError()) << test.label;
    }
    char* tail = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 65536, 0));
    EXPECT_NE(nullptr, tail) << "a view may start at a multiple of the granularity";
    EXPECT_TRUE(UnmapViewOfFile(tail));
    EXPECT_TRUE(CloseHandle(readOnly));
    EXPECT_TRUE(CloseHandle(mapping));
}

TEST(MappingTest, SecondUnmapFailsWithInvalidAddress) {
    HANDLE mapping = CreateBlock(4096, "");
    char* view = MapWhole(mapping);
    ASSERT_NE(nullptr, view);
    EXPECT_TRUE(UnmapViewOfFile(view));
    SetLastError(0);
    EXPECT_FALSE(UnmapViewOfFile(view));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_ADDRESS), GetLastError());
    EXPECT_FALSE(UnmapViewOfFile(nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_ADDRESS), GetLastError());
    EXPECT_TRUE(CloseHandle(mapping));
}

TEST(MappingTest, NameGoesWithTheLastHandleWhileAViewKeepsTheBytes) {
    const std::string name = Unique("last-handle");
    HANDLE mapping = CreateBlock(4096, name);
    char* view = MapWhole(mapping);
    ASSERT_NE(nullptr, view);
    HANDLE second = OpenFileMappingA(FILE_MAP_READ, FALSE, name.c_str());
    ASSERT_NE(nullptr, second);
    std::strcpy(view, "kept");
    EXPECT_TRUE(CloseHandle(mapping));
    char* again = MapWhole(second, FILE_MAP_READ);
    EXPECT_STREQ("kept", again) << "the second handle keeps the block";
    EXPECT_TRUE(CloseHandle(second));
    SetLastError(0);
    EXPECT_EQ(nullptr, OpenFileMappingA(FILE_MAP_READ, FALSE, name.c_str()));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
    EXPECT_STREQ("kept", view) << "views keep their memory";
    std::strcpy(view, "still writable");
    EXPECT_STREQ("still writable", again);
    EXPECT_TRUE(UnmapViewOfFile(again));
    EXPECT_TRUE(UnmapViewOfFile(view));
}

// Byte offsets in the shared block of the two-process test.
constexpr int kAttached = 64;   // the child has the block open
constexpr int kChildWrote = 65; // the child wrote its text at kChildText
constexpr int kChildText = 128;

// Child: opens the parent's block by name, reads the parent's text, answers with its own, and then holds the
// block until the parent has let go of it: the block must stay, with its bytes, while only the child holds
// it.
int ShareBlock(const std::vector<std::string>& args) {
    const std::string& name = args.at(0);
    const std::string& signalName = args.at(1);
    HANDLE mapping = CreateBlock(16, name);
    if (!mapping || GetLastError() != ERROR_ALREADY_EXISTS) {
        return 1;
    }
    char* view = MapWhole(mapping);
    HANDLE signal = OpenFileMappingA(FILE_MAP_READ, FALSE, signalName.c_str());
    volatile char* released = signal ? MapWhole(signal, FILE_MAP_READ) : nullptr;
    if (!view || !released || std::strcmp(view, "from the parent") != 0) {
        return 2;
    }
    std::strcpy(view + kChildText, "from the child");
    view[kChildWrote] = 1;
    view[kAttached] = 1;
    if (!WaitForByte(released, 1)) {
        return 3;
    }
    HANDLE again = OpenFileMappingA(FILE_MAP_READ, FALSE, name.c_str());
    if (!again || std::strcmp(view, "from the parent") != 0) {
        return 4;
    }
    CloseHandle(again);
    UnmapViewOfFile(view);
    CloseHandle(mapping);
    UnmapViewOfFile(const_cast<char*>(released));
    CloseHandle(signal);
    return 0;
}
CHILD_PROCESS_MAIN("share-block", ShareBlock);

TEST(MappingTest, NamedBlockIsSharedWithAnotherProcessAndLivesWhileEitherHoldsIt) {
    const std::string name = Unique("shared");
    const std::string signalName = Unique("signal");
    HANDLE signal = CreateBlock(4096, signalName);
    char* released = MapWhole(signal);
    HANDLE mapping = CreateBlock(8192, name);
    char* view = MapWhole(mapping);
    ASSERT_NE(nullptr, view);
    ASSERT_NE(nullptr, released);
    std::strcpy(view, "from the parent");

    childprocess::Child child = childprocess::Child::Start("share-block", {name, signalName});
    ASSERT_TRUE(WaitForByte(view + kAttached, 1)) << "child exit " << child.Wait();
    EXPECT_EQ(1, view[kChildWrote]);
    EXPECT_STREQ("from the child", view + kChildText);
    EXPECT_TRUE(UnmapViewOfFile(view));
    EXPECT_TRUE(CloseHandle(mapping));
    released[0] = 1; // the child now holds the block alone
    EXPECT_EQ(0, child.Wait());

    SetLastError(0);
    EXPECT_EQ(nullptr, OpenFileMappingA(FILE_MAP_READ, FALSE, name.c_str())) << "gone after the last holder";
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
    EXPECT_TRUE(UnmapViewOfFile(released));
    EXPECT_TRUE(CloseHandle(signal));
}

} // namespace
