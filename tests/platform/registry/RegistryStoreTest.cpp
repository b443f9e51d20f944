// SPDX-License-Identifier: LGPL-2.1-or-later
// The Linux registry store itself: several writing processes, roots that refuse writes, damaged store files,
// exact bytes and the rules Wine does not check (rights on the parent, Unicode case folding).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/platform/support/ChildProcess.h"
#include "tests/platform/support/ScratchKeys.h"
#include "platform/linux/helpers/paths.h"
#include "platform/win32.h"

#include <sqlite3.h>

namespace {

// Tests the SQLite-backed registry store through the Win32 registry calls and, where one process
// cannot show the effect, through child processes whose exit codes carry the result. Create, Open,
// SetByte and CountOf shorten those calls for tests and children alike. Two environment variables
// steer the store: SCRIVANE_READONLY_ROOTS names roots that refuse writes, and SCRIVANE_PREFIX
// picks the directory holding machine.db and user.db. The prefix has to be set before a child
// starts, because the child inherits it then. Tests on OtherPrefixTest prepare such a directory,
// run a probe child on it and compare the exit code.
LSTATUS Create(HKEY parent, const std::string& path, ScopedKey& key, REGSAM access = KEY_ALL_ACCESS) {
    return RegCreateKeyExA(parent, path.c_str(), 0, nullptr, 0, access, nullptr, key.Out(), nullptr);
}

LSTATUS Open(HKEY parent, const std::string& path, ScopedKey& key, REGSAM access) {
    return RegOpenKeyExA(parent, path.c_str(), 0, access, key.Out());
}

// Stores a single byte as REG_BINARY. A null name addresses the key's default value.
LSTATUS SetByte(HKEY key, const char* name, BYTE value) {
    return RegSetValueExA(key, name, 0, REG_BINARY, &value, 1);
}

// Counts the direct values or the direct subkeys only. A failed query records a test failure and
// gives 0.
DWORD CountOf(HKEY key, bool values) {
    DWORD subkeys = 0, valueCount = 0;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr,
                                              &valueCount, nullptr, nullptr, nullptr, nullptr));
    return values ? valueCount : subkeys;
}

// Child: writes count values and count subkeys named after its tag below path (made by every child at once).
int WriteEntries(const std::vector<std::string>& args) {
    const std::string& path = args.at(0);
    const std::string& tag = args.at(1);
    const int count = std::atoi(args.at(2).c_str());
    ScopedKey key;
    // The children race to make this path, so Create must also succeed when another child has made
    // it first.
    if (Create(HKEY_CURRENT_USER, path, key) != ERROR_SUCCESS) {
        return 1;
    }
    for (int i = 0; i < count; ++i) {
        const std::string name = tag + "-" + std::to_string(i);
        ScopedKey subkey;
        // A value and a subkey of the same name do not clash, so each round adds one of both. The
        // cast loses nothing as long as count is at most 256.
        if (SetByte(key, name.c_str(), static_cast<BYTE>(i)) != ERROR_SUCCESS ||
            Create(key, name, subkey) != ERROR_SUCCESS) {
            std::fprintf(stderr, "writer %s failed at %d\n", tag.c_str(), i);
            return 2;
        }
    }
    return 0;
}
// The tests start this child by the quoted name, so the two must stay the same.
CHILD_PROCESS_MAIN("write-entries", WriteEntries);

