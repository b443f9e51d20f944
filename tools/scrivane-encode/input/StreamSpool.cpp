// SPDX-License-Identifier: LGPL-2.1-or-later
// The spool file's creation and positioned I/O on both targets: on Windows CreateFileW of a new name with
// delete-on-close and no sharing, ReadFile and WriteFile at offsets; on Linux tmpfile(3), which has no name,
// and pread and pwrite.
#ifdef _WIN32
#define _CRT_RAND_S // rand_s, the system's cryptographic generator
#endif
#include "tools/scrivane-encode/input/StreamSpool.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tools/scrivane-encode/commandline/ErrorText.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace scrivane_encode {

namespace {

// Copies a one-pass stream into a temporary file from which any number of readers take bytes at
// any offset. Start makes the file and the thread; Copy appends each block, then raises arrived_
// and wakes the waiters; Read waits until its range has arrived or the stream has ended. lock_
// guards the counters and the error text, not the file: I/O is positioned, and bytes below
// arrived_ are not written again. Stream and file must outlive the thread, so the destructor joins
// it first.
constexpr size_t kCopyBytes = 65536;
// How often a read that waits looks at its cancel flag.
constexpr auto kCancelSlice = std::chrono::milliseconds(20);

#ifdef _WIN32
std::string LastError() {
    return DescribeResult(HRESULT_FROM_WIN32(GetLastError()));
}

// A new file of a random name in the user's folder for temporary files, for this process's handle alone.
HANDLE CreateSpoolFile(std::string* error) {
    WCHAR folder[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    // On a buffer that is too small the call returns the size it needs, so a length above MAX_PATH
    // means that folder was not filled in.
    if (length == 0 || length > MAX_PATH) {
        *error = "there is no folder for temporary files (" + LastError() + ")";
        return INVALID_HANDLE_VALUE;
    }
    for (int attempt = 0; attempt < 16; ++attempt) {
        unsigned random[2] = {};
        if (rand_s(&random[0]) != 0 || rand_s(&random[1]) != 0) {
            *error = "the system gives no random numbers";
            return INVALID_HANDLE_VALUE;
        }
        WCHAR name[40];
        // 15 characters of prefix, 16 hex digits, 4 of extension and the terminator make 36,
        // within the 40.
        swprintf(name, 40, L"scrivane-stdin-%08x%08x.tmp", random[0], random[1]);
        const std::wstring path = std::wstring(folder) + name;
        // CREATE_NEW fails if the name exists, so a file already there is never opened. Only that
        // failure leads to another name; any other would recur and ends the attempts.
        HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            return file;
        }
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) {
            *error = "the spool file cannot be made (" + LastError() + ")";
            return INVALID_HANDLE_VALUE;
        }
    }
    *error = "the spool file cannot be made: every name tried exists";
    return INVALID_HANDLE_VALUE;
}

OVERLAPPED At(int64_t position) {
    OVERLAPPED at = {};
    // The offset is split into halves: 5 GiB, 0x140000000, gives OffsetHigh 1 and Offset
    // 0x40000000. The handle is not opened for overlapped I/O, so the structure only carries the
    // position and the calls still block.
    at.Offset = DWORD(uint64_t(position));
    at.OffsetHigh = DWORD(uint64_t(position) >> 32);
    return at;
}
#endif

} // namespace

std::unique_ptr<StreamSpool> StreamSpool::Start(std::unique_ptr<InputStream> stream, std::string* error) {
#ifdef _WIN32
    HANDLE file = CreateSpoolFile(error);
    if (file == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
    std::unique_ptr<StreamSpool> spool(new StreamSpool(std::move(stream), file));
#else
    std::FILE* file = std::tmpfile();
    if (!file) {
        *error = std::string("the spool file cannot be made (") + std::strerror(errno) + ")";
        return nullptr;
    }
    std::unique_ptr<StreamSpool> spool(new StreamSpool(std::move(stream), file));
#endif
    // Started last, once the object is complete, because Copy uses its members at once.
    spool->copier_ = std::thread(&StreamSpool::Copy, spool.get());
    return spool;
}

StreamSpool::StreamSpool(std::unique_ptr<InputStream> stream, void* file)
    : stream_(std::move(stream)), file_(file), knownSize_(stream_->Size()) {}

StreamSpool::~StreamSpool() {
    // Cancel comes first, since the thread may be waiting in the stream's Read and the join would
    // wait with it. The file is closed only after the join because Copy may still be writing to
    // it.
    stream_->Cancel();
    if (copier_.joinable()) {
        copier_.join();
    }
#ifdef _WIN32
    CloseHandle(static_cast<HANDLE>(file_));
#else
    std::fclose(static_cast<std::FILE*>(file_));
#endif
}

int64_t StreamSpool::Arrived() const {
    std::lock_guard<std::mutex> hold(lock_);
    return arrived_;
}

int64_t StreamSpool::Total() const {
    std::lock_guard<std::mutex> hold(lock_);
    // After the end the count of bytes outranks the size given at the start: a stream of 1000
    // bytes that breaks off at 600 has a total of 600.
    return ended_ ? arrived_ : knownSize_;
}

bool StreamSpool::Ended() const {
    std::lock_guard<std::mutex> hold(lock_);
    return ended_;
}

bool StreamSpool::WaitForEnd(DWORD milliseconds) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, std::chrono::milliseconds(milliseconds), [this] { return ended_; });
}

