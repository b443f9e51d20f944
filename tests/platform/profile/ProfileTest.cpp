// SPDX-License-Identifier: LGPL-2.1-or-later
// The profile (INI-file) functions on both targets: lists, buffer sizes, trimming and quotes, edits that keep
// the rest of the file, errors, and two processes writing one file.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/platform/support/ChildProcess.h"
#include "tests/platform/support/HostFiles.h"
#include "platform/win32.h"

namespace {

// Exercises the private-profile calls on files of drive C: and compares both what they return and
// what they leave on disk. Tests on the ProfileTest fixture share one file name per process, so
// each relies on TearDown having removed the file of the one before. Tests edit through Write or
// plant exact bytes with WriteText, then look through Read for the parsed view or ReadText for the
// raw one. Checks that hold only for the Linux implementation are compiled out under _WIN32. The
// last test has two child processes run WriteProfileEntries on one section at once.
std::string Unique(const char* stem) {
    return std::string(stem) + "-" + std::to_string(GetCurrentProcessId()) + ".ini";
}

// A profile file of the test's own below C:\, deleted when the test ends.
class ProfileTest : public testing::Test {
protected:
    void TearDown() override {
        // A read-only file cannot be deleted, and ReadOnlyFileIsNotWritten leaves the attribute
        // set.
        SetFileAttributesA(file_.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(file_.c_str());
    }

    // Returns exactly as many characters as the call reports, including embedded zeros, so a list
    // of names can be compared whole. A null key asks for the keys of a section, and a null
    // section for the sections of the file.
    std::string Read(const char* section, const char* key, const char* defaultText = "def", DWORD size = 64) {
        // One byte more than the call is told about, filled with a mark, so that data() is valid
        // even for a size of zero.
        std::vector<char> buffer(size + 1, '#');
        const DWORD length =
            GetPrivateProfileStringA(section, key, defaultText, buffer.data(), size, file_.c_str());
        return std::string(buffer.data(), length);
    }
    BOOL Write(const char* section, const char* key, const char* text) {
        // A null text deletes the entry, and a null key the whole section.
        return WritePrivateProfileStringA(section, key, text, file_.c_str());
    }

    const std::string file_ = "C:\\" + Unique("scrivane-profile");
};

TEST_F(ProfileTest, MissingFileGivesTheDefaultAndFileNotFound) {
    char buffer[16];
    // Cleared first, so that the error checked below can only come from the read.
    SetLastError(0);
    EXPECT_EQ(3u, GetPrivateProfileStringA("s", "k", "def", buffer, sizeof buffer, file_.c_str()));
    EXPECT_STREQ("def", buffer);
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
    EXPECT_EQ("def", Read("s", nullptr)) << "a missing section lists the default";
    // Unlike the key list of a missing section, the section list of a missing file ignores the
    // default and is empty.
    EXPECT_EQ(0u, GetPrivateProfileStringA(nullptr, nullptr, "def", buffer, sizeof buffer, file_.c_str()));
    EXPECT_EQ(0, buffer[0]);
    EXPECT_EQ("def", Read("s", "k", "def  ")) << "trailing blanks of the default are dropped";
    EXPECT_EQ("", Read("s", "k", nullptr));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(file_.c_str())) << "reading makes no file";
}

TEST_F(ProfileTest, FirstWriteCreatesTheFile) {
    ASSERT_TRUE(Write("s", "k", "v"));
    EXPECT_EQ("[s]\r\nk=v\r\n", ReadText(file_));
    // A stale error is planted to show that a successful read resets it to ERROR_SUCCESS.
    SetLastError(ERROR_FILE_NOT_FOUND);
    EXPECT_EQ("v", Read("s", "k"));
    EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), GetLastError());
}

TEST_F(ProfileTest, SectionsAndKeysIgnoreCaseAndKeepTheirSpelling) {
    ASSERT_TRUE(Write("Section", "Key", "one"));
    // Only the value is replaced: the header and the key stay as the first write spelled them.
    ASSERT_TRUE(Write("SECTION", "KEY", "two"));
    EXPECT_EQ("two", Read("section", "key"));
    EXPECT_EQ("[Section]\r\nKey=two\r\n", ReadText(file_));
}

