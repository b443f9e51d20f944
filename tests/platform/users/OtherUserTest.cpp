// SPDX-License-Identifier: LGPL-2.1-or-later
// Another local user against this user's platform state: the modes of the prefix, the user's store and new
// INI files whatever the umask; a prefix, a named mapping or a module search path that another user could
// steer. The other user is a second uid that a child process becomes (root gives itself up for it, as
// setpriv --reuid --regid --clear-groups does); the place they share is a sticky 1777 folder inside the
// test's scratch folder. The rows that need root skip where the test does not run as root.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/platform/support/ChildProcess.h"
#include "tests/platform/support/TempDirectory.h"
#include "platform/linux/helpers/paths.h"
#include "platform/win32.h"

namespace {

constexpr uid_t kOtherUser = 65534;
constexpr gid_t kOtherGroup = 65534;

bool BecomeOtherUser() {
    return setgroups(0, nullptr) == 0 && setresgid(kOtherGroup, kOtherGroup, kOtherGroup) == 0 &&
           setresuid(kOtherUser, kOtherUser, kOtherUser) == 0;
}

// A scratch folder as a host path, with a sticky world-writable folder "shared" inside it.
class Scratch {
public:
    Scratch() : root_(TempDirectory::HostPath(directory_.Path()).string()) {
        chmod(root_.c_str(), 0755);
        mkdir(Shared().c_str(), 0777);
        chmod(Shared().c_str(), 01777);
    }
    const std::string& Root() const { return root_; }
    std::string Shared() const { return root_ + "/shared"; }

private:
    TempDirectory directory_;
    std::string root_;
};

mode_t ModeOf(const std::string& path) {
    struct stat status;
    return lstat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : static_cast<mode_t>(-1);
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs a child with one more environment setting; the child's standard error goes to the file stderrPath.
int RunWith(const char* variable, const std::string& value, const std::string& name,
            const std::vector<std::string>& args) {
    const char* old = std::getenv(variable);
    const std::string saved = old ? old : "";
    setenv(variable, value.c_str(), 1);
    const int code = childprocess::Run(name, args);
    if (old) {
        setenv(variable, saved.c_str(), 1);
    } else {
        unsetenv(variable);
    }
    return code;
}

bool CaptureStandardError(const std::string& path) {
    return std::freopen(path.c_str(), "w", stderr) != nullptr;
}

// ---- modes of what a user keeps, whatever the umask -------------------------------------------------------

// Child: under the umask args[0] (octal), writes a value of the user's store and a new INI file, and while
// the store is open exits with 0 only when the prefix is 0700, the store and its -wal and -shm 0600 and the
// INI file 0666 less the umask.
int WriteUnderUmask(const std::vector<std::string>& args) {
    const mode_t mask = static_cast<mode_t>(std::strtoul(args.at(0).c_str(), nullptr, 8));
    umask(mask);
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Secret", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != ERROR_SUCCESS ||
        RegSetValueExA(key, "v", 0, REG_SZ, reinterpret_cast<const BYTE*>("s3cret"), 7) != ERROR_SUCCESS ||
        !WritePrivateProfileStringA("section", "key", "value", "fresh.ini")) {
        return 2;
    }
    const std::string prefix = platform::PrefixDirectory();
    const struct {
        std::string path;
        mode_t mode;
    } expected[] = {
        {prefix, 0700},
        {prefix + "/user.db", 0600},
        {prefix + "/user.db-wal", 0600},
        {prefix + "/user.db-shm", 0600},
        {prefix + "/drive_c/windows/fresh.ini", static_cast<mode_t>(0666 & ~mask)},
    };
    int failures = 0;
    for (const auto& row : expected) {
        if (ModeOf(row.path) != row.mode) {
            std::fprintf(stderr, "%s is %o, expected %o\n", row.path.c_str(), ModeOf(row.path), row.mode);
            ++failures;
        }
    }
    RegCloseKey(key);
    return failures == 0 ? 0 : 10 + failures;
}
CHILD_PROCESS_MAIN("write-under-umask", WriteUnderUmask);

TEST(OtherUserTest, PrefixAndStoresArePrivateAndNewIniFilesFollowTheUmask) {
    Scratch scratch;
    for (const char* mask : {"000", "022", "077"}) {
        SCOPED_TRACE(std::string("umask ") + mask);
        EXPECT_EQ(0,
                  RunWith("SCRIVANE_PREFIX", scratch.Root() + "/new-" + mask, "write-under-umask", {mask}));
    }
    // A store made before these modes, readable by everyone in an open prefix, is narrowed when next used.
    const std::string old = scratch.Root() + "/old";
    ASSERT_EQ(0, mkdir(old.c_str(), 0700));
    ASSERT_EQ(0, RunWith("SCRIVANE_PREFIX", old, "write-under-umask", {"022"}));
    for (const char* file : {"/user.db", "/user.db-wal", "/user.db-shm"}) {
        chmod((old + file).c_str(), 0644);
    }
    EXPECT_EQ(0, RunWith("SCRIVANE_PREFIX", old, "write-under-umask", {"022"}));
}

// ---- a prefix that belongs to another user ----------------------------------------------------------------

// Child: as the other user, makes a prefix args[0] in the shared folder with a file on its drive C:.
int PlantPrefix(const std::vector<std::string>& args) {
    if (!BecomeOtherUser() || mkdir(args.at(0).c_str(), 0755) != 0 ||
        mkdir((args[0] + "/drive_c").c_str(), 0755) != 0) {
        return 2;
    }
    std::ofstream(args[0] + "/drive_c/planted.txt") << "planted";
    return 0;
}
CHILD_PROCESS_MAIN("plant-prefix", PlantPrefix);

// Child: with its standard error to args[0], exits 0 when the registry and the prefix's drive C: are refused
// (args[1] "refused") or used (args[1] "used").
int UsePrefix(const std::vector<std::string>& args) {
    if (!CaptureStandardError(args.at(0))) {
        return 2;
    }
    const bool refused = args.at(1) == "refused";
    HKEY key = nullptr;
    const LSTATUS created = RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Victim", 0, nullptr, 0,
                                            KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (key) {
        RegCloseKey(key);
    }
    const DWORD attributes = GetFileAttributesA("C:\\planted.txt");
    if (refused) {
        return created == ERROR_ACCESS_DENIED && attributes == INVALID_FILE_ATTRIBUTES ? 0 : 3;
    }
    return created == ERROR_SUCCESS && attributes != INVALID_FILE_ATTRIBUTES ? 0 : 4;
}
CHILD_PROCESS_MAIN("use-prefix", UsePrefix);

TEST(OtherUserTest, APrefixOfAnotherUserIsRefusedUnlessTrusted) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "a second user needs root to become it";
    }
    Scratch scratch;
    const std::string prefix = scratch.Shared() + "/prefix";
    ASSERT_EQ(0, childprocess::Run("plant-prefix", {prefix}));
    const std::string said = scratch.Root() + "/stderr";

    EXPECT_EQ(0, RunWith("SCRIVANE_PREFIX", prefix, "use-prefix", {said, "refused"}));
    EXPECT_NE(std::string::npos,
              ReadAll(said).find("the prefix " + prefix + " belongs to another user (nobody)"))
        << ReadAll(said);
    EXPECT_FALSE(std::filesystem::exists(prefix + "/user.db"))
        << "nothing is made in the other user's prefix";
    EXPECT_EQ(0755u, ModeOf(prefix));

    setenv("SCRIVANE_TRUST_PREFIX", "1", 1);
    EXPECT_EQ(0, RunWith("SCRIVANE_PREFIX", prefix, "use-prefix", {said, "used"}));
    unsetenv("SCRIVANE_TRUST_PREFIX");
    EXPECT_EQ("", ReadAll(said));
}

