// SPDX-License-Identifier: LGPL-2.1-or-later
// IFileSinkFilter of the filter: the stored name and its limits, naming that touches nothing on disk, and the
// preparation of the path that a run's start makes (the missing directories made, an old read-only file
// deleted) with its rules for drive, rooted, POSIX, network, relative and bare names.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "baseclasses/MediaType.h"
#include "filter/OutputPath.h"
#include "platform/PathLimits.h"
#include "tests/filter/FilterTestSupport.h"

namespace {

using namespace filtertest;

// The running test's name, usable as one path component.
std::string TestName() {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name) {
        if (c == '/') {
            c = '-';
        }
    }
    return name;
}

class FileSinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        filter = CreateFilter();
        sink = Query<IFileSinkFilter>(filter.Get(), IID_IFileSinkFilter);
        ASSERT_TRUE(sink);
        driveRoot = "C:\\scrivane-filter-" + TestName();
        relativeRoot = "scrivane-filter-" + TestName();
        RemoveTree(driveRoot);
        RemoveTree(relativeRoot);
        RemoveTree(relativeRoot + ".wma");
    }
    void TearDown() override {
        RemoveTree(driveRoot);
        RemoveTree(relativeRoot);
        RemoveTree(relativeRoot + ".wma");
    }

    HRESULT SetName(const std::string& name, const AM_MEDIA_TYPE* type = nullptr) {
        return sink->SetFileName(Wide(name).c_str(), type);
    }

    // What a run's start does with the stored name.
    HRESULT PrepareStored() {
        std::string cause;
        return PrepareOutputPath(Wide(CurrentName()).c_str(), &cause);
    }

    // The stored name, "" for none.
    std::string CurrentName() {
        LPOLESTR name = nullptr;
        EXPECT_EQ(sink->GetCurFile(&name, nullptr), S_OK);
        if (!name) {
            return "";
        }
        std::string text = Narrow(name);
        CoTaskMemFree(name);
        return text;
    }

    ComPtr<IBaseFilter> filter;
    ComPtr<IFileSinkFilter> sink;
    std::string driveRoot;
    std::string relativeRoot;
};

struct LengthCase {
    size_t length; // UTF-16 code units of the whole name
    HRESULT result;
    bool stored;
    bool prepared; // the name fits the file functions' buffer with its terminator
};

class NameLengthTest : public FileSinkTest, public ::testing::WithParamInterface<LengthCase> {};

// Windows stores 260 characters and its file functions take 259; Linux takes what the file system takes.
TEST_P(NameLengthTest, LongNamesAreStoredAndPreparedUpToTheLimits) {
    const LengthCase& c = GetParam();
    ASSERT_EQ(SetName("earlier.wma"), S_OK);
    std::string name = driveRoot + "\\sub\\";
    name.append(c.length - name.size(), 'n');
    EXPECT_EQ(SetName(name), c.result);
    EXPECT_EQ(CurrentName(), c.stored ? name : "earlier.wma");
    EXPECT_FALSE(Exists(driveRoot)) << "naming a file makes no directory";
    PrepareStored();
    EXPECT_EQ(IsDirectoryPath(driveRoot + "\\sub"), c.prepared);
}

const LengthCase kLengthCases[] = {
    {259, S_OK, true, true},
#ifdef _WIN32
    {260, S_OK, true, false},
    {261, HRESULT(0x800700CE), false, false},
    {400, HRESULT(0x800700CE), false, false},
#else
    {261, S_OK, true, true},
    {kLongestPathName, S_OK, true, true},
    {kLongestPathName + 1, HRESULT(0x800700CE), false, false},
#endif
};

INSTANTIATE_TEST_SUITE_P(Lengths, NameLengthTest, ::testing::ValuesIn(kLengthCases),
                         [](const ::testing::TestParamInfo<LengthCase>& info) {
                             return "Length" + std::to_string(info.param.length);
                         });

TEST_F(FileSinkTest, ANullNameIsRefusedAndKeepsTheStoredOne) {
    ASSERT_EQ(SetName("earlier.wma"), S_OK);
    EXPECT_EQ(sink->SetFileName(nullptr, nullptr), E_POINTER);
    EXPECT_EQ(CurrentName(), "earlier.wma");
    EXPECT_EQ(sink->GetCurFile(nullptr, nullptr), E_POINTER);
}