TEST_F(ProfileTest, ReadingTrimsAndStripsOnePairOfQuotes) {
    // Blanks around names, values and the header's name go, while those inside a value stay.
    // Quotes are stripped only as a matching pair, so u and m keep theirs. An entry that exists
    // but is empty, e or q, gives an empty string and not the default.
    WriteText(file_, "[t]\r\n  spaced  =  value with  blanks  \r\nd=\"double\"\r\ns='single'\r\n"
                     "u=\"unbalanced\r\nm=\"mixed'\r\ne=\r\nq=\"\"\r\n[ padded ]\r\nx=1\r\n");
    const struct Case {
        const char* section;
        const char* key;
        std::string expected;
    } cases[] = {
        {"t", "spaced", "value with  blanks"},
        {"t", "d", "double"},
        {"t", "s", "single"},
        {"t", "u", "\"unbalanced"},
        {"t", "m", "\"mixed'"},
        {"t", "e", ""},
        {"t", "q", ""},
        {"padded", "x", "1"},
        {"t", "missing", "def"},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(test.expected, Read(test.section, test.key)) << test.section << "/" << test.key;
    }
}

TEST_F(ProfileTest, ListsOfKeysAndSections) {
    WriteText(file_,
              "; comment\r\n[a]\r\nx=1\r\nnot an entry\r\n; y=2\r\nY = 2\r\n[B]\r\nz=3\r\n[a]\r\nw=4\r\n");
    // The length is given because the text holds zeros: x, zero, Y, zero make 4. The comment lines
    // and the line without an equals sign are not listed, and the list's extra closing zero is not
    // counted.
    EXPECT_EQ(std::string("x\0Y\0", 4), Read("A", nullptr));
    // Section names are listed as often as they occur, so the repeated [a] appears twice although
    // only its first block can be read.
    EXPECT_EQ(std::string("a\0B\0a\0", 6), Read(nullptr, nullptr));
    EXPECT_EQ("def", Read("a", "w")) << "only the first section of a name counts";
}

TEST_F(ProfileTest, BuffersThatAreTooSmall) {
    ASSERT_TRUE(Write("s", "key", "0123456789"));
    ASSERT_TRUE(Write("s", "other", "x"));
    EXPECT_EQ("0123", Read("s", "key", "def", 5)) << "an entry is cut to size - 1";
    // The default is cut by the same rule: 5 bytes hold "defa" and the terminator.
    EXPECT_EQ("defa", Read("s", "missing", "default", 5));
    // "key\0other\0\0" needs 11 bytes; a list is cut to size - 2 and still ends in two zeros.
    std::vector<char> buffer(8, '#');
    EXPECT_EQ(6u, GetPrivateProfileStringA("s", nullptr, "", buffer.data(), 8, file_.c_str()));
    EXPECT_EQ(std::string("key\0ot", 6), std::string(buffer.data(), 6));
    EXPECT_EQ(0, buffer[6]);
    // A size of zero leaves no room even for the terminator, so the result is 0 and the size - 1
    // rule must not wrap around.
    EXPECT_EQ(0u, GetPrivateProfileStringA("s", "key", "", buffer.data(), 0, file_.c_str()));
}

TEST_F(ProfileTest, EditsKeepTheRestOfTheFile) {
    const std::string original =
        "; leading comment\r\n[sec]\r\n; inside comment\r\nkey1=value one\r\nnoequals\r\n[other]\r\nz=1\r\n";
    WriteText(file_, original);
    ASSERT_TRUE(Write("sec", "key2", "new"));
    ASSERT_TRUE(Write("sec", "KEY1", "changed"));
    ASSERT_TRUE(Write("third", "a", "b"));
    const std::string text = ReadText(file_);
    // Looks for pieces instead of comparing the whole text, because this test runs on both targets
    // and Wine writes the file out in its own form.
    for (const char* kept : {"; leading comment", "; inside comment", "noequals", "[other]", "z=1"}) {
        EXPECT_NE(std::string::npos, text.find(kept)) << kept << " in " << text;
    }
    EXPECT_LT(text.find("key2=new"), text.find("[other]")) << "a new entry joins its own section";
    EXPECT_EQ("changed", Read("sec", "key1"));
    EXPECT_EQ("new", Read("sec", "key2"));
    EXPECT_EQ("1", Read("other", "z"));
    EXPECT_EQ("b", Read("third", "a"));
}