TEST(RegistryStoreTest, ConcurrentWritersLoseNothing) {
    TestKey test(HKEY_CURRENT_USER, "Concurrent");
    // Neither level is made here, so the creation of the path is itself part of the race.
    const std::string shared = test.Below("shared\\deep");
    constexpr int kWriters = 4;
    constexpr int kEntries = 60;
    std::vector<childprocess::Child> writers;
    for (int i = 0; i < kWriters; ++i) {
        // All writers are started before the first is waited for, otherwise they would run one
        // after another.
        writers.push_back(childprocess::Child::Start(
            "write-entries", {shared, "w" + std::to_string(i), std::to_string(kEntries)}));
    }
    for (childprocess::Child& writer : writers) {
        EXPECT_EQ(0, writer.Wait());
    }
    ScopedKey key;
    ASSERT_EQ(ERROR_SUCCESS, Open(HKEY_CURRENT_USER, shared, key, KEY_READ));
    // Four writers with 60 entries each must leave 240 values, and as many subkeys below.
    EXPECT_EQ(static_cast<DWORD>(kWriters * kEntries), CountOf(key, true));
    EXPECT_EQ(static_cast<DWORD>(kWriters * kEntries), CountOf(key, false));
    for (int i = 0; i < kWriters; ++i) {
        // The totals above already show that nothing is missing, so one value per writer is read
        // back: w0-59 must hold 59.
        const std::string name = "w" + std::to_string(i) + "-" + std::to_string(kEntries - 1);
        BYTE value = 0;
        DWORD size = 1;
        EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, name.c_str(), nullptr, nullptr, &value, &size))
            << name;
        EXPECT_EQ(kEntries - 1, value);
    }
}

class ReadOnlyMachineTest : public testing::Test {
protected:
    void SetUp() override {
        // The key and its value are made before the variable is set, because afterwards the
        // machine root would refuse them.
        ASSERT_EQ(ERROR_SUCCESS, Create(HKEY_LOCAL_MACHINE, test_.Below("leaf"), leaf_));
        ASSERT_EQ(ERROR_SUCCESS, SetByte(leaf_, "v", 7));
        // The blanks and the capital letter are deliberate: the list has to be split at the comma,
        // trimmed and compared without regard to case.
        setenv("SCRIVANE_READONLY_ROOTS", "user , Machine", 1);
    }
    // Runs before test_ and leaf_ are destroyed, so by then the machine root takes writes again.
    void TearDown() override { unsetenv("SCRIVANE_READONLY_ROOTS"); }

    // Goes through the calls that read and those that change, and expects the first to work and
    // the second to be denied. The value is read again at the end, since a call could report a
    // refusal and still have written.
    void ExpectRefusedButReadable() {
        ScopedKey key;
        BYTE value = 0;
        DWORD size = 1;
        EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(leaf_, "v", nullptr, nullptr, &value, &size));
        EXPECT_EQ(7, value);
        EXPECT_EQ(ERROR_SUCCESS, Open(HKEY_LOCAL_MACHINE, test_.Below("leaf"), key, KEY_READ));
        // Opening through Create needs no write as long as the key exists and only read access is
        // asked for.
        EXPECT_EQ(ERROR_SUCCESS, Create(HKEY_LOCAL_MACHINE, test_.Below("leaf"), key, KEY_READ))
            << "opens existing";
        // Access is judged when the key is opened, so a handle with write rights is not given out
        // at all.
        EXPECT_EQ(ERROR_ACCESS_DENIED, Open(HKEY_LOCAL_MACHINE, test_.Below("leaf"), key, KEY_WRITE));
        EXPECT_EQ(ERROR_ACCESS_DENIED, Open(HKEY_LOCAL_MACHINE, test_.Below("leaf"), key, KEY_ALL_ACCESS));
        EXPECT_EQ(ERROR_ACCESS_DENIED, Create(HKEY_LOCAL_MACHINE, test_.Below("new"), key));
        // The classes root is not named in the setting but belongs to the machine store, so it is
        // refused along with it.
        EXPECT_EQ(ERROR_ACCESS_DENIED, Create(HKEY_CLASSES_ROOT, "ScrivaneTest.ReadOnly", key));
        EXPECT_EQ(ERROR_ACCESS_DENIED, SetByte(leaf_, "v", 8)) << "a handle opened before";
        EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteValueA(leaf_, "v"));
        EXPECT_EQ(ERROR_ACCESS_DENIED, SetByte(HKEY_LOCAL_MACHINE, "v", 8));
        // A missing key is reported as missing even on a read-only root; only a delete that would
        // change something is denied.
        EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteKeyA(HKEY_LOCAL_MACHINE, test_.Below("missing").c_str()));
        EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteKeyA(HKEY_LOCAL_MACHINE, test_.Below("leaf").c_str()));
        EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED),
                  SHDeleteKeyA(HKEY_LOCAL_MACHINE, test_.Path().c_str()));
        EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND),
                  SHDeleteEmptyKeyA(HKEY_LOCAL_MACHINE, test_.Below("missing").c_str()));
        // The size is both input and output of the query, so it is set again before each use.
        size = 1;
        EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(leaf_, "v", nullptr, nullptr, &value, &size));
        EXPECT_EQ(7, value) << "nothing was changed";
    }

    // Members are destroyed in reverse order, so leaf_ goes before the key it lies below.
    TestKey test_{HKEY_LOCAL_MACHINE, "ReadOnly"};
    ScopedKey leaf_;
};

