// SPDX-License-Identifier: LGPL-2.1-or-later
// scrivane-reg: a tree with every kind of value goes out as .reg text and comes back exactly; malformed text
// writes nothing; deletions in the text apply.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tests/platform/support/ScratchKeys.h"
#include "platform/win32.h"

extern char** environ;

namespace {

using Bytes = std::vector<BYTE>;

struct Value {
    DWORD type;
    Bytes data;
    bool operator==(const Value& other) const { return type == other.type && data == other.data; }
};
// Every key of a tree by its path below the tree's root, with its values by name.
using Tree = std::map<std::string, std::map<std::string, Value>>;

Bytes BytesOf(const char* text, size_t size) {
    return Bytes(reinterpret_cast<const BYTE*>(text), reinterpret_cast<const BYTE*>(text) + size);
}

void Snapshot(HKEY key, const std::string& path, Tree& tree) {
    auto& values = tree[path];
    for (DWORD index = 0;; ++index) {
        char name[512];
        BYTE data[4096];
        DWORD nameLength = sizeof name, size = sizeof data, type = 0;
        if (RegEnumValueA(key, index, name, &nameLength, nullptr, &type, data, &size) != ERROR_SUCCESS) {
            break;
        }
        values[name] = Value{type, Bytes(data, data + size)};
    }
    for (DWORD index = 0;; ++index) {
        char name[256];
        DWORD length = sizeof name;
        if (RegEnumKeyExA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
            break;
        }
        ScopedKey subkey;
        ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(key, name, 0, KEY_READ, subkey.Out()));
        Snapshot(subkey, path + "\\" + name, tree);
    }
}

Tree SnapshotOf(const TestKey& test) {
    Tree tree;
    ScopedKey key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, test.Path().c_str(), 0, KEY_READ, key.Out()) == ERROR_SUCCESS) {
        Snapshot(key, "", tree);
    }
    return tree;
}

std::string Tool() {
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string path(self, length > 0 ? static_cast<size_t>(length) : 0);
    return path.substr(0, path.rfind('/') + 1) + "scrivane-reg";
}

// Starts the tool; its standard output goes to output when one is named. The process id, or -1.
pid_t StartTool(std::vector<std::string> args, const std::string& output = "") {
    args.insert(args.begin(), Tool());
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(&arg[0]);
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!output.empty()) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Runs the tool to its end; its exit code, or -1.
int RunTool(const std::vector<std::string>& args, const std::string& output = "") {
    const pid_t pid = StartTool(args, output);
    int status = -1;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ReadFile(const std::string& path) {
    std::string text;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        char chunk[4096];
        size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
            text.append(chunk, got);
        }
        std::fclose(file);
    }
    return text;
}

void WriteFile(const std::string& path, const std::string& text) {
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, file);
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
}

class ScrivaneRegTest : public testing::Test {
protected:
    void SetUp() override {
        const struct {
            const char* key;
            const char* name;
            DWORD type;
            Bytes data;
        } values[] = {
            {"", nullptr, REG_SZ, BytesOf("default", 8)},
            {"", "plain", REG_SZ, BytesOf("with \"quotes\" and C:\\back\\slashes", 34)},
            {"", "empty string", REG_SZ, BytesOf("", 1)},
            {"", "no bytes", REG_SZ, {}},
            {"", "unterminated", REG_SZ, BytesOf("abc", 3)},
            {"", "inner zero", REG_SZ, BytesOf("a\0b", 4)},
            {"", "line break", REG_SZ, BytesOf("one\r\ntwo", 9)},
            {"", "expand", REG_EXPAND_SZ, BytesOf("%TEMP%\\x", 9)},
            {"", "multi", REG_MULTI_SZ, BytesOf("a\0bc\0", 6)},
            {"", "binary", REG_BINARY, Bytes(200, 0xA5)},
            {"", "no binary", REG_BINARY, {}},
            {"", "dword", REG_DWORD, {0x78, 0x56, 0x34, 0x12}},
            {"", "short dword", REG_DWORD, {1, 2}},
            {"", "qword", REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8}},
            {"", "none", REG_NONE, {9}},
            {"", "private type", 0x12345, {0xAB}},
            {"", "@", REG_SZ, BytesOf("at", 3)},
            {"", "quote\"and\\slash", REG_SZ, BytesOf("x", 2)},
            {"sub\\deeper", "v", REG_DWORD, {1, 0, 0, 0}},
            {"sub]bracket", "v", REG_SZ, BytesOf("]", 2)},
        };
        for (const auto& value : values) {
            ScopedKey key;
            ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(test_.Handle(), value.key, 0, nullptr, 0, KEY_ALL_ACCESS,
                                                     nullptr, key.Out(), nullptr));
            ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, value.name, 0, value.type,
                                                    value.data.empty() ? nullptr : value.data.data(),
                                                    static_cast<DWORD>(value.data.size())));
        }
        ScopedKey empty;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(test_.Handle(), "empty", 0, nullptr, 0, KEY_ALL_ACCESS,
                                                 nullptr, empty.Out(), nullptr));
    }

    std::string KeyText() const { return "HKEY_CURRENT_USER\\" + test_.Path(); }

    TestKey test_{HKEY_CURRENT_USER, "RegTool"};
    const std::string file_ = "/tmp/scrivane-reg-test-" + std::to_string(getpid()) + ".reg";
};

