// SPDX-License-Identifier: LGPL-2.1-or-later
#include "tools/scrivane-encode/input/StreamRelay.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/scrivane-encode/output/StopSignals.h"

namespace scrivane_encode {

namespace {

// Feeds a pipe from a background thread, first with a given head, then with standard input. Start
// makes the pipe and the thread; Copy reads blocks and hands each to WriteAll, which gives up when
// a stop is asked for or the reader is gone. Both wait in poll for at most one slice between looks
// at the stop flags. Once started, the thread owns the write end until it is joined.
constexpr int kSliceMilliseconds = 100;

} // namespace

StreamRelay::~StreamRelay() {
    // The join comes before the descriptors are touched because the thread uses writeEnd_ until it
    // ends. Copy leaves it at -1, so the close below is for a relay whose thread never ran.
    stopping_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
    CloseReaderEnd();
    if (writeEnd_ >= 0) {
        close(writeEnd_);
    }
}

bool StreamRelay::Start(const std::string& head, std::string* error) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        *error = std::strerror(errno);
        return false;
    }
    readEnd_ = ends[0];
    writeEnd_ = ends[1];
    // The thread waits for room itself, in slices.
    fcntl(writeEnd_, F_SETFL, fcntl(writeEnd_, F_GETFL) | O_NONBLOCK);
    thread_ = std::thread(&StreamRelay::Copy, this, head);
    return true;
}

std::string StreamRelay::ReaderPath() const {
    return "/proc/self/fd/" + std::to_string(readEnd_);
}

void StreamRelay::CloseReaderEnd() {
    if (readEnd_ >= 0) {
        close(readEnd_);
        readEnd_ = -1;
    }
}

std::string StreamRelay::ReadError() const {
    return readFailed_.load() ? readError_ : std::string();
}

bool StreamRelay::WriteAll(const char* bytes, size_t length) {
    while (length > 0) {
        if (stopping_ || StopRequested()) {
            return false;
        }
        const ssize_t written = write(writeEnd_, bytes, length);
        // A non-blocking write may take only a part: if 4096 of 65536 bytes go, the next turn
        // offers the remaining 61440.
        if (written > 0) {
            bytes += written;
            length -= size_t(written);
            continue;
        }
        if (written < 0 && errno != EAGAIN && errno != EINTR) {
            return false; // EPIPE: the reader is gone
        }
        pollfd room = {writeEnd_, POLLOUT, 0};
        poll(&room, 1, kSliceMilliseconds);
    }
    return true;
}

void StreamRelay::Copy(std::string head) {
    char buffer[65536];
    bool open = WriteAll(head.data(), head.size());
    while (open) {
        if (stopping_ || StopRequested()) {
            break;
        }
        pollfd input = {STDIN_FILENO, POLLIN, 0};
        if (poll(&input, 1, kSliceMilliseconds) == 0) {
            continue;
        }
        const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
        if (got == 0) {
            break;
        }
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            readError_ = std::strerror(errno);
            // Set after the text: ReadError looks at this flag first, so it never reads a string
            // still being written.
            readFailed_ = true;
            break;
        }
        open = WriteAll(buffer, size_t(got));
    }
    // The end of the pipe is the end of the stream for the reader.
    close(writeEnd_);
    writeEnd_ = -1;
}

} // namespace scrivane_encode