TEST_F(ReadOnlyMachineTest, RefusesWritesAndStillReads) {
    ExpectRefusedButReadable();
    // The setting takes effect within the running process, even for the handle opened before it
    // was ever set.
    unsetenv("SCRIVANE_READONLY_ROOTS");
    EXPECT_EQ(ERROR_SUCCESS, SetByte(leaf_, "v", 9)) << "writable again once the setting is gone";
}

TEST_F(ReadOnlyMachineTest, OtherRootsStayWritable) {
    // Replaces the fixture's list, which also names the user root. This has to come before the
    // TestKey, whose key lies in that root.
    setenv("SCRIVANE_READONLY_ROOTS", "machine", 1);
    TestKey user(HKEY_CURRENT_USER, "ReadOnlyUser");
    EXPECT_EQ(ERROR_SUCCESS, SetByte(user.Handle(), "v", 1));
}

// Child: seeds a machine store (Software\Seeded with the value v = 7), as its owner.
int SeedMachineStore(const std::vector<std::string>&) {
    ScopedKey key;
    // The second call runs only if the key was made, and either failure gives exit code 1.
    return Create(HKEY_LOCAL_MACHINE, "Software\\Seeded", key) == ERROR_SUCCESS &&
                   SetByte(key, "v", 7) == ERROR_SUCCESS
               ? 0
               : 1;
}
CHILD_PROCESS_MAIN("seed-machine-store", SeedMachineStore);

// Child: as a user who may not write the store's files (root gives itself up for nobody), reads work and
// writes are refused.
int ProbeUnwritableMachineStore(const std::vector<std::string>&) {
    // The group is changed first, because after setuid the process no longer has the right to
    // change it. A process that is not root skips both calls and goes on as the user it is.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
        return 3;
    }
    ScopedKey key;
    BYTE value = 0;
    DWORD size = 1;
    // Reading is checked first and has its own exit code, 4, so a store that cannot be opened at
    // all is not mistaken for one that refuses writes.
    const bool reads = Open(HKEY_LOCAL_MACHINE, "Software\\Seeded", key, KEY_READ) == ERROR_SUCCESS &&
                       RegQueryValueExA(key, "v", nullptr, nullptr, &value, &size) == ERROR_SUCCESS &&
                       value == 7;
    if (!reads) {
        return 4;
    }
    ScopedKey other;
    // The calls run in the order listed while the array is filled, and are judged afterwards.
    const LSTATUS results[] = {
        SetByte(HKEY_LOCAL_MACHINE, "v", 1),
        Create(HKEY_LOCAL_MACHINE, "Software\\New", other),
        Open(HKEY_LOCAL_MACHINE, "Software\\Seeded", other, KEY_WRITE),
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Seeded"),
    };
    for (size_t i = 0; i < sizeof results / sizeof results[0]; ++i) {
        if (results[i] != ERROR_ACCESS_DENIED) {
            std::fprintf(stderr, "write %zu gave %ld\n", i, static_cast<long>(results[i]));
            // The exit code tells which call went wrong: 12, for example, is the attempt to open
            // the key with KEY_WRITE.
            return 10 + static_cast<int>(i);
        }
    }
    return 0;
}
CHILD_PROCESS_MAIN("probe-unwritable-machine-store", ProbeUnwritableMachineStore);