TEST_F(FileSinkTest, NamingAFileTouchesNothingOnDisk) {
    ASSERT_TRUE(CreateDirectoryA(driveRoot.c_str(), nullptr));
    const std::string existing = driveRoot + "\\out.wma";
    MakeFile(existing, true);
    CMediaType video(&MEDIATYPE_Video);
    EXPECT_EQ(SetName(existing, &video), E_INVALIDARG);
    EXPECT_EQ(CurrentName(), existing);

    // Only the major type counts: an audio type of any other kind is taken.
    CMediaType audio(&MEDIATYPE_Audio);
    audio.SetSubtype(&MEDIASUBTYPE_WAVE);
    const std::string inMissing = driveRoot + "\\missing\\out.wma";
    const AM_MEDIA_TYPE* const types[] = {&audio, &video, nullptr};
    for (const AM_MEDIA_TYPE* type : types) {
        SetName(existing, type);
        SetName(inMissing, type);
    }
    EXPECT_TRUE(Exists(existing)) << "a read-only old file stays until a run starts";
    EXPECT_FALSE(Exists(driveRoot + "\\missing"));
}

TEST_F(FileSinkTest, AtTheStartAReadOnlyFileGoesAndAWritableOneStaysForTheWriter) {
    ASSERT_TRUE(CreateDirectoryA(driveRoot.c_str(), nullptr));
    for (bool readOnly : {false, true}) {
        const std::string name = driveRoot + (readOnly ? "\\read-only.wma" : "\\plain.wma");
        MakeFile(name, readOnly);
        ASSERT_EQ(SetName(name), S_OK);
        EXPECT_EQ(PrepareStored(), S_OK);
        EXPECT_EQ(Exists(name), !readOnly) << name;
    }
    // A bare name is in the current directory, where nothing needs making.
    const std::string bare = relativeRoot + ".wma";
    MakeFile(bare, true);
    ASSERT_EQ(SetName(bare), S_OK);
    EXPECT_EQ(PrepareStored(), S_OK);
    EXPECT_FALSE(Exists(bare));
}

TEST_F(FileSinkTest, AnExistingDirectoryOfTheNameStays) {
    const std::string name = driveRoot + "\\taken.wma";
    ASSERT_TRUE(CreateDirectoryA(driveRoot.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA(name.c_str(), nullptr));
    ASSERT_EQ(SetName(name), S_OK);
    EXPECT_EQ(PrepareStored(), S_OK);
    EXPECT_TRUE(IsDirectoryPath(name));
}

// The same missing levels made for every form of an absolute name.
struct RootedCase {
    const char* form;
    std::string (*name)(const std::string& cwdRelativeRoot); // the name of "<root>\second\third\out.wma"
};

std::string WithoutDrive(const std::string& full) {
    return full.substr(2);
}

std::string FullName(const std::string& relative) {
    char full[MAX_PATH];
    EXPECT_NE(GetFullPathNameA(relative.c_str(), MAX_PATH, full, nullptr), 0u);
    return full;
}

const RootedCase kRootedCases[] = {
    {"drive", [](const std::string& root) { return FullName(root) + "\\second\\third\\out.wma"; }},
    {"rooted",
     [](const std::string& root) { return WithoutDrive(FullName(root)) + "\\second\\third\\out.wma"; }},
    {"slashes",
     [](const std::string& root) {
         std::string name = WithoutDrive(FullName(root)) + "/second/third/out.wma";
         for (char& c : name) {
             c = c == '\\' ? '/' : c;
         }
         return name; // on Linux the POSIX path itself
     }},
};

TEST_F(FileSinkTest, ThreeMissingLevelsAreCreatedForEveryFormOfAnAbsoluteName) {
    for (const RootedCase& row : kRootedCases) {
        RemoveTree(relativeRoot);
        const std::string name = row.name(relativeRoot);
        ASSERT_EQ(SetName(name), S_OK) << row.form;
        EXPECT_FALSE(Exists(relativeRoot)) << row.form;
        EXPECT_EQ(PrepareStored(), S_OK) << row.form << ": " << name;
        EXPECT_TRUE(IsDirectoryPath(relativeRoot + "\\second\\third")) << row.form << ": " << name;
        EXPECT_FALSE(Exists(relativeRoot + "\\second\\third\\out.wma")) << "the file itself is the writer's";
    }
}

TEST_F(FileSinkTest, AFolderThatCannotBeMadeIsNamedInTheCause) {
    ASSERT_TRUE(CreateDirectoryA(driveRoot.c_str(), nullptr));
    MakeFile(driveRoot + "\\blocked");
    std::string cause;
    EXPECT_EQ(PrepareOutputPath(Wide(driveRoot + "\\blocked\\inner\\out.wma").c_str(), &cause), E_FAIL);
    EXPECT_NE(cause.find("blocked"), std::string::npos) << cause;
    EXPECT_NE(cause.find("cannot be created"), std::string::npos) << cause;
}

// A level that cannot be made takes away the levels made before it, so a refused start leaves no folder.
TEST_F(FileSinkTest, AChainThatFailsRemovesTheFoldersItMade) {
    ASSERT_TRUE(CreateDirectoryA(driveRoot.c_str(), nullptr));
#ifdef _WIN32
    const std::string unmakable = "bad|name"; // a character Windows names never hold
#else
    const std::string unmakable(300, 'n'); // longer than a Linux file system's names
#endif
    std::string cause;
    EXPECT_EQ(PrepareOutputPath(Wide(driveRoot + "\\new\\deeper\\" + unmakable + "\\out.wma").c_str(), &cause),
              E_FAIL);
    EXPECT_NE(cause.find("cannot be created"), std::string::npos) << cause;
    EXPECT_FALSE(Exists(driveRoot + "\\new"));
    EXPECT_TRUE(IsDirectoryPath(driveRoot)) << "what was there before stays";
}

TEST_F(FileSinkTest, ANetworkNameCreatesOnlyTheMissingFolderUnderItsShare) {
    const std::string share = ShareDirectory("filtersrv", "share-" + TestName());
    if (share.empty()) {
        GTEST_SKIP() << "no network share can be made here";
    }
    std::error_code error;
    std::filesystem::remove_all(share, error);
    ASSERT_TRUE(std::filesystem::create_directories(share, error)) << share;
    const std::string unc = "\\\\filtersrv\\share-" + TestName();
    ASSERT_EQ(SetName(unc + "\\missing\\out.wma"), S_OK);
    EXPECT_EQ(PrepareStored(), S_OK);
    EXPECT_TRUE(IsDirectoryPath(unc + "\\missing"));
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(share) / "missing"));
    std::filesystem::remove_all(share, error);
    std::filesystem::remove(std::filesystem::path(share).parent_path(), error); // the server, once empty
}

