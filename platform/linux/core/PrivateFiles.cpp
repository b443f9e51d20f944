// SPDX-License-Identifier: LGPL-2.1-or-later
// The modes and owners of what the platform keeps for a user (see PrivateFiles.h).
#include "core/PrivateFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

#include "platform/linux/helpers/FileDescriptor.h"

namespace platform {
namespace {

// Narrows an open file of a trusted owner to no more than mode; a file of another user is refused.
int Narrow(int fd, mode_t mode) {
    struct stat status;
    if (fstat(fd, &status) != 0) {
        return errno;
    }
    if (!S_ISREG(status.st_mode) || !IsTrustedOwner(status.st_uid)) {
        return EACCES;
    }
    const mode_t narrowed = status.st_mode & mode & 07777;
    if ((status.st_mode & 07777) != narrowed && fchmod(fd, narrowed) != 0) {
        return errno;
    }
    return 0;
}

// Opens an existing file without following a link at its name, for writing when that is allowed.
FileDescriptor OpenExisting(const std::string& path) {
    FileDescriptor fd(open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.IsOpen() && errno == EACCES) {
        fd = FileDescriptor(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    }
    return fd;
}

} // namespace

bool IsTrustedOwner(uid_t owner) {
    return owner == geteuid() || owner == 0;
}

int MakeDirectoryWithMode(const std::string& path, mode_t mode) {
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0) {
        const std::string parent = path.substr(0, slash);
        struct stat status;
        if (stat(parent.c_str(), &status) != 0) {
            const int error = MakeDirectoryWithMode(parent, 0777);
            if (error != 0) {
                return error;
            }
        }
    }
    if (mkdir(path.c_str(), mode) != 0) {
        return errno == EEXIST ? 0 : errno;
    }
    // mkdir takes the umask off; a directory whose mode matters gets exactly what was asked.
    return mode == 0777 || chmod(path.c_str(), mode) == 0 ? 0 : errno;
}

int PrepareStoreFile(const std::string& path, mode_t mode, bool create) {
    FileDescriptor fd = OpenExisting(path);
    if (!fd.IsOpen() && errno == ENOENT && create) {
        fd = FileDescriptor(open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (fd.IsOpen() && fchmod(fd.Get(), mode) != 0) {
            return errno;
        }
        if (!fd.IsOpen() && errno == EEXIST) {
            fd = OpenExisting(path); // made by another process in the meantime
        }
    }
    if (!fd.IsOpen()) {
        return errno == ELOOP ? EACCES : errno == ENOENT && !create ? 0 : errno;
    }
    if (const int error = Narrow(fd.Get(), mode)) {
        return error;
    }
    for (const char* companion : {"-wal", "-shm"}) {
        const FileDescriptor other = OpenExisting(path + companion);
        if (!other.IsOpen()) {
            if (errno == ENOENT) {
                continue;
            }
            return errno == ELOOP ? EACCES : errno;
        }
        if (const int error = Narrow(other.Get(), mode)) {
            return error;
        }
    }
    return 0;
}

mode_t NewFileMode() {
    // umask(2) can only be read by setting it, which would race with other threads making files.
    const FileDescriptor status(open("/proc/self/status", O_RDONLY | O_CLOEXEC));
    char text[4096];
    ssize_t got = status.IsOpen() ? read(status.Get(), text, sizeof text - 1) : -1;
    if (got <= 0) {
        return kPrivateFileMode;
    }
    text[got] = '\0';
    const char* field = std::strstr(text, "\nUmask:");
    if (!field) {
        return kPrivateFileMode;
    }
    const unsigned long mask = std::strtoul(field + 7, nullptr, 8);
    return static_cast<mode_t>(0666 & ~mask);
}

void NoteOnce(const std::string& text) {
    static std::mutex lock;
    static auto* said = new std::set<std::string>; // never destroyed: notes may come during exit
    std::lock_guard<std::mutex> guard(lock);
    if (said->insert(text).second) {
        std::fprintf(stderr, "scrivane: %s\n", text.c_str());
    }
}

} // namespace platform
