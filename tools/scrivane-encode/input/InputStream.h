// SPDX-License-Identifier: LGPL-2.1-or-later
// The bytes of the input: a file, or standard input. Reads wait in short slices so that a stop signal ends a
// wait on a stalled pipe within a fraction of a second.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "tools/scrivane-encode/output/FileIdentity.h"

namespace scrivane_encode {

class InputStream {
public:
    // Opens `path`, or standard input for "-". On failure returns null with the system's reason in `error`.
    static std::unique_ptr<InputStream> Open(const std::string& path, std::string* error);

    // Reads an open descriptor, closed at destruction when `owned`. `size` is the stream's total size in
    // bytes when known (a regular file), -1 for a pipe.
    InputStream(int descriptor, int64_t size, bool owned);
    ~InputStream();
    InputStream(const InputStream&) = delete;
    InputStream& operator=(const InputStream&) = delete;

    int64_t Size() const { return size_; }
    FileIdentity Identity() const { return IdentityOfDescriptor(descriptor_); }

    // Reads up to `bytes` as soon as some arrive. Returns 0 at the end of the stream, when a stop was
    // requested (StopSignals) or the stream cancelled, or after a read error, whose sentence Error() then
    // holds.
    size_t Read(void* buffer, size_t bytes);
    // Reads until `bytes` arrived or Read returns 0; returns the bytes read.
    size_t ReadFully(void* buffer, size_t bytes);
    // Gives bytes already read back: the next reads return them first (the head of a stream that was
    // looked into before its reader takes it). SeekTo drops them.
    void Unread(const std::string& bytes) { pending_ = bytes + pending_; }

    const std::string& Error() const { return error_; }
    // Ends a wait for bytes, now and from now on, as a stop signal does: Read returns 0. Any thread.
    void Cancel() { cancelled_ = true; }
    // Moves to a byte offset of a stream whose size is known (a regular file); false for a pipe or when the
    // system refuses.
    bool SeekTo(int64_t offset);

private:
    // Waits until the stream has bytes (or its end) to read; false when a stop was requested first.
    bool WaitReadable();

    const int descriptor_;
    const int64_t size_;
    const bool owned_;
    std::string error_;
    std::string pending_; // given back by Unread
    std::atomic<bool> cancelled_{false};
};

} // namespace scrivane_encode