TEST_F(ProfileTest, NullTextDeletesAnEntryAndNullKeyASection) {
    ASSERT_TRUE(Write("a", "x", "1"));
    ASSERT_TRUE(Write("a", "y", "2"));
    ASSERT_TRUE(Write("b", "z", "3"));
    EXPECT_TRUE(Write("a", "x", nullptr));
    EXPECT_EQ(std::string("y\0", 2), Read("a", nullptr));
    EXPECT_TRUE(Write("a", "x", nullptr)) << "deleting what is not there succeeds";
    // Entry y is still in the section here, so this shows that a section goes together with what
    // is left in it.
    EXPECT_TRUE(Write("a", nullptr, nullptr));
    EXPECT_EQ(std::string("b\0", 2), Read(nullptr, nullptr));
    EXPECT_TRUE(Write("missing", nullptr, nullptr));
    // The deletions leave neither an empty [a] header nor a trace of the section that never
    // existed.
    EXPECT_EQ("[b]\r\nz=3\r\n", ReadText(file_));
}

TEST_F(ProfileTest, IntegersAsWindowsReadsThem) {
    WriteText(file_, "[n]\r\ni1=42\r\ni2=-5\r\ni3=12abc\r\ni4=  7\r\ni5=0x10\r\ni6=\r\ni7=abc\r\n"
                     "i8=99999999999\r\ni9=+3\r\ni10=\"5\"\r\n");
    // Reading stops at the first character that is not a digit, so 12abc gives 12 and abc gives 0.
    // An empty value counts as missing and gives the default 77. For i8, 99999999999 less 23 times
    // 4294967296 leaves 1215752191, and -5 comes back as its unsigned equivalent.
    const struct Case {
        const char* key;
        UINT expected;
    } cases[] = {
        {"i1", 42u},      {"i2", static_cast<UINT>(-5)},
        {"i3", 12u},      {"i4", 7u},
        {"i5", 16u},      {"i6", 77u},
        {"i7", 0u},       {"i8", 1215752191u} /* modulo 2^32 */,
        {"i9", 3u},       {"i10", 5u},
        {"missing", 77u},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(test.expected, GetPrivateProfileIntA("n", test.key, 77, file_.c_str())) << test.key;
    }
}

TEST_F(ProfileTest, NamesWithBlanksAreTrimmedAsTheFilesAre) {
    // If a padded name were stored or compared untrimmed, it would not match the entry written
    // before, and each round would add another one. Five rounds must leave a single header and a
    // single entry holding the last value, 4.
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(Write(" padded\t", "\tkey ", std::to_string(i).c_str()));
    }
    const std::string text = ReadText(file_);
    // Counting the brackets and equals signs finds duplicates that Read would hide, since it sees
    // only the first section of a name.
    EXPECT_EQ(1u, std::count(text.begin(), text.end(), '[')) << text;
    EXPECT_EQ(1u, std::count(text.begin(), text.end(), '=')) << text;
    EXPECT_EQ("4", Read("padded", "key"));
    EXPECT_EQ("4", Read("  padded ", " key\t"));
#ifndef _WIN32
    // Wine trims a name only where it looks one entry up; ours are trimmed wherever they are given.
    EXPECT_EQ(std::string("key\0", 4), Read(" padded ", nullptr));
    ASSERT_TRUE(Write(" padded", " key ", nullptr));
    EXPECT_EQ("def", Read("padded", "key")) << "deleted through a padded name";
#endif
}

TEST_F(ProfileTest, AStrayCarriageReturnDoesNotHideAWrittenValue) {
    // Rewritten with one line end for all, "[s\r" would become a second header "[s" before the real one.
    WriteText(file_, "a=1\n[s\r\r\n[s]\n");
    ASSERT_TRUE(Write("s", "k", "v"));
    EXPECT_EQ("v", Read("s", "k"));
    // An empty section name reaches the entries that stand before the first header.
    EXPECT_EQ("1", Read("", "a"));
}

TEST_F(ProfileTest, WriteErrors) {
    SetLastError(0);
    // A write creates a missing file but not a missing directory.
    EXPECT_FALSE(WritePrivateProfileStringA("s", "k", "v", "C:\\scrivane-no-such-directory\\x.ini"));
    EXPECT_EQ(static_cast<DWORD>(ERROR_PATH_NOT_FOUND), GetLastError());
}

#ifndef _WIN32
// Wine run as root (as the tests run) writes through the read-only attribute, which Windows never does.
TEST_F(ProfileTest, ReadOnlyFileIsNotWritten) {
    ASSERT_TRUE(Write("s", "k", "v"));
    ASSERT_TRUE(SetFileAttributesA(file_.c_str(), FILE_ATTRIBUTE_READONLY));
    // Cleared so that the refusal itself has to set ERROR_ACCESS_DENIED.
    SetLastError(0);
    EXPECT_FALSE(Write("s", "k", "w"));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
    EXPECT_EQ("v", Read("s", "k"));
}