// ---- named mappings ---------------------------------------------------------------------------------------

// The name the platform gives a mapping of this process's user in the session's namespace.
std::string SharedObjectName(const std::string& name, uid_t user) {
    return "/scrivane-" + std::to_string(user) + "-l-" + name;
}

// The object's first bytes, as the platform lays out its header: the section's size, its protection and the
// number of handles.
struct PlantedHeader {
    uint64_t size;
    uint32_t protect;
    uint32_t holders;
};

// Makes the object name (args[0]) with the given mode, one page long, whose header claims args[1] bytes.
int PlantObject(const std::string& name, mode_t mode, uint64_t claimed) {
    const int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, mode);
    if (fd < 0 || fchmod(fd, mode) != 0) {
        return 2;
    }
    const PlantedHeader header = {claimed, PAGE_READWRITE, 1};
    std::vector<char> page(static_cast<size_t>(sysconf(_SC_PAGESIZE)), 'P');
    std::memcpy(page.data(), &header, sizeof header);
    const bool written = write(fd, page.data(), page.size()) == static_cast<ssize_t>(page.size());
    close(fd);
    return written ? 0 : 3;
}

// Child: as the other user, plants an object of the name a root process would use, open to everyone.
int PlantObjectForRoot(const std::vector<std::string>& args) {
    if (!BecomeOtherUser()) {
        return 2;
    }
    return PlantObject(args.at(0), 0666, std::strtoull(args.at(1).c_str(), nullptr, 10));
}
CHILD_PROCESS_MAIN("plant-object-for-root", PlantObjectForRoot);

