// SPDX-License-Identifier: LGPL-2.1-or-later
// Input reading on both targets: poll(2) with a time-out on POSIX; on Windows, a pipe is peeked until it
// holds bytes, since a blocked ReadFile on it cannot be woken.
#include "tools/scrivane-encode/input/InputStream.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

#include "tools/scrivane-encode/output/StopSignals.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <poll.h>
#include <unistd.h>
#endif

namespace scrivane_encode {

namespace {

constexpr int kWaitSliceMilliseconds = 200;

int64_t RegularFileSize(int descriptor) {
#ifdef _WIN32
    struct _stati64 info;
    return _fstati64(descriptor, &info) == 0 && (info.st_mode & _S_IFREG) ? int64_t(info.st_size) : -1;
#else
    struct stat info;
    return fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) ? int64_t(info.st_size) : -1;
#endif
}

} // namespace

std::unique_ptr<InputStream> InputStream::Open(const std::string& path, std::string* error) {
#ifdef _WIN32
    if (path == "-") {
        _setmode(0, _O_BINARY);
        return std::make_unique<InputStream>(0, RegularFileSize(0), false);
    }
    const int descriptor = _open(path.c_str(), _O_RDONLY | _O_BINARY);
#else
    if (path == "-") {
        return std::make_unique<InputStream>(STDIN_FILENO, RegularFileSize(STDIN_FILENO), false);
    }
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
#endif
    if (descriptor < 0) {
        *error = std::strerror(errno);
        return nullptr;
    }
    return std::make_unique<InputStream>(descriptor, RegularFileSize(descriptor), true);
}

InputStream::InputStream(int descriptor, int64_t size, bool owned)
    : descriptor_(descriptor), size_(size), owned_(owned) {}

bool InputStream::SeekTo(int64_t offset) {
    if (size_ < 0 || offset < 0) {
        return false;
    }
    pending_.clear();
#ifdef _WIN32
    return _lseeki64(descriptor_, offset, SEEK_SET) == offset;
#else
    return lseek(descriptor_, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
#endif
}

InputStream::~InputStream() {
    if (owned_) {
#ifdef _WIN32
        _close(descriptor_);
#else
        close(descriptor_);
#endif
    }
}

bool InputStream::WaitReadable() {
#ifdef _WIN32
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor_));
    if (GetFileType(handle) != FILE_TYPE_PIPE) {
        return !StopRequested() && !cancelled_;
    }
    for (;;) {
        if (StopRequested() || cancelled_) {
            return false;
        }
        DWORD available = 0;
        // A pipe whose writer is gone fails the peek: the read that follows sees its end.
        if (!PeekNamedPipe(handle, nullptr, 0, nullptr, &available, nullptr) || available > 0) {
            return true;
        }
        Sleep(kWaitSliceMilliseconds / 4);
    }
#else
    // A regular file is always readable: only a pipe or a terminal can stall.
    if (size_ >= 0) {
        return !StopRequested() && !cancelled_;
    }
    for (;;) {
        if (StopRequested() || cancelled_) {
            return false;
        }
        struct pollfd wait = {descriptor_, POLLIN, 0};
        const int ready = poll(&wait, 1, kWaitSliceMilliseconds);
        // A signal interrupts the wait: it may be the stop, seen at the top of the loop.
        if (ready > 0 || (ready < 0 && errno != EINTR)) {
            return true; // readable, at its end, or an error that the read reports
        }
    }
#endif
}

size_t InputStream::Read(void* buffer, size_t bytes) {
    if (!pending_.empty()) {
        const size_t given = bytes < pending_.size() ? bytes : pending_.size();
        std::memcpy(buffer, pending_.data(), given);
        pending_.erase(0, given);
        return given;
    }
    for (;;) {
        if (!WaitReadable()) {
            return 0;
        }
#ifdef _WIN32
        const int got = _read(descriptor_, buffer, unsigned(bytes > 0x40000000 ? 0x40000000 : bytes));
#else
        const ssize_t got = read(descriptor_, buffer, bytes);
#endif
        if (got >= 0) {
            return size_t(got);
        }
        if (errno != EINTR) {
            error_ = std::strerror(errno);
            return 0;
        }
    }
}

size_t InputStream::ReadFully(void* buffer, size_t bytes) {
    size_t total = 0;
    while (total < bytes) {
        const size_t got = Read(static_cast<char*>(buffer) + total, bytes - total);
        if (got == 0) {
            break;
        }
        total += got;
    }
    return total;
}

} // namespace scrivane_encode
