// SPDX-License-Identifier: LGPL-2.1-or-later
// File and directory functions over the path mapping of paths.h.
//
// The read-only attribute is the absence of every write bit. DeleteFileA refuses a read-only file itself,
// as Windows does, rather than leave it to the permission check: processes running as root are never
// stopped by write bits. Directories carry no read-only attribute here: Windows does not let it stop the
// creation of files in a directory, and taking the write bits from a directory would.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "core/Win32Guard.h"
#include "platform/linux/sdk/kernel.h"
#include "platform/linux/helpers/paths.h"

namespace {

const mode_t writeBits = S_IWUSR | S_IWGRP | S_IWOTH;

bool ParentIsDirectory(const std::string& hostPath) {
    std::string path = hostPath;
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    const size_t slash = path.rfind('/');
    const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    struct stat status;
    return stat(parent.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

DWORD ErrorFromErrno(int error, const std::string& hostPath) {
    switch (error) {
    case ENOENT:
        return ParentIsDirectory(hostPath) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
    case ENOTDIR:
    case ELOOP:
        return ERROR_PATH_NOT_FOUND;
    case EEXIST:
        return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY:
        return ERROR_DIR_NOT_EMPTY;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case EROFS:
        return ERROR_WRITE_PROTECT;
    case EBUSY:
        return ERROR_BUSY;
    case ENOSPC:
        return ERROR_DISK_FULL;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    default:
        return ERROR_ACCESS_DENIED;
    }
}

// The host path of a caller's path; an empty result has set the last error.
std::string HostPath(LPCSTR path) {
    if (!path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return std::string();
    }
    std::string host = platform::HostPathFromWindows(path);
    if (host.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
    }
    return host;
}

BOOL FailWithErrno(const std::string& hostPath) {
    SetLastError(ErrorFromErrno(errno, hostPath));
    return FALSE;
}

bool IsReadOnly(const struct stat& status) {
    return !S_ISDIR(status.st_mode) && (status.st_mode & writeBits) == 0;
}

} // namespace

extern "C" DWORD WINAPI GetFileAttributesA(LPCSTR path) {
    return platform::GuardedWin32<DWORD>(INVALID_FILE_ATTRIBUTES, [&]() -> DWORD {
        const std::string host = HostPath(path);
        if (host.empty()) {
            return INVALID_FILE_ATTRIBUTES;
        }
        struct stat status;
        if (stat(host.c_str(), &status) != 0) {
            FailWithErrno(host);
            return INVALID_FILE_ATTRIBUTES;
        }
        // A plain file reads as ARCHIVE, as every file that Windows has created or written since its last
        // backup.
        DWORD attributes = S_ISDIR(status.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
        if (IsReadOnly(status)) {
            attributes |= FILE_ATTRIBUTE_READONLY;
        }
        return attributes;
    });
}

// Only READONLY changes anything here; the archive, hidden and system attributes have no place to live.
extern "C" BOOL WINAPI SetFileAttributesA(LPCSTR path, DWORD attributes) {
    return platform::GuardedWin32<BOOL>(FALSE, [&]() -> BOOL {
        const std::string host = HostPath(path);
        if (host.empty()) {
            return FALSE;
        }
        struct stat status;
        if (stat(host.c_str(), &status) != 0) {
            return FailWithErrno(host);
        }
        if (S_ISDIR(status.st_mode)) {
            return TRUE;
        }
        const mode_t mode = status.st_mode & 07777;
        const mode_t wanted = (attributes & FILE_ATTRIBUTE_READONLY) ? mode & ~writeBits
                              : IsReadOnly(status)                   ? mode | S_IWUSR
                                                                     : mode;
        if (wanted != mode && chmod(host.c_str(), wanted) != 0) {
            return FailWithErrno(host);
        }
        return TRUE;
    });
}

extern "C" BOOL WINAPI DeleteFileA(LPCSTR path) {
    return platform::GuardedWin32<BOOL>(FALSE, [&]() -> BOOL {
        const std::string host = HostPath(path);
        if (host.empty()) {
            return FALSE;
        }
        struct stat status;
        if (lstat(host.c_str(), &status) != 0) {
            return FailWithErrno(host);
        }
        if (S_ISDIR(status.st_mode) || (!S_ISLNK(status.st_mode) && IsReadOnly(status))) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        if (unlink(host.c_str()) != 0) {
            return FailWithErrno(host);
        }
        return TRUE;
    });
}

extern "C" BOOL WINAPI CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES) {
    return platform::GuardedWin32<BOOL>(FALSE, [&]() -> BOOL {
        const std::string host = HostPath(path);
        if (host.empty()) {
            return FALSE;
        }
        if (mkdir(host.c_str(), 0777) != 0) {
            // A missing parent is a missing path, whatever the parent's own parent holds.
            SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno, host));
            return FALSE;
        }
        return TRUE;
    });
}

extern "C" BOOL WINAPI RemoveDirectoryA(LPCSTR path) {
    return platform::GuardedWin32<BOOL>(FALSE, [&]() -> BOOL {
        const std::string host = HostPath(path);
        if (host.empty()) {
            return FALSE;
        }
        if (rmdir(host.c_str()) != 0) {
            SetLastError(errno == ENOTDIR  ? ERROR_DIRECTORY
                         : errno == EEXIST ? ERROR_DIR_NOT_EMPTY
                                           : ErrorFromErrno(errno, host));
            return FALSE;
        }
        return TRUE;
    });
}
