// SPDX-License-Identifier: LGPL-2.1-or-later
// Linux-only: an owned file descriptor, closed when its owner goes, and the write loop the descriptors
// share. Where closing can lose data (the last writes of a file the user keeps), the owner calls Close and
// checks it instead of leaving the close to the destructor.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace platform {

class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
    ~FileDescriptor() { Reset(-1); }
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.Release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        Reset(other.Release());
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int Get() const { return fd_; }
    bool IsOpen() const { return fd_ >= 0; }

    // Closes now: 0, or the errno of a failed close, after which the kernel may not have kept the last
    // writes (a full disk found late, a network file system gone). An interrupted close has closed the
    // descriptor on Linux and reports nothing lost. The descriptor is gone either way.
    int Close() noexcept {
        if (fd_ < 0) {
            return 0;
        }
        const int closed = ::close(Release());
        return closed == 0 || errno == EINTR ? 0 : errno;
    }

private:
    int Release() noexcept {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void Reset(int fd) noexcept {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = fd;
    }

    int fd_ = -1;
};

// Writes all size bytes, again after an interrupted write. True when all went out; otherwise errno tells
// why (EIO for a write that took nothing).
inline bool WriteAll(int fd, const void* data, size_t size) {
    const char* next = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t put = ::write(fd, next, size);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            if (put == 0) {
                errno = EIO;
            }
            return false;
        }
        next += put;
        size -= static_cast<size_t>(put);
    }
    return true;
}

} // namespace platform
