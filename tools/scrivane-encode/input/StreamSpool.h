// SPDX-License-Identifier: LGPL-2.1-or-later
// StreamSpool: a stream that is read once (standard input) kept as it arrives in a private spool file, so
// that readers may read it at any offset, as often as they like, while it is still arriving: a parser that
// looks at the end of a file, or a graph that is built twice. Memory stays bounded whatever the stream's
// length; the disk holds it. A thread copies the stream into the file; a read waits for the bytes it asks
// for until they arrived or the stream ended.
//
// The spool file is the tool's own: a new file made exclusively under a random name in the user's folder
// for temporary files, opened by this process alone, and deleted when the spool goes (on Windows the
// system deletes it on close, even when the process is killed; on Linux it has no name at all).
//
// Threads: any thread may read and ask; the copy runs on the spool's own.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/dshow.h"
#include "tools/scrivane-encode/input/InputStream.h"

namespace scrivane_encode {

class StreamSpool {
public:
    // Makes the spool file and starts copying `stream` into it; null with the system's reason in `error`.
    static std::unique_ptr<StreamSpool> Start(std::unique_ptr<InputStream> stream, std::string* error);
    // Stops the copy (a read of the stream waiting for bytes ends) and deletes the file.
    ~StreamSpool();
    StreamSpool(const StreamSpool&) = delete;
    StreamSpool& operator=(const StreamSpool&) = delete;

    // Bytes that arrived so far.
    int64_t Arrived() const;
    // The stream's length in bytes when it is known: once it ended, or from the start for a regular file;
    // -1 until then.
    int64_t Total() const;
    bool Ended() const;
    // Waits for the end of the stream (a stop signal ends the copy too), up to `milliseconds`; whether it
    // ended.
    bool WaitForEnd(DWORD milliseconds);

    // Reads `length` bytes at `position` into `buffer` once they arrived, in `*got`: S_OK for all of them,
    // S_FALSE for fewer when the stream ended first, VFW_E_TIMEOUT when `milliseconds` (INFINITE: no limit)
    // passed or `*cancelled` was set first (checked every few milliseconds), a failure of the file.
    HRESULT Read(int64_t position, LONG length, BYTE* buffer, LONG* got, DWORD milliseconds,
                 const std::atomic<bool>* cancelled = nullptr);

    // Why reading the stream failed before its end; empty when it did not (or has not ended).
    std::string ReadError() const;

private:
    StreamSpool(std::unique_ptr<InputStream> stream, void* file);
    void Copy();
    // The file's positioned I/O: true when all of `length` bytes went, or `*got` were read.
    bool WriteAt(int64_t position, const BYTE* bytes, size_t length);
    bool ReadAt(int64_t position, BYTE* bytes, size_t length, size_t* got);

    std::unique_ptr<InputStream> stream_;
    void* file_; // the spool file: a HANDLE on Windows, a FILE* on Linux
    const int64_t knownSize_;

    mutable std::mutex lock_;
    std::condition_variable changed_;
    int64_t arrived_ = 0;   // under lock_
    bool ended_ = false;    // under lock_
    std::string readError_; // under lock_, set when the copy ends
    std::thread copier_;
};

} // namespace scrivane_encode