// Wine writes the whole file out again in its own form; our files keep every untouched byte.
TEST_F(ProfileTest, EachLineKeepsItsOwnLineEnd) {
    // An added line takes the line end of the line before it: c=3 after "b=2\n" ends in a bare
    // newline even though the header above it ends in "\r\n". A changed entry keeps its own line
    // end, as b=9 does. A last line without an end is given one before anything is added, so the
    // new text does not run into it.
    struct Case {
        const char* original;
        const char* section;
        const char* key;
        const char* value;
        const char* expected;
    } cases[] = {
        {"a=1\n[s]\r\nb=2\r\n", "s", "c", "3", "a=1\n[s]\r\nb=2\r\nc=3\r\n"},
        {"[s]\r\nb=2\n[t]\r\n", "s", "c", "3", "[s]\r\nb=2\nc=3\n[t]\r\n"},
        {"[s]\nb=2", "s", "c", "3", "[s]\nb=2\nc=3\n"},
        {"[s]\nb=2\r\n[t]\n", "s", "b", "9", "[s]\nb=9\r\n[t]\n"},
        {"[s]\r\nb=2\r\n", "t", "k", "v", "[s]\r\nb=2\r\n[t]\r\nk=v\r\n"},
        {"a=1\n[s\r\r\n[s]\n", "s", "k", "v", "a=1\n[s\r\r\n[s]\nk=v\n"},
        // A last line ending in a carriage return keeps it when a line follows, so it stays what it was.
        {"x\n[s\r", "s", "k", "v", "x\n[s\r\r\n[s]\nk=v\n"},
    };
    for (const Case& c : cases) {
        WriteText(file_, c.original);
        ASSERT_TRUE(Write(c.section, c.key, c.value));
        // PrintToString shows the carriage returns and newlines as escapes, which makes a failing
        // case readable.
        EXPECT_EQ(c.expected, ReadText(file_)) << "editing " << testing::PrintToString(c.original);
    }
}
#endif

TEST(ProfileFileNameTest, BareNameLivesInTheWindowsDirectory) {
    const std::string name = Unique("scrivane-bare");
    ASSERT_TRUE(WritePrivateProfileStringA("s", "k", "v", name.c_str()));
    const std::string full = "C:\\windows\\" + name;
    char buffer[8];
    // Reading through the full path proves where the bare name ended up; reading through the bare
    // name again would not.
    EXPECT_EQ(1u, GetPrivateProfileStringA("s", "k", "", buffer, sizeof buffer, full.c_str()));
    // This test does not use the fixture, so it has to delete its file itself.
    EXPECT_TRUE(DeleteFileA(full.c_str()));
}

#ifndef _WIN32
// Wine's profile functions do not guard a file against two writing processes, so this runs on Linux only.

// Child: writes count entries named after its tag into one section of the file.
int WriteProfileEntries(const std::vector<std::string>& args) {
    const std::string& file = args.at(0);
    const std::string& tag = args.at(1);
    const int count = std::stoi(args.at(2));
    for (int i = 0; i < count; ++i) {
        const std::string key = tag + "-" + std::to_string(i);
        // Every call is a complete edit of the file. If two processes could interleave their
        // reading and writing, the later one would put back a copy without the other's new entry.
        if (!WritePrivateProfileStringA("shared", key.c_str(), std::to_string(i).c_str(), file.c_str())) {
            return 1;
        }
    }
    return 0;
}
CHILD_PROCESS_MAIN("write-profile-entries", WriteProfileEntries);

TEST_F(ProfileTest, TwoProcessesWritingOneFileLoseNothing) {
    constexpr int kEntries = 40;
    // Both children are started before either is waited for, so that their writes can overlap.
    childprocess::Child first =
        childprocess::Child::Start("write-profile-entries", {file_, "first", std::to_string(kEntries)});
    childprocess::Child second =
        childprocess::Child::Start("write-profile-entries", {file_, "second", std::to_string(kEntries)});
    EXPECT_EQ(0, first.Wait());
    EXPECT_EQ(0, second.Wait());
    for (const char* tag : {"first", "second"}) {
        // All 80 entries are checked with their values, because a lost update could hit any of
        // them and not just the last.
        for (int i = 0; i < kEntries; ++i) {
            const std::string key = std::string(tag) + "-" + std::to_string(i);
            EXPECT_EQ(std::to_string(i), Read("shared", key.c_str())) << key;
        }
    }
}
#endif

} // namespace
