// SPDX-License-Identifier: LGPL-2.1-or-later
// The output checks and the temporary file, on POSIX and on Windows.
#include "tools/scrivane-encode/output/OutputTarget.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#ifdef _WIN32
#include <process.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "tools/scrivane-encode/commandline/ShownText.h"
#include "tools/scrivane-encode/output/AsfFileCheck.h"

namespace scrivane_encode {

namespace {

namespace fs = std::filesystem;

constexpr const char* kTemporarySuffix = ".scrivane-partial";

// What lies at a path before the run.
struct Existing {
    bool exists = false;
    bool regular = false;
    const char* kind = nullptr; // for anything but a regular file: "a directory", "a FIFO (named pipe)", ...
    std::string resolved;       // the regular file it names, through a symbolic link
    int error = 0;              // why it could not be examined
    OutputTarget::Inheritance inherited; // from an existing regular file
};

#ifdef _WIN32
Existing Examine(const std::string& path) {
    Existing found;
    const DWORD attributes = GetFileAttributesA(path.c_str());
    HANDLE handle = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE && attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
            found.error = EACCES;
        }
        return found;
    }
    found.exists = true;
    const DWORD type = handle != INVALID_HANDLE_VALUE ? GetFileType(handle) : FILE_TYPE_DISK;
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
    }
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        found.kind = "a directory";
    } else if (type == FILE_TYPE_PIPE) {
        found.kind = "a named pipe";
    } else if (type != FILE_TYPE_DISK) {
        found.kind = "a device";
    } else {
        found.regular = true;
        found.resolved = path;
    }
    return found;
}
#else
const char* KindOf(mode_t mode) {
    if (S_ISDIR(mode)) {
        return "a directory";
    }
    if (S_ISCHR(mode)) {
        return "a character device";
    }
    if (S_ISBLK(mode)) {
        return "a block device";
    }
    if (S_ISFIFO(mode)) {
        return "a FIFO (named pipe)";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    return "not a regular file";
}

// A link in a sticky folder that others may write, made by someone who is neither this user nor the folder's
// owner: another user may have planted it to send the output onto a file of ours. The kernel refuses to follow
// such links where fs.protected_symlinks is set; the tool keeps to that rule wherever it is not.
bool PlantedByAnotherUser(const std::string& path, const struct stat& link) {
    const fs::path parent = fs::path(path).parent_path();
    struct stat folder;
    if (stat(parent.empty() ? "." : parent.c_str(), &folder) != 0) {
        return false;
    }
    const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
    return shared && link.st_uid != geteuid() && link.st_uid != folder.st_uid;
}

Existing Examine(const std::string& path) {
    Existing found;
    struct stat link;
    if (lstat(path.c_str(), &link) != 0) {
        found.error = errno == ENOENT ? 0 : errno;
        return found;
    }
    found.exists = true;
    if (S_ISLNK(link.st_mode) && PlantedByAnotherUser(path, link)) {
        found.kind = "a symbolic link that another user made in a shared folder";
        return found;
    }
    struct stat target = link;
    if (S_ISLNK(link.st_mode) && stat(path.c_str(), &target) != 0) {
        found.kind = "a symbolic link to a missing file";
        return found;
    }
    if (!S_ISREG(target.st_mode)) {
        found.kind = KindOf(target.st_mode);
        return found;
    }
    found.regular = true;
    found.inherited.permissions = unsigned(target.st_mode & 07777);
    found.inherited.owner = long(target.st_uid);
    found.inherited.group = long(target.st_gid);
    std::error_code error;
    found.resolved = S_ISLNK(link.st_mode) ? fs::canonical(path, error).string() : path;
    if (error) {
        found.error = error.value();
    }
    return found;
}
#endif

// A short random word for the temporary name; the exclusive creation, not the randomness, keeps runs apart.
std::string RandomWord(unsigned attempt) {
    uint64_t x = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                 uint64_t(getpid()) << 32 ^ uint64_t(attempt) * 0x9E3779B97F4A7C15ull;
    // splitmix64's finaliser spreads every input bit over the word.
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    x ^= x >> 31;
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string word;
    for (int i = 0; i < 6; ++i, x /= 36) {
        word += kLetters[x % 36];
    }
    return word;
}

// Creates `path` only if nothing is there, never through a link, with `mode` (the umask applies); 0 with the
// open file in `created`, or the error number.
int CreateExclusively(const std::string& path, unsigned mode, TemporaryFile* created) {
#ifdef _WIN32
    (void)mode;
    (void)created;
    HANDLE handle =
        CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS ? EEXIST
                                                                                             : EACCES;
    }
    CloseHandle(handle);
    return 0;
#else
    TemporaryFile file(
        open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode_t(mode)));
    if (!file.IsOpen()) {
        return errno;
    }
    *created = std::move(file);
    return 0;