TEST_F(ScrivaneRegTest, ExportAndImportRoundTripEveryValueExactly) {
    const Tree before = SnapshotOf(test_);
    ASSERT_EQ(0, RunTool({"export", KeyText(), file_}));
    ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS), SHDeleteKeyA(HKEY_CURRENT_USER, test_.Path().c_str()));
    ASSERT_TRUE(SnapshotOf(test_).empty());
    ASSERT_EQ(0, RunTool({"import", file_}));
    EXPECT_EQ(before, SnapshotOf(test_));

    const std::string again = file_ + ".again";
    ASSERT_EQ(0, RunTool({"export", "hkcu\\" + test_.Path(), again}));
    EXPECT_EQ(ReadFile(file_), ReadFile(again));
    std::remove(again.c_str());
    std::remove(file_.c_str());
}

TEST_F(ScrivaneRegTest, QueryPrintsOneKeyAndItsSubkeys) {
    ASSERT_EQ(0, RunTool({"query", KeyText() + "\\sub"}, file_));
    EXPECT_EQ("[" + KeyText() + "\\sub]\n\n" + KeyText() + "\\sub\\deeper\n", ReadFile(file_));
    EXPECT_EQ(1, RunTool({"query", KeyText() + "\\missing"}, file_));
    std::remove(file_.c_str());
}

TEST_F(ScrivaneRegTest, MalformedTextImportsNothing) {
    WriteFile(file_, "REGEDIT4\n\n[" + KeyText() + "\\new]\n\"fine\"=dword:00000001\n\"bad\"=hex:0g\n");
    EXPECT_EQ(1, RunTool({"import", file_}));
    ScopedKey key;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExA(test_.Handle(), "new", 0, KEY_READ, key.Out()));
    WriteFile(file_, "[" + KeyText() + "]\n");
    EXPECT_EQ(1, RunTool({"import", file_})) << "the REGEDIT4 line is required";
    std::remove(file_.c_str());
}

TEST_F(ScrivaneRegTest, AnImportThatFailsMidwayWritesNothing) {
    // The user store's part comes first; the machine store then refuses its part.
    WriteFile(file_,
              "REGEDIT4\n\n[" + KeyText() + "\\first]\n\"v\"=dword:00000001\n\n[" + KeyText() +
                  "]\n\"plain\"=-\n\n[HKEY_LOCAL_MACHINE\\Software\\ScrivaneRegRefused]\n\"v\"=\"x\"\n");
    const Tree before = SnapshotOf(test_);
    setenv("SCRIVANE_READONLY_ROOTS", "machine", 1);
    const int status = RunTool({"import", file_});
    unsetenv("SCRIVANE_READONLY_ROOTS");
    EXPECT_EQ(1, status);
    EXPECT_EQ(before, SnapshotOf(test_));
    std::remove(file_.c_str());
}

TEST_F(ScrivaneRegTest, AnImportKilledMidwayWritesAllOrNothing) {
    constexpr int kKeys = 3000;
    std::string text = "REGEDIT4\n\n";
    for (int i = 0; i < kKeys; ++i) {
        text += "[" + KeyText() + "\\bulk\\k" + std::to_string(i) + "]\n\"v\"=dword:00000001\n\n";
    }
    WriteFile(file_, text);
    const std::string bulk = test_.Below("bulk");
    for (const useconds_t delay : {20000u, 80000u, 250000u}) {
        SCOPED_TRACE(testing::Message() << "killed after " << delay / 1000 << " ms");
        SHDeleteKeyA(HKEY_CURRENT_USER, bulk.c_str());
        const pid_t tool = StartTool({"import", file_});
        ASSERT_GT(tool, 0);
        usleep(delay);
        kill(tool, SIGKILL);
        waitpid(tool, nullptr, 0);
        DWORD subkeys = 0;
        ScopedKey key;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, bulk.c_str(), 0, KEY_READ, key.Out()) == ERROR_SUCCESS) {
            ASSERT_EQ(ERROR_SUCCESS, RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subkeys, nullptr,
                                                      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
        }
        EXPECT_TRUE(subkeys == 0 || subkeys == kKeys) << subkeys << " of " << kKeys << " keys";
    }
    std::remove(file_.c_str());
}

TEST_F(ScrivaneRegTest, ImportDeletesKeysAndValues) {
    WriteFile(file_, "REGEDIT4\n\n[-" + KeyText() + "\\sub]\n\n[" + KeyText() + "]\n\"plain\"=-\n@=-\n");
    ASSERT_EQ(0, RunTool({"import", file_}));
    const Tree after = SnapshotOf(test_);
    EXPECT_EQ(0u, after.count("\\sub"));
    EXPECT_EQ(0u, after.count("\\sub\\deeper"));
    EXPECT_EQ(0u, after.at("").count("plain"));
    EXPECT_EQ(0u, after.at("").count(""));
    EXPECT_EQ(1u, after.at("").count("dword"));
    std::remove(file_.c_str());
}

} // namespace
