// SPDX-License-Identifier: LGPL-2.1-or-later
// The output file on Linux: POSIX descriptors, the host path of the Windows name.
#include "wmruntime/OutputFile.h"

#include <cerrno>
#include <fcntl.h>
#include <new>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "platform/AnsiText.h"
#include "platform/WmContract.h"
#include "platform/linux/helpers/paths.h"

namespace wmruntime {

namespace {

// Opens a host file for writing, locks and empties it, and then writes by offset or in sequence.
// Open does its checks on the descriptor itself, not on the name, and only at the end moves the
// descriptor into an OutputFile. WriteError translates failures of truncating, writing and
// closing, OpenError those of the steps before. WriteAt leaves the descriptor's position alone,
// while Append carries on from it.
HRESULT WriteError(int error) {
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return HRESULT_FROM_WIN32(ERROR_DISK_FULL);
    case EFBIG:
        return HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE);
    default:
        return NS_E_FILE_WRITE;
    }
}

HRESULT OpenError(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return E_ACCESSDENIED;
    // This is what open gives for a symbolic link at the name under O_NOFOLLOW.
    case ELOOP:
        return HRESULT_FROM_WIN32(ERROR_CANT_RESOLVE_FILENAME);
    case EEXIST:
        return HRESULT_FROM_WIN32(ERROR_FILE_EXISTS);
    // A non-blocking flock gives this when another open of the same file holds the lock.
    case EWOULDBLOCK:
        return HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION);
    case ENAMETOOLONG:
        return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
    default:
        return NS_E_FILE_OPEN_FAILED;
    }
}

// The host path of a Windows file name, empty when it names no place here. File names are in the ANSI code
// page, which gives back the bytes of a name that is not UTF-8.
std::string HostPath(const WideString& name) {
    const std::string bytes = AnsiFromWide(name.c_str());
    return bytes.empty() ? std::string() : platform::HostPathFromWindows(bytes.c_str());
}

} // namespace

HRESULT OutputFile::Open(const WideString& name, std::unique_ptr<OutputFile>* opened) {
    const std::string hostPath = HostPath(name);
    if (hostPath.empty()) {
        return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    }
    // There is no O_TRUNC here: the file may belong to a running writer, and its contents must
    // survive until the lock is ours.
    platform::FileDescriptor file(open(hostPath.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!file.IsOpen() && errno == ENOENT) {
        // If another process creates the name between the two calls, O_EXCL makes this one fail
        // with EEXIST, which OpenError reports as ERROR_FILE_EXISTS.
        file = platform::FileDescriptor(
            open(hostPath.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_CREAT | O_EXCL, 0666));
    }
    if (!file.IsOpen()) {
        return OpenError(errno);
    }
    struct stat status;
    if (fstat(file.Get(), &status) != 0) {
        return OpenError(errno);
    }
    if (S_ISREG(status.st_mode)) {
        // The lock lasts as long as this open file does, so holding the descriptor keeps other
        // lockers out. LOCK_NB refuses at once instead of waiting.
        if (flock(file.Get(), LOCK_EX | LOCK_NB) != 0) {
            return OpenError(errno);
        }
        if (ftruncate(file.Get(), 0) != 0) {
            return WriteError(errno);
        }
    }
    // Asks for the position without moving it; ESPIPE marks a pipe or socket.
    const bool seekable = !(lseek(file.Get(), 0, SEEK_CUR) < 0 && errno == ESPIPE);
    opened->reset(new (std::nothrow) OutputFile(std::move(file), seekable));
    return *opened ? S_OK : E_OUTOFMEMORY;
}

OutputFile::OutputFile(Native file, bool canSeek) : handle(std::move(file)), seekable(canSeek) {}

OutputFile::~OutputFile() = default;

HRESULT OutputFile::WriteAt(uint64_t offset, const BYTE* data, size_t size) {
    while (size > 0) {
        // A write may take fewer bytes than asked. With 10 bytes for offset 100 and 6 written, the
        // next turn writes the last 4 at 106.
        const ssize_t written = pwrite(handle.Get(), data, size, static_cast<off_t>(offset));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return WriteError(errno);
        }
        data += written;
        size -= static_cast<size_t>(written);
        offset += static_cast<uint64_t>(written);
    }
    return S_OK;
}

HRESULT OutputFile::Append(const BYTE* data, size_t size, size_t* done) {
    *done = 0;
    while (*done < size) {
        const ssize_t written = write(handle.Get(), data + *done, size - *done);
        // An interrupted call wrote nothing, so the same range is tried again.
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0) {
            return WriteError(errno);
        }
        *done += static_cast<size_t>(written);
    }
    return S_OK;
}

HRESULT OutputFile::Truncate(uint64_t size) {
    return ftruncate(handle.Get(), static_cast<off_t>(size)) == 0 ? S_OK : WriteError(errno);
}

HRESULT OutputFile::Close() {
    // The error number comes back as the result, 0 for success, so errno is not consulted.
    const int error = handle.Close();
    return error == 0 ? S_OK : WriteError(error);
}

} // namespace wmruntime