#endif
}

#ifndef _WIN32
// Whether the name still holds the file of the descriptor: the same file, not a link or another file put
// in its place.
bool NameHoldsFile(const std::string& path, int file) {
    struct stat named, opened;
    return lstat(path.c_str(), &named) == 0 && fstat(file, &opened) == 0 && S_ISREG(named.st_mode) &&
           named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

// A replaced file keeps its owner and group where this run may set them: root gives the file to the owner;
// anyone else may still keep a group of their own. Where neither is allowed the file stays the user's, as
// any file the user writes. Set before the permissions, since a change of owner clears the set-ID bits.
void KeepOwnership(int file, const OutputTarget::Inheritance& inherited) {
    struct stat opened;
    if (inherited.owner < 0 || fstat(file, &opened) != 0 ||
        (long(opened.st_uid) == inherited.owner && long(opened.st_gid) == inherited.group)) {
        return;
    }
    if (fchown(file, uid_t(inherited.owner), gid_t(inherited.group)) == 0) {
        return;
    }
    if (fchown(file, uid_t(-1), gid_t(inherited.group)) != 0) {
        return; // the group is not one of the user's either
    }
}
#endif

// Moves the finished file to its name. Without `replace`, an existing file there is kept: returns EEXIST.
int MoveIntoPlace(const std::string& from, const std::string& to, bool replace) {
#ifdef _WIN32
    if (MoveFileExA(from.c_str(), to.c_str(), replace ? MOVEFILE_REPLACE_EXISTING : 0)) {
        return 0;
    }
    const DWORD error = GetLastError();
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? EEXIST : EACCES;
#else
    if (replace) {
        return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
    }
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        return errno;
    }
    // A file system without an exclusive rename: a hard link is exclusive too.
    if (link(from.c_str(), to.c_str()) == 0) {
        unlink(from.c_str());
        return 0;
    }
    if (errno == EEXIST) {
        return EEXIST;
    }
    // Nor hard links: the check before the run is the only one there is.
    return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
#endif
}

bool AskToOverwrite(const std::string& output) {
    std::fprintf(stderr, "scrivane-encode: %s already exists. Overwrite? [y/N] ", ConsoleText(output).c_str());
    std::fflush(stderr);
    char answer[16] = {};
    if (!std::fgets(answer, sizeof(answer), stdin)) {
        std::fputc('\n', stderr);
        return false;
    }
    return answer[0] == 'y' || answer[0] == 'Y';
}

ExitStatus Refuse(ExitStatus status, std::string sentence, std::string* message) {
    *message = std::move(sentence);
    return status;
}

} // namespace

OutputTarget::OutputTarget(std::string output, std::string final, std::string temporary, bool replaces,
                           Inheritance inherited, TemporaryFile file, MadeFolders folders)
    : output_(std::move(output)), final_(std::move(final)), temporary_(std::move(temporary)),
      replaces_(replaces), inherited_(inherited), file_(std::move(file)), folders_(std::move(folders)) {}

OutputTarget::~OutputTarget() {
    if (committed_) {
        return;
    }
#ifndef _WIN32
    // Only this run's file goes; whatever else came to hold the name is not this run's to remove.
    if (NameHoldsFile(temporary_, file_.Get())) {
        std::remove(temporary_.c_str());
    }
#else
    std::remove(temporary_.c_str());
#endif
    folders_.Remove();
}