// Child: every machine call answers the expected error, while the user store works.
int ProbeDamagedMachineStore(const std::vector<std::string>& args) {
    // The parent passes the error code as decimal text, so one probe serves garbage, unopenable
    // and wrong-version stores.
    const LSTATUS expected = std::atoi(args.at(0).c_str());
    ScopedKey key;
    DWORD subkeys = 0;
    const LSTATUS results[] = {
        Open(HKEY_LOCAL_MACHINE, "Software", key, KEY_READ),
        Create(HKEY_LOCAL_MACHINE, "Software\\X", key),
        RegQueryInfoKeyA(HKEY_LOCAL_MACHINE, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr, nullptr),
        SetByte(HKEY_CLASSES_ROOT, "v", 1),
        static_cast<LSTATUS>(SHDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\X")),
    };
    for (size_t i = 0; i < sizeof results / sizeof results[0]; ++i) {
        if (results[i] != expected) {
            std::fprintf(stderr, "machine call %zu gave %ld, expected %ld\n", i,
                         static_cast<long>(results[i]), static_cast<long>(expected));
            return 10 + static_cast<int>(i);
        }
    }
    // The stores are separate files, so damage to the machine store must not reach the user's.
    // Exit code 2 means that it did.
    return Create(HKEY_CURRENT_USER, "Software\\X", key) == ERROR_SUCCESS ? 0 : 2;
}
CHILD_PROCESS_MAIN("probe-damaged-machine-store", ProbeDamagedMachineStore);

class OtherPrefixTest : public testing::Test {
protected:
    void SetUp() override {
        prefix_ = PrefixDirectory() + "/other-" + std::to_string(getpid());
        // The directory is emptied first, since a process with the same id may have left one
        // behind.
        std::system(("rm -rf '" + prefix_ + "' && mkdir -p '" + prefix_ + "'").c_str());
        // The tests reach this directory's store through child processes, which inherit the
        // variable, or through the database files themselves, and not by registry calls of their
        // own.
        setenv("SCRIVANE_PREFIX", prefix_.c_str(), 1);
    }
    void TearDown() override {
        setenv("SCRIVANE_PREFIX", PrefixDirectory().c_str(), 1);
        std::system(("rm -rf '" + prefix_ + "'").c_str());
    }
    static std::string PrefixDirectory() { return platform::PrefixDirectory(); }

    std::string prefix_;
};

TEST_F(OtherPrefixTest, GarbageFileGivesCorruptRegistry) {
    FILE* file = std::fopen((prefix_ + "/machine.db").c_str(), "wb");
    ASSERT_NE(nullptr, file);
    for (int i = 0; i < 4096; ++i) {
        // Gives the same bytes on every run, beginning 0, 239, 222. They do not start with the
        // header text that SQLite requires of a database file.
        std::fputc((i * 7919) & 0xFF, file);
    }
    std::fclose(file);
    EXPECT_EQ(0, childprocess::Run("probe-damaged-machine-store", {std::to_string(ERROR_REGISTRY_CORRUPT)}));
}

TEST_F(OtherPrefixTest, StoreFilesThatMayNotBeWrittenStillRead) {
    ASSERT_EQ(0, childprocess::Run("seed-machine-store"));
    // The empty name stands for the directory itself, which keeps its execute bits so that files
    // in it can still be reached. The -wal and -shm files may be absent, so the result of chmod is
    // not checked.
    for (const char* file : {"", "/machine.db", "/machine.db-wal", "/machine.db-shm"}) {
        chmod((prefix_ + file).c_str(), *file ? 0444 : 0555);
    }
    // The reader, another user, passes through this test's own prefix, which is private.
    chmod(PrefixDirectory().c_str(), 0711);
    EXPECT_EQ(0, childprocess::Run("probe-unwritable-machine-store"));
    chmod(PrefixDirectory().c_str(), 0700);
    // Deleting files takes write permission on their directory and not on the files, so this is
    // enough for TearDown to clean up.
    chmod(prefix_.c_str(), 0755);
}

// Child: waits until the file args[0] appears, then makes one key named args[1] with a value.
int WriteWhenSignalled(const std::vector<std::string>& args) {
    // Checking every 100 microseconds keeps the writers' starts close together. There is no time
    // limit, so the parent has to create the file.
    while (access(args.at(0).c_str(), F_OK) != 0) {
        usleep(100);
    }
    ScopedKey key;
    LSTATUS status = Create(HKEY_CURRENT_USER, "Software\\Fresh\\" + args.at(1), key);
    if (status == ERROR_SUCCESS) {
        status = SetByte(key, "v", 1);
    }
    if (status != ERROR_SUCCESS) {
        std::fprintf(stderr, "writer %s: %ld\n", args.at(1).c_str(), static_cast<long>(status));
        return 1;
    }
    return 0;
}
CHILD_PROCESS_MAIN("write-when-signalled", WriteWhenSignalled);

// Child: the number of subkeys of HKEY_CURRENT_USER\args[0] (or of values, with args[1] "values"), as
// the exit code; 255 when the key cannot be opened.
int CountBelow(const std::vector<std::string>& args) {
    ScopedKey key;
    if (Open(HKEY_CURRENT_USER, args.at(0), key, KEY_READ) != ERROR_SUCCESS) {
        return 255;
    }
    // An exit code holds 0 to 255 and 255 already means that the key could not be opened, so only
    // counts up to 254 can be told apart.
    return static_cast<int>(CountOf(key, args.size() > 1 && args[1] == "values"));
}
CHILD_PROCESS_MAIN("count-below", CountBelow);

TEST_F(OtherPrefixTest, ProcessesOpeningANewStoreAtOnceAllSucceed) {
    // Each round on a prefix without stores, every writer let go at the same moment.
    constexpr int kRounds = 15;
    constexpr int kWriters = 8;
    for (int round = 0; round < kRounds; ++round) {
        // A new directory for each round, because only the first opening has to create the
        // database, and that is the moment being tested.
        const std::string prefix = prefix_ + "/round-" + std::to_string(round);
        ASSERT_EQ(0, mkdir(prefix.c_str(), 0755));
        setenv("SCRIVANE_PREFIX", prefix.c_str(), 1);
        const std::string signal = prefix + "/go";
        std::vector<childprocess::Child> writers;
        for (int i = 0; i < kWriters; ++i) {
            // The children are started while the signal file does not exist yet, so they gather in
            // their waiting loop.
            writers.push_back(
                childprocess::Child::Start("write-when-signalled", {signal, "w" + std::to_string(i)}));
        }
        // The file's existence is the signal, so it is created empty and closed at once.
        close(open(signal.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
        for (int i = 0; i < kWriters; ++i) {
            EXPECT_EQ(0, writers[static_cast<size_t>(i)].Wait()) << "round " << round << ", writer " << i;
        }
        // Each writer makes one subkey with a name of its own, so a lost one shows up as fewer
        // than 8.
        EXPECT_EQ(kWriters, childprocess::Run("count-below", {"Software\\Fresh"})) << "round " << round;
    }
}

// Child: writes args[0] values into Software\Logged; then with args[1] "copy" closes its handle and copies
// the user store's database file alone to the directory args[2], or with "keep" leaves the handle open.
int WriteValuesAndCopyStore(const std::vector<std::string>& args) {
    const int count = std::atoi(args.at(0).c_str());
    ScopedKey key;
    if (Create(HKEY_CURRENT_USER, "Software\\Logged", key) != ERROR_SUCCESS) {
        return 1;
    }
    for (int i = 0; i < count; ++i) {
        if (SetByte(key, ("v" + std::to_string(i)).c_str(), static_cast<BYTE>(i)) != ERROR_SUCCESS) {
            return 2;
        }
    }
    if (args.at(1) == "keep") {
        key.Release(); // left for the exit
        return 0;
    }
    // The handle has to be closed before the copy. SQLite may keep committed changes in the
    // separate write-ahead log, and a copy of user.db alone would miss whatever had not been moved
    // into it.
    key.Reset();
    std::error_code error;
    // The overload with an error code does not throw, so a failed copy ends as exit code 3.
    std::filesystem::copy_file(platform::PrefixDirectory() + "/user.db", args.at(2) + "/user.db", error);
    return error ? 3 : 0;
}
CHILD_PROCESS_MAIN("write-values-and-copy-store", WriteValuesAndCopyStore);

TEST_F(OtherPrefixTest, TheDatabaseFileAloneHoldsWhatAProcessHasFinished) {
    constexpr int kValues = 200; // too few for SQLite's own checkpoint
    const std::string writer = prefix_ + "/writer";
    const std::string copied = prefix_ + "/copied";
    ASSERT_EQ(0, mkdir(writer.c_str(), 0755));
    ASSERT_EQ(0, mkdir(copied.c_str(), 0755));
    setenv("SCRIVANE_PREFIX", writer.c_str(), 1);
    ASSERT_EQ(0, childprocess::Run("write-values-and-copy-store", {std::to_string(kValues), "copy", copied}));
    setenv("SCRIVANE_PREFIX", copied.c_str(), 1);
    // The directory copied has no log beside user.db, so the child can count only what the
    // database file itself contains.
    EXPECT_EQ(kValues, childprocess::Run("count-below", {"Software\\Logged", "values"}))
        << "copied once the last key handle was closed";

    // copy_file does not overwrite by default, so the first copy has to go before the second is
    // made.
    std::filesystem::remove(copied + "/user.db");
    setenv("SCRIVANE_PREFIX", writer.c_str(), 1);
    ASSERT_EQ(0, childprocess::Run("write-values-and-copy-store", {std::to_string(kValues), "keep"}));
    // Copied by the parent once the child has exited, so this time the exit itself must have
    // brought the file up to date.
    std::filesystem::copy_file(writer + "/user.db", copied + "/user.db");
    setenv("SCRIVANE_PREFIX", copied.c_str(), 1);
    EXPECT_EQ(kValues, childprocess::Run("count-below", {"Software\\Logged", "values"}))
        << "copied after an exit with a handle still open";
}

TEST_F(OtherPrefixTest, UnopenableStoreGivesRegistryIoFailure) {
    // A directory in the place of the database cannot be opened as a file, not even by root, which
    // permission bits would not stop.
    ASSERT_EQ(0, mkdir((prefix_ + "/machine.db").c_str(), 0755));
    EXPECT_EQ(0,
              childprocess::Run("probe-damaged-machine-store", {std::to_string(ERROR_REGISTRY_IO_FAILED)}));
}

class LinuxRegistryTest : public testing::Test {
protected:
    TestKey test_{HKEY_CURRENT_USER, "LinuxRegistry"};
};

TEST_F(LinuxRegistryTest, StringWithoutTerminatorKeepsItsExactSize) {
    // The size of 3 leaves out the terminator, and the store must report 3 again instead of adding
    // one.
    ASSERT_EQ(ERROR_SUCCESS,
              RegSetValueExA(test_.Handle(), "s", 0, REG_SZ, reinterpret_cast<const BYTE*>("abc"), 3));
    // Filled with x, so that a terminator written by the query can be told from a zero that was
    // there before.
    char buffer[8] = "xxxxxxx";
    DWORD size = sizeof buffer;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExA(test_.Handle(), "s", nullptr, nullptr,
                                              reinterpret_cast<BYTE*>(buffer), &size));
    EXPECT_EQ(3u, size);
    EXPECT_STREQ("abc", buffer) << "a terminator is added where the buffer has room";
    std::memcpy(buffer, "xxxxxxx", 8);
    // The buffer is now said to be exactly as long as the data, so no terminator may be written
    // and the x after it must survive.
    size = 3;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExA(test_.Handle(), "s", nullptr, nullptr,
                                              reinterpret_cast<BYTE*>(buffer), &size));
    EXPECT_EQ('x', buffer[3]);
}

TEST_F(LinuxRegistryTest, CreatingASubkeyNeedsTheRightOnTheParent) {
    ScopedKey existing;
    ASSERT_EQ(ERROR_SUCCESS, Create(test_.Handle(), "existing", existing));
    ScopedKey reader;
    ASSERT_EQ(ERROR_SUCCESS, Open(HKEY_CURRENT_USER, test_.Path(), reader, KEY_READ));
    ScopedKey key;
    // KEY_READ does not include the right to create subkeys. The next call succeeds through the
    // same handle because the key already exists and is merely opened.
    EXPECT_EQ(ERROR_ACCESS_DENIED, Create(reader, "new", key));
    EXPECT_EQ(ERROR_SUCCESS, Create(reader, "existing", key, KEY_READ));
    ScopedKey writer;
    ASSERT_EQ(ERROR_SUCCESS, Open(HKEY_CURRENT_USER, test_.Path(), writer, KEY_SET_VALUE));
    // The reverse case: a handle that may only set values may not query, even when no result is
    // asked for.
    EXPECT_EQ(ERROR_ACCESS_DENIED, RegQueryInfoKeyA(writer, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
}

TEST_F(LinuxRegistryTest, DeleteEmptyKeyKeepsAKeyWithValues) {
    ScopedKey key;
    ASSERT_EQ(ERROR_SUCCESS, Create(test_.Handle(), "valued", key));
    // The null name sets the default value. It counts as content, so the key is not empty although
    // it has no subkeys.
    ASSERT_EQ(ERROR_SUCCESS, SetByte(key, nullptr, 1));
    EXPECT_EQ(static_cast<DWORD>(ERROR_KEY_HAS_CHILDREN), SHDeleteEmptyKeyA(test_.Handle(), "valued"));
}

TEST_F(LinuxRegistryTest, NonAsciiNamesFoldCase) {
    ScopedKey key;
    ASSERT_EQ(ERROR_SUCCESS, Create(test_.Handle(), "\xC3\x84rger", key)); // Ärger
    ScopedKey same;
    EXPECT_EQ(ERROR_SUCCESS, Open(test_.Handle(), "\xC3\xA4RGER", same, KEY_READ)); // äRGER
    // The literal is split because a hex escape takes in every hex digit that follows, and the e
    // would become part of it.
    ASSERT_EQ(ERROR_SUCCESS, SetByte(key,
                                     "\xC3\x9F"
                                     "e",
                                     1)); // ße
    // Only the e changes case here; the character before it is the same in both names. With all
    // outputs null the query just tells whether the value exists.
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(key,
                                              "\xC3\x9F"
                                              "E",
                                              nullptr, nullptr, nullptr, nullptr));
}

TEST_F(LinuxRegistryTest, AHeldTransactionCommitsOrUndoesEverythingAtOnce) {
    // Ending without a transaction begun is an invalid parameter, while beginning on a subkey's
    // handle instead of a root is an invalid handle.
    EXPECT_EQ(ERROR_INVALID_PARAMETER, platform::EndRegistryTransaction(HKEY_CURRENT_USER, true));
    EXPECT_EQ(ERROR_INVALID_HANDLE, platform::BeginRegistryTransaction(test_.Handle()));
    const std::string held = test_.Below("held");
    // The undone round has to come first: after a committed one the key would already exist, and
    // other processes would no longer get 255.
    for (const bool commit : {false, true}) {
        SCOPED_TRACE(commit ? "committed" : "undone");
        ASSERT_EQ(ERROR_SUCCESS, platform::BeginRegistryTransaction(HKEY_CURRENT_USER));
        // Transactions do not nest. The refused call leaves the first one open, as the calls below
        // still run inside it.
        EXPECT_EQ(ERROR_BUSY, platform::BeginRegistryTransaction(HKEY_CURRENT_USER));
        ScopedKey key;
        EXPECT_EQ(ERROR_SUCCESS, Create(HKEY_CURRENT_USER, held + "\\a", key));
        EXPECT_EQ(ERROR_SUCCESS, SetByte(key, "v", 1));
        EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteValueA(key, "missing"))
            << "a failed call undoes itself only";
        EXPECT_EQ(1u, CountOf(key, true)) << "the thread sees its own calls";
        EXPECT_EQ(255, childprocess::Run("count-below", {held})) << "other processes do not";
        key.Reset();
        EXPECT_EQ(ERROR_SUCCESS, platform::EndRegistryTransaction(HKEY_CURRENT_USER, commit));
        // After a commit another process finds the one subkey a and answers 1; after undoing, the
        // key held itself is gone and it answers 255.
        EXPECT_EQ(commit ? 1 : 255, childprocess::Run("count-below", {held}));
    }
}

TEST_F(LinuxRegistryTest, OverlongKeyNameIsRefused) {
    ScopedKey key;
    // 255 characters is the longest name accepted, and one more is refused rather than cut.
    EXPECT_EQ(ERROR_SUCCESS, Create(test_.Handle(), std::string(255, 'n'), key));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, Create(test_.Handle(), std::string(256, 'n'), key));
}

