// The FIFO between the runtime and standard output.
#include "tools/scrivane-encode/StandardOutputSink.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#ifndef _WIN32
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace scrivane_encode {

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
        while (write(stopWrite_, &stop, 1) < 0 && errno == EINTR) {
        }
        copier_.join();
    }
    Close(&heldWriteEnd_);
    Close(&readEnd_);
    Close(&stopRead_);
    Close(&stopWrite_);
    if (!path_.empty()) {
        unlink(path_.c_str());
    }
    if (!directory_.empty()) {
        rmdir(directory_.c_str());
    }
}

void StandardOutputSink::Close(int* descriptor) {
    if (*descriptor >= 0) {
        close(*descriptor);
        *descriptor = -1;
    }
}

bool StandardOutputSink::Reserve(std::string* error) {
    const char* temporary = std::getenv("TMPDIR");
    std::string pattern =
        std::string(temporary && *temporary ? temporary : "/tmp") + "/scrivane-encode-XXXXXX";
    if (!mkdtemp(&pattern[0])) {
        *error =
            "cannot make a directory for the stream to standard output: " + std::string(std::strerror(errno));
        return false;
    }
    directory_ = pattern;
    path_ = directory_ + "/stream.wma";
    return true;
}

bool StandardOutputSink::Open(std::string* error) {
    int stop[2];
    if (mkfifo(path_.c_str(), 0600) != 0 || pipe2(stop, O_CLOEXEC) != 0) {
        *error = "cannot make the stream to standard output: " + std::string(std::strerror(errno));
        return false;
    }
    stopRead_ = stop[0];
    stopWrite_ = stop[1];
    // The read end opens at once without blocking; the held write end then opens at once too.
    readEnd_ = open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    heldWriteEnd_ = readEnd_ < 0 ? -1 : open(path_.c_str(), O_WRONLY | O_CLOEXEC);
    if (heldWriteEnd_ < 0) {
        *error = "cannot open the stream to standard output: " + std::string(std::strerror(errno));
        return false;
    }
    // A reader that goes away must fail the write, not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    copier_ = std::thread(&StandardOutputSink::Copy, this);
    return true;
}

void StandardOutputSink::Copy() {
    char buffer[65536];
    for (;;) {
        pollfd watched[2] = {{readEnd_, POLLIN, 0}, {stopRead_, POLLIN, 0}};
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
        const ssize_t got = read(readEnd_, buffer, sizeof(buffer));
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
        for (ssize_t done = 0; done < got;) {
            const ssize_t written = write(STDOUT_FILENO, buffer + done, size_t(got - done));
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written < 0) {
                copyError_ = errno;
                // With no reader left, the runtime's next write fails and the run reports it.
                Close(&readEnd_);
                return;
            }
            done += written;
            copied_ += uint64_t(written);
        }
    }
}

bool StandardOutputSink::Finish(uint64_t* bytes, std::string* error) {
    Close(&heldWriteEnd_);
    if (copier_.joinable()) {
        copier_.join();
    }
    *bytes = copied_;
    if (copyError_ != 0) {
        *error = "standard output refused the stream: " + std::string(std::strerror(copyError_));
        return false;
    }
    return true;
}

#endif

} // namespace scrivane_encode
