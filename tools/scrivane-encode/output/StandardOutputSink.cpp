// SPDX-License-Identifier: LGPL-2.1-or-later
// The FIFO between the runtime and standard output.
#include "tools/scrivane-encode/output/StandardOutputSink.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "tools/scrivane-encode/output/StopSignals.h"

namespace scrivane_encode {

uint64_t StandardOutputSink::HeaderSize() const {
    return AsfHeaderSize(start_, size_t(std::min<uint64_t>(copied_, sizeof start_)));
}

#ifdef _WIN32

// The Windows Media runtime of Windows writes files it can seek in; a pipe is not one.
bool StandardOutputSink::Reserve(std::string* error) {
    *error = "writing to standard output needs a runtime that writes streams; give an output file";
    return false;
}

bool StandardOutputSink::Open(std::string* error) {
    return Reserve(error);
}

bool StandardOutputSink::Finish(uint64_t* bytes, std::string* error) {
    *bytes = 0;
    return Reserve(error);
}

StandardOutputSink::~StandardOutputSink() = default;

#else

StandardOutputSink::~StandardOutputSink() {
    if (copier_.joinable()) {
        const char stop = 1;
        platform::WriteAll(stopWrite_.Get(), &stop, 1);
        copier_.join();
    }
    // The descriptors go before the FIFO and its directory are removed.
    heldWriteEnd_ = platform::FileDescriptor();
    readEnd_ = platform::FileDescriptor();
    if (!path_.empty()) {
        unlink(path_.c_str());
    }
    if (!directory_.empty()) {
        rmdir(directory_.c_str());
    }
}

bool StandardOutputSink::Reserve(std::string* error) {
    const char* temporary = std::getenv("TMPDIR");
    const bool fromEnvironment = temporary && *temporary;
    const std::string parent = fromEnvironment ? temporary : "/tmp";
    std::string pattern = parent + "/scrivane-encode-XXXXXX";
    if (!mkdtemp(&pattern[0])) {
        // The folder is named, and where it came from, since that is what the user can change.
        *error = "cannot make a directory for the stream to standard output in " + parent +
                 (fromEnvironment ? " (named by TMPDIR)" : "") + ": " + std::strerror(errno);
        return false;
    }
    directory_ = pattern;
    path_ = directory_ + "/stream.wma";
    return true;
}

bool StandardOutputSink::Open(std::string* error) {
    struct stat output;
    toRegularFile_ = fstat(STDOUT_FILENO, &output) == 0 && S_ISREG(output.st_mode);
    if (toRegularFile_) {
        return true;
    }
    int stop[2];
    if (mkfifo(path_.c_str(), 0600) != 0 || pipe2(stop, O_CLOEXEC) != 0) {
        *error = "cannot make the stream to standard output: " + std::string(std::strerror(errno));
        return false;
    }
    stopRead_ = platform::FileDescriptor(stop[0]);
    stopWrite_ = platform::FileDescriptor(stop[1]);
    // The read end opens at once without blocking; the held write end then opens at once too.
    readEnd_ = platform::FileDescriptor(open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (readEnd_.IsOpen()) {
        heldWriteEnd_ = platform::FileDescriptor(open(path_.c_str(), O_WRONLY | O_CLOEXEC));
    }
    if (!heldWriteEnd_.IsOpen()) {
        *error = "cannot open the stream to standard output: " + std::string(std::strerror(errno));
        return false;
    }
    copier_ = std::thread(&StandardOutputSink::Copy, this);
    return true;
}

namespace {

// How long standard output may stay full once a stop signal came: the stop must not wait on a reader that
// no longer reads.
constexpr int kStopGraceMilliseconds = 500;
constexpr int kPollMilliseconds = 50;

} // namespace

bool StandardOutputSink::WriteToStandardOutput(const char* data, size_t size) {
    int waitedAfterStop = 0;
    while (size > 0) {
        pollfd writable = {STDOUT_FILENO, POLLOUT, 0};
        const int ready = poll(&writable, 1, kPollMilliseconds);
        if (ready < 0 && errno != EINTR) {
            return false;
        }
        if (ready <= 0) {
            if (StopRequested() && (waitedAfterStop += kPollMilliseconds) >= kStopGraceMilliseconds) {
                errno = EAGAIN;
                stalled_ = true;
                return false;
            }
            continue;
        }
        // Writable promises room for PIPE_BUF bytes at least, so a write of that much cannot block.
        const ssize_t put = write(STDOUT_FILENO, data, std::min<size_t>(size, PIPE_BUF));
        if (put < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (put <= 0) {
            return false;
        }
        data += put;
        size -= size_t(put);
    }
    return true;
}

void StandardOutputSink::Copy() {
    char buffer[65536];
    for (;;) {
        pollfd watched[2] = {{readEnd_.Get(), POLLIN, 0}, {stopRead_.Get(), POLLIN, 0}};
        if (poll(watched, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            copyError_ = errno;
            break;
        }
        if (watched[1].revents) {
            break;
        }
        const ssize_t got = read(readEnd_.Get(), buffer, sizeof(buffer));
        if (got == 0) {
            break; // every writer closed the FIFO
        }
        if (got < 0) {
            if (errno == EAGAIN || errno == EINTR) {
                continue;
            }
            copyError_ = errno;
            break;
        }
        if (!WriteToStandardOutput(buffer, size_t(got))) {
            copyError_ = errno;
            // With no reader left, the runtime's next write fails and the run reports it.
            readEnd_ = platform::FileDescriptor();
            return;
        }
        KeepStart(buffer, size_t(got));
        copied_ += uint64_t(got);
    }
}

void StandardOutputSink::KeepStart(const char* data, size_t size) {
    if (copied_ < sizeof start_) {
        std::memcpy(start_ + copied_, data, std::min(size, size_t(sizeof start_ - copied_)));
    }
}

void StandardOutputSink::CopyWholeFile() {
    const platform::FileDescriptor file(open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!file.IsOpen()) {
        copyError_ = errno == ENOENT ? 0 : errno; // a run that never opened its output wrote nothing
        return;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(file.Get(), buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            copyError_ = got < 0 ? errno : 0;
            return;
        }
        if (!platform::WriteAll(STDOUT_FILENO, buffer, size_t(got))) {
            copyError_ = errno;
            return;
        }
        KeepStart(buffer, size_t(got));
        copied_ += uint64_t(got);
    }
}

bool StandardOutputSink::Finish(uint64_t* bytes, std::string* error) {
    if (toRegularFile_) {
        CopyWholeFile();
    }
    heldWriteEnd_ = platform::FileDescriptor();
    if (copier_.joinable()) {
        copier_.join();
    }
    *bytes = copied_;
    if (stalled_) {
        *error = "standard output stopped taking the stream; the stop did not wait for its reader";
        return false;
    }
    if (copyError_ != 0) {
        *error = "standard output refused the stream: " + std::string(std::strerror(copyError_));
        return false;
    }
    return true;
}

#endif

} // namespace scrivane_encode