ExitStatus OutputTarget::Prepare(const std::string& output, const FileIdentity& input, OverwritePolicy policy,
                                 bool mayAsk, std::unique_ptr<OutputTarget>* target, std::string* message) {
    const Existing existing = Examine(output);
    if (existing.error != 0) {
        return Refuse(kExitOutputNotCreatable,
                      "cannot create " + output + ": " + std::strerror(existing.error), message);
    }
    if (existing.exists && !existing.regular) {
        return Refuse(kExitOutputNotCreatable,
                      output + " is " + existing.kind + ", not a regular file; it is never replaced",
                      message);
    }
    if (existing.exists && SameFile(input, IdentityOfPath(output))) {
        return Refuse(kExitOutputNotCreatable,
                      output + " is the input file itself; the output must be another file", message);
    }
    if (existing.exists) {
        if (policy == OverwritePolicy::Never) {
            return Refuse(kExitOutputExists, output + " already exists; -n keeps it", message);
        }
        if (policy == OverwritePolicy::Ask && !(mayAsk && AskToOverwrite(output))) {
            return Refuse(kExitOutputExists, output + " already exists; it is kept (give -y to replace it)",
                          message);
        }
    }

    const fs::path final = existing.exists ? fs::path(existing.resolved) : fs::path(output);
    if (final.filename().empty()) {
        return Refuse(kExitOutputNotCreatable, "cannot create " + output + ": it names a directory", message);
    }
    // The filter makes missing directories itself, so they are made here too before the file is tried.
    // Those it makes go again when the run keeps nothing.
    std::error_code error;
    MadeFolders folders;
    const fs::path directory = final.parent_path();
    if (!directory.empty() && !fs::is_directory(directory, error) && !folders.Make(directory, &error)) {
        return Refuse(kExitOutputNotCreatable, "cannot create " + output + ": " + error.message(), message);
    }
    // The file is born with the result's permissions, never wider than a replaced file's for anyone but
    // its owner, who must be able to write it; a new output gets what the umask leaves of 0666.
    const unsigned mode = existing.exists ? (existing.inherited.permissions & 0777) | 0600 : 0666;
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::string temporary = final.string() + "." + RandomWord(attempt) + kTemporarySuffix;
        TemporaryFile file;
        const int created = CreateExclusively(temporary, mode, &file);
        if (created == EEXIST) {
            continue;
        }
        if (created != 0) {
            folders.Remove();
            return Refuse(kExitOutputNotCreatable, "cannot create " + output + ": " + std::strerror(created),
                          message);
        }
        target->reset(new OutputTarget(output, final.string(), temporary,
                                       existing.exists || policy == OverwritePolicy::Always,
                                       existing.inherited, std::move(file), std::move(folders)));
        return kExitOk;
    }
    folders.Remove();
    return Refuse(kExitOutputNotCreatable,
                  "cannot create " + output + ": no free name for its temporary file", message);
}

std::string OutputTarget::Shortfall(bool audioArrived) const {
#ifdef _WIN32
    std::ifstream file(temporary_, std::ios::binary);
    std::error_code error;
    const uintmax_t size = fs::file_size(temporary_, error);
    if (!file || error) {
        return "it cannot be read back";
    }
    const FileReader read = [&file](uint64_t offset, void* data, size_t size) {
        file.clear();
        file.seekg(std::streamoff(offset));
        file.read(static_cast<char*>(data), std::streamsize(size));
        return file.gcount() == std::streamsize(size);
    };
    return AsfFileShortfall(read, uint64_t(size), audioArrived);
#else
    // Read through a descriptor of its own that must be this run's file, as the one kept is write-only.
    const platform::FileDescriptor file(open(temporary_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat opened, created;
    if (!file.IsOpen() || fstat(file.Get(), &opened) != 0 || fstat(file_.Get(), &created) != 0 ||
        opened.st_dev != created.st_dev || opened.st_ino != created.st_ino) {
        return "it cannot be read back";
    }
    const FileReader read = [&file](uint64_t offset, void* data, size_t size) {
        for (size_t done = 0; done < size;) {
            const ssize_t got = pread(file.Get(), static_cast<char*>(data) + done, size - done,
                                      off_t(offset + done));
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                return false;
            }
            done += size_t(got);
        }
        return true;
    };
    return AsfFileShortfall(read, uint64_t(opened.st_size), audioArrived);
#endif
}

ExitStatus OutputTarget::Commit(std::string* message) {
#ifndef _WIN32
    // The run wrote the file this tool created; the name must still hold it, or what is renamed would be
    // someone else's.
    if (!NameHoldsFile(temporary_, file_.Get())) {
        return Refuse(kExitOutputNotCreatable,
                      "the temporary file " + temporary_ + " was replaced during the run; " + output_ +
                          " is left as it was",
                      message);
    }
    KeepOwnership(file_.Get(), inherited_);
    // A replaced file keeps its permissions exactly, set on the file itself and never through a name.
    if (inherited_.permissions != 0 && fchmod(file_.Get(), mode_t(inherited_.permissions)) != 0) {
        return Refuse(kExitOutputNotCreatable,
                      "the permissions of " + output_ + " cannot be kept: " + std::strerror(errno), message);
    }
#endif
    const int moved = MoveIntoPlace(temporary_, final_, replaces_);
    if (moved == EEXIST) {
        return Refuse(kExitOutputExists,
                      output_ + " was created by another program during the run; it is kept and this run's "
                                "audio is discarded",
                      message);
    }
    if (moved != 0) {
        return Refuse(kExitOutputNotCreatable,
                      "the finished file cannot be renamed to " + output_ + ": " + std::strerror(moved),
                      message);
    }
    committed_ = true;
    return kExitOk;
}

uint64_t OutputTarget::Size() const {
    std::error_code error;
    const uintmax_t size = fs::file_size(final_, error);
    return error ? 0 : uint64_t(size);
}

uint64_t OutputTarget::HeaderSize() const {
    std::ifstream file(final_, std::ios::binary);
    unsigned char start[kAsfHeaderSizeBytes];
    file.read(reinterpret_cast<char*>(start), sizeof start);
    return AsfHeaderSize(start, size_t(file.gcount()));
}

} // namespace scrivane_encode
