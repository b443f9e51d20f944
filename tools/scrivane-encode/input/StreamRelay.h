// SPDX-License-Identifier: LGPL-2.1-or-later
// StreamRelay: hands standard input, with the bytes already read from its head, to a reader that opens files
// by name: a thread copies them into a pipe whose read end the reader opens by its /proc name. Reads and
// writes wait in short slices, so that a stop signal, or the relay's own end, stops the thread within a
// fraction of a second even when the pipe or standard input stalls. Linux only.
#pragma once

#include <atomic>
#include <string>
#include <thread>

namespace scrivane_encode {

class StreamRelay {
public:
    StreamRelay() = default;
    // Stops the thread and closes both ends.
    ~StreamRelay();
    StreamRelay(const StreamRelay&) = delete;
    StreamRelay& operator=(const StreamRelay&) = delete;

    // Makes the pipe and starts copying `head`, then standard input to its end; false with the system's
    // reason in `error`.
    bool Start(const std::string& head, std::string* error);
    // The name the reader opens: the pipe's read end.
    std::string ReaderPath() const;
    // Once the reader has its own descriptor of the pipe, this one is not needed; the reader's closing then
    // ends the copy.
    void CloseReaderEnd();
    // The sentence of a read of standard input that failed, empty when none did (after the copy ended).
    std::string ReadError() const;

private:
    void Copy(std::string head);
    // Writes all of `bytes`; false when the reader went or the relay stops.
    bool WriteAll(const char* bytes, size_t length);

    int readEnd_ = -1;
    int writeEnd_ = -1;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> readFailed_{false};
    std::string readError_; // written by the thread before it ends
    std::thread thread_;
};

} // namespace scrivane_encode
