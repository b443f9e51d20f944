// SPDX-License-Identifier: LGPL-2.1-or-later
// The file a writer encodes into, on each target's own file calls: a missing file is made, one that is there
// is emptied and written in place, a second writer is refused while the first holds it, and a name that
// names no file is refused with its cause.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "wmruntime/OutputFile.h"

namespace {

namespace fs = std::filesystem;
using wmruntime::OutputFile;
using wmruntime::WideString;

// The Windows name of a path of this test: the same path on Windows, under drive Z: on Linux.
WideString WindowsName(const fs::path& path) {
#ifdef _WIN32
    const std::string text = path.string();
#else
    std::string text = "Z:" + path.string();
    for (char& c : text) {
        c = c == '/' ? '\\' : c;
    }
#endif
    return WideString(text.begin(), text.end()); // the test's paths are ASCII
}

std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

const BYTE* Bytes(const char* text) {
    return reinterpret_cast<const BYTE*>(text);
}

class OutputFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() /
                 ("output-file-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    fs::path folder;
};

TEST_F(OutputFileTest, MakesAMissingFileAndWritesWhereItIsTold) {
    const fs::path path = folder / "new.wma";
    std::unique_ptr<OutputFile> file;
    ASSERT_EQ(OutputFile::Open(WindowsName(path), &file), S_OK);
    EXPECT_TRUE(file->Seekable());
    ASSERT_EQ(file->WriteAt(0, Bytes("header.."), 8), S_OK);
    ASSERT_EQ(file->WriteAt(12, Bytes("tail"), 4), S_OK);
    ASSERT_EQ(file->WriteAt(0, Bytes("HEAD"), 4), S_OK);
    ASSERT_EQ(file->Truncate(14), S_OK);
    ASSERT_EQ(file->Close(), S_OK);
    EXPECT_EQ(Contents(path), std::string("HEADer..\0\0\0\0ta", 14));
}

TEST_F(OutputFileTest, EmptiesAFileThatIsThereAndRefusesASecondWriter) {
    const fs::path path = folder / "old.wma";
    std::ofstream(path, std::ios::binary) << "what the file held before";
    std::unique_ptr<OutputFile> first;
    ASSERT_EQ(OutputFile::Open(WindowsName(path), &first), S_OK);
    EXPECT_EQ(fs::file_size(path), 0u);
    ASSERT_EQ(first->WriteAt(0, Bytes("first"), 5), S_OK);

    std::unique_ptr<OutputFile> second;
    EXPECT_EQ(OutputFile::Open(WindowsName(path), &second), HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION));
    EXPECT_FALSE(second);
    ASSERT_EQ(first->Close(), S_OK);
    EXPECT_EQ(Contents(path), "first") << "the first run's bytes are kept";
}

TEST_F(OutputFileTest, ANameOfNoFileIsRefusedWithItsCause) {
    fs::create_directories(folder / "folder");
    struct Case {
        WideString name;
        HRESULT expected;
    };
    const Case cases[] = {
        {WideString(), HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)},
        {WindowsName(folder / "missing" / "out.wma"), HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)},
        {WindowsName(folder / "folder"), E_ACCESSDENIED},
    };
    for (const Case& c : cases) {
        std::unique_ptr<OutputFile> file;
        EXPECT_EQ(OutputFile::Open(c.name, &file), c.expected) << std::string(c.name.begin(), c.name.end());
        EXPECT_FALSE(file);
    }
    EXPECT_TRUE(fs::is_directory(folder / "folder"));
    EXPECT_FALSE(fs::exists(folder / "missing"));
}

} // namespace
