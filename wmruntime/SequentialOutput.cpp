// SPDX-License-Identifier: LGPL-2.1-or-later
// Positioned writes onto a pipe.
#include "wmruntime/SequentialOutput.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace wmruntime {

SequentialOutput::SequentialOutput(int outputFile, size_t windowBytes)
    : file(outputFile), window(windowBytes) {}

HRESULT SequentialOutput::WriteAt(uint64_t offset, const BYTE* data, size_t size) {
    if (offset < sent) {
        return E_UNEXPECTED;
    }
    const size_t at = static_cast<size_t>(offset - sent);
    if (at + size > held.size()) {
        held.resize(at + size, 0);
    }
    std::memcpy(held.data() + at, data, size);
    return held.size() > window ? Send(held.size() - window) : S_OK;
}

HRESULT SequentialOutput::Flush() {
    return Send(held.size());
}

HRESULT SequentialOutput::Send(size_t bytes) {
    size_t done = 0;
    HRESULT hr = S_OK;
    while (done < bytes) {
        const ssize_t written = write(file, held.data() + done, bytes - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0) {
            hr = errno == ENOSPC ? HRESULT_FROM_WIN32(ERROR_DISK_FULL) : NS_E_FILE_WRITE;
            break;
        }
        done += static_cast<size_t>(written);
    }
    // What went out stays out, even when the rest could not follow.
    held.erase(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(done));
    sent += done;
    return hr;
}

} // namespace wmruntime