std::string StreamSpool::ReadError() const {
    std::lock_guard<std::mutex> hold(lock_);
    return readError_;
}

HRESULT StreamSpool::Read(int64_t position, LONG length, BYTE* buffer, LONG* got, DWORD milliseconds,
                          const std::atomic<bool>* cancelled) {
    *got = 0;
    if (position < 0 || length < 0) {
        return E_INVALIDARG;
    }
    const int64_t end = position + length;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    int64_t available;
    {
        std::unique_lock<std::mutex> hold(lock_);
        // Bytes that are already there are served whatever the limit or the flag say, as both are
        // looked at only while bytes are missing.
        while (arrived_ < end && !ended_) {
            if (cancelled && *cancelled) {
                return VFW_E_WRONG_STATE;
            }
            if (milliseconds != INFINITE && std::chrono::steady_clock::now() >= deadline) {
                return VFW_E_TIMEOUT;
            }
            // The wait is cut into slices because whoever sets the cancel flag does not notify
            // changed_.
            changed_.wait_for(hold, kCancelSlice);
        }
        available = arrived_;
    }
    // With 1000 bytes arrived at the end of the stream, a read of 200 at 900 wants 100, and one at
    // 1200 wants none; both return S_FALSE.
    const size_t want = available > position ? size_t(std::min<int64_t>(available - position, length)) : 0;
    size_t read = 0;
    if (want > 0 && !ReadAt(position, buffer, want, &read)) {
        return E_FAIL;
    }
    *got = LONG(read);
    // A stream that failed looks the same here as one that ended; ReadError tells them apart.
    return read == size_t(length) ? S_OK : S_FALSE;
}

void StreamSpool::Copy() {
    std::vector<BYTE> buffer(kCopyBytes);
    std::string failure;
    for (;;) {
        const size_t got = stream_->Read(buffer.data(), buffer.size());
        if (got == 0) {
            // A read of 0 bytes stands for the end and for a failure alike, so the stream is asked
            // which it was.
            failure = stream_->Error();
            break;
        }
        int64_t at;
        {
            std::lock_guard<std::mutex> hold(lock_);
            at = arrived_;
        }
        if (!WriteAt(at, buffer.data(), got)) {
            failure = "the spool file cannot be written";
            break;
        }
        {
            std::lock_guard<std::mutex> hold(lock_);
            // Raised only after the whole block is in the file, so a reader never finds a position
            // counted whose bytes are not yet written.
            arrived_ += int64_t(got);
        }
        changed_.notify_all();
    }
    {
        std::lock_guard<std::mutex> hold(lock_);
        // The flag and the error text change under one lock, so whoever sees the end also sees its
        // reason.
        ended_ = true;
        readError_ = failure;
    }
    changed_.notify_all();
}

bool StreamSpool::WriteAt(int64_t position, const BYTE* bytes, size_t length) {
    while (length > 0) {
#ifdef _WIN32
        OVERLAPPED at = At(position);
        DWORD written = 0;
        // The call takes a 32-bit count, so a longer block goes in pieces of at most 1 GiB.
        const DWORD chunk = DWORD(std::min<size_t>(length, 1u << 30));
        if (!WriteFile(static_cast<HANDLE>(file_), bytes, chunk, &written, &at) || written == 0) {
            return false;
        }
#else
        const ssize_t written =
            pwrite(fileno(static_cast<std::FILE*>(file_)), bytes, length, off_t(position));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        // Writing nothing counts as failure too; otherwise the loop would never end.
        if (written <= 0) {
            return false;
        }
#endif
        bytes += written;
        length -= size_t(written);
        position += int64_t(written);
    }
    return true;
}

bool StreamSpool::ReadAt(int64_t position, BYTE* bytes, size_t length, size_t* got) {
    *got = 0;
    while (*got < length) {
#ifdef _WIN32
        OVERLAPPED at = At(position + int64_t(*got));
        DWORD read = 0;
        const DWORD chunk = DWORD(std::min<size_t>(length - *got, 1u << 30));
        if (!ReadFile(static_cast<HANDLE>(file_), bytes + *got, chunk, &read, &at)) {
            // A positioned read at or past the file's end fails with this code. That is no error
            // here: *got stays short and Read turns it into S_FALSE.
            return GetLastError() == ERROR_HANDLE_EOF;
        }
#else
        const ssize_t read = pread(fileno(static_cast<std::FILE*>(file_)), bytes + *got, length - *got,
                                   off_t(position + int64_t(*got)));
        if (read < 0 && errno == EINTR) {
            continue;
        }
        if (read < 0) {
            return false;
        }
#endif
        if (read == 0) {
            return true;
        }
        *got += size_t(read);
    }
    return true;
}

} // namespace scrivane_encode