TEST(OtherUserTest, AnotherUsersNamedObjectIsRefusedAndLeftAsItWas) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "a second user needs root to become it";
    }
    const std::string name = "ScrivaneTest.Planted." + std::to_string(getpid());
    const std::string object = SharedObjectName(name, getuid());
    ASSERT_EQ(0, childprocess::Run("plant-object-for-root", {object, "1073741824"}));
    const std::string before = ReadAll("/dev/shm" + object);

    SetLastError(0);
    EXPECT_EQ(nullptr,
              CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, name.c_str()));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
    EXPECT_EQ(nullptr, OpenFileMappingA(FILE_MAP_READ, FALSE, name.c_str()));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());

    struct stat status;
    ASSERT_EQ(0, stat(("/dev/shm" + object).c_str(), &status));
    EXPECT_EQ(kOtherUser, status.st_uid);
    EXPECT_EQ(0666u, status.st_mode & 07777);
    EXPECT_EQ(before, ReadAll("/dev/shm" + object)) << "the planted object's bytes";
    shm_unlink(object.c_str());
}

TEST(OtherUserTest, AnObjectShorterThanItsHeaderClaimsIsRefusedInsteadOfFaulting) {
    const struct {
        const char* what;
        uint64_t claimed;
    } rows[] = {
        {"a gigabyte in one page", 1u << 30},
        {"one byte past the page", 4097},
        {"nothing", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string name = "ScrivaneTest.Short." + std::to_string(getpid());
        const std::string object = SharedObjectName(name, getuid());
        ASSERT_EQ(0, PlantObject(object, 0600, row.claimed));
        SetLastError(0);
        EXPECT_EQ(nullptr, OpenFileMappingA(FILE_MAP_READ, FALSE, name.c_str()));
        EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_DATA), GetLastError());
        EXPECT_EQ(nullptr,
                  CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, name.c_str()));
        EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_DATA), GetLastError());
        shm_unlink(object.c_str());
    }
}

// ---- module search --------------------------------------------------------------------------------------

std::string ExecutableDirectory() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
}

// Child: in the folder args[0], with its standard error to args[1], loads the bare name args[2]; exits 0 when
// it loads (args[3] "loads") or is not found (args[3] "refused").
int LoadInFolder(const std::vector<std::string>& args) {
    if (chdir(args.at(0).c_str()) != 0 || !CaptureStandardError(args.at(1))) {
        return 2;
    }
    SetLastError(0);
    const HMODULE module = LoadLibraryA(args.at(2).c_str());
    if (args.at(3) == "loads") {
        return module ? 0 : 3;
    }
    return !module && GetLastError() == ERROR_MOD_NOT_FOUND ? 0 : 4;
}
CHILD_PROCESS_MAIN("load-in-folder", LoadInFolder);

TEST(OtherUserTest, RelativeSearchPathEntriesAreNotSearched) {
    Scratch scratch;
    const std::string folder = scratch.Shared();
    std::filesystem::copy_file(ExecutableDirectory() + "/platformtestmodule.dll", folder + "/planted.dll");
    const std::string said = scratch.Root() + "/stderr";
    const struct {
        std::string searchPath;
        const char* outcome;
        const char* note;
    } rows[] = {
        {".", "refused", "the relative directory \".\" in SCRIVANE_PATH is not searched for modules"},
        {"::shared", "refused", "the relative directory \"shared\" in SCRIVANE_PATH"},
        {"", "refused", ""},
        {folder, "loads", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE("SCRIVANE_PATH=" + row.searchPath);
        EXPECT_EQ(0, RunWith("SCRIVANE_PATH", row.searchPath, "load-in-folder",
                             {row.searchPath == "::shared" ? scratch.Root() : folder, said, "planted.dll",
                              row.outcome}));
        const std::string text = ReadAll(said);
        EXPECT_NE(std::string::npos, text.find(row.note)) << text;
        if (!*row.note) {
            EXPECT_EQ("", text);
        }
    }
}

// Child: with /proc hidden in a mount namespace of its own, so that the executable's path cannot be read,
// loads a module that lies beside the executable; exits 0 when that is refused with the note.
int LoadWithoutProc(const std::vector<std::string>& args) {
    const std::string folder = ExecutableDirectory();
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("none", "/proc", "tmpfs", 0, nullptr) != 0) {
        return 77;
    }
    if (chdir(folder.c_str()) != 0 || !CaptureStandardError(args.at(0))) {
        return 2;
    }
    const int refused = LoadLibraryA("platformtestmodule.dll") || GetLastError() != ERROR_MOD_NOT_FOUND ? 3 : 0;
    // Without the exit handlers: LeakSanitizer's check at exit reads /proc, which this child has hidden.
    std::fflush(nullptr);
    _exit(refused);
}
CHILD_PROCESS_MAIN("load-without-proc", LoadWithoutProc);

TEST(OtherUserTest, AnUnknownExecutableFolderIsAnErrorNotTheCurrentFolder) {
    Scratch scratch;
    const std::string said = scratch.Root() + "/stderr";
    const int code = childprocess::Run("load-without-proc", {said});
    if (code == 77) {
        GTEST_SKIP() << "this run may not hide /proc in a mount namespace of its own";
    }
    EXPECT_EQ(0, code);
    EXPECT_NE(std::string::npos, ReadAll(said).find("the program's own directory cannot be read"))
        << ReadAll(said);
}

} // namespace