TEST_F(FileSinkTest, ARelativeNameTakesItsFirstFolderForTheRoot) {
    const std::string name = relativeRoot + "\\second\\out.wma";
    ASSERT_EQ(SetName(name), S_OK);
    EXPECT_EQ(PrepareStored(), E_FAIL);
    EXPECT_FALSE(Exists(relativeRoot)) << "the root of a relative name is never created";

    ASSERT_TRUE(CreateDirectoryA(relativeRoot.c_str(), nullptr));
    EXPECT_EQ(PrepareStored(), S_OK);
    EXPECT_TRUE(IsDirectoryPath(relativeRoot + "\\second"));
}

TEST_F(FileSinkTest, GetCurFileWithoutANameGivesNoneAndAnAudioType) {
    LPOLESTR name = reinterpret_cast<LPOLESTR>(1);
    AM_MEDIA_TYPE type;
    std::memset(&type, 0xAB, sizeof type);
    ASSERT_EQ(sink->GetCurFile(&name, &type), S_OK);
    EXPECT_EQ(name, nullptr);
    EXPECT_TRUE(IsEqualGUID(type.majortype, MEDIATYPE_Audio));
    EXPECT_TRUE(IsEqualGUID(type.subtype, GUID_NULL));
    EXPECT_TRUE(IsEqualGUID(type.formattype, GUID_NULL));
    EXPECT_EQ(type.cbFormat, 0u);
    EXPECT_EQ(type.pbFormat, nullptr);
    EXPECT_EQ(type.pUnk, nullptr);
    EXPECT_EQ(type.lSampleSize, 0u);
}

#ifndef _WIN32
// On Windows the trace goes to the debugger; here to standard error, and only when asked for.
TEST_F(FileSinkTest, TheDirectoryTraceIsWrittenOnlyWhenDebugOutputIsOn) {
    const std::string name = driveRoot + "\\traced.wma";
    ASSERT_EQ(SetName(name), S_OK);
    unsetenv("SCRIVANE_DEBUG_OUTPUT");
    ::testing::internal::CaptureStderr();
    PrepareStored();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

    setenv("SCRIVANE_DEBUG_OUTPUT", "1", 1);
    ::testing::internal::CaptureStderr();
    PrepareStored();
    const std::string trace = ::testing::internal::GetCapturedStderr();
    unsetenv("SCRIVANE_DEBUG_OUTPUT");
    EXPECT_EQ(trace, "\n Dir Path: " + name);
}
#endif

} // namespace