TEST_F(LinuxRegistryTest, NamesAreBoundNotSpliced) {
    // The quote and bracket would end a string literal if the name were pasted into an SQL
    // statement. It is used both as a key name and as a value name, so both kinds of lookup are
    // covered.
    const char* hostile = "x'); DROP TABLE keys; --";
    ScopedKey key;
    ASSERT_EQ(ERROR_SUCCESS, Create(test_.Handle(), hostile, key));
    ASSERT_EQ(ERROR_SUCCESS, SetByte(key, hostile, 3));
    EXPECT_EQ(ERROR_SUCCESS, Open(test_.Handle(), hostile, key, KEY_READ));
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, hostile, nullptr, nullptr, nullptr, nullptr));
}

// The schema version as the store file records it, read and written beside the platform's own connection.
int64_t UserVersion(const std::string& path) {
    sqlite3* db = nullptr;
    int64_t version = -1;
    // Opened read-only, so a missing file is not created and the result stays -1, as it does for
    // any other failure.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            version = sqlite3_column_int64(statement, 0);
        }
        sqlite3_finalize(statement);
    }
    // SQLite can hand out a connection even when opening fails, so it is closed on every path;
    // closing a null one does nothing.
    sqlite3_close_v2(db);
    return version;
}

bool SetUserVersion(const std::string& path, int version) {
    sqlite3* db = nullptr;
    const std::string pragma = "PRAGMA user_version = " + std::to_string(version);
    // Without SQLITE_OPEN_CREATE a missing file is an error, so a wrong path cannot produce a new,
    // empty store.
    const bool set = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
                     sqlite3_exec(db, pragma.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close_v2(db);
    return set;
}

// A new store records schema version 1; a store of a version this platform does not know is refused as a
// bad database by every call, and the other root still works.
TEST_F(OtherPrefixTest, StoresOfAnotherSchemaVersionAreRefused) {
    // The child has made the store and exited before the file is opened here, so the two
    // connections do not meet.
    ASSERT_EQ(0, childprocess::Run("seed-machine-store"));
    const std::string path = prefix_ + "/machine.db";
    EXPECT_EQ(1, UserVersion(path));
    ASSERT_TRUE(SetUserVersion(path, 2));
    EXPECT_EQ(0, childprocess::Run("probe-damaged-machine-store", {std::to_string(ERROR_BADDB)}));
}

} // namespace
