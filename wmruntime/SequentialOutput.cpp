// SPDX-License-Identifier: LGPL-2.1-or-later
// Positioned writes onto a pipe.
#include "wmruntime/SequentialOutput.h"

#include <cstring>

namespace wmruntime {

SequentialOutput::SequentialOutput(OutputFile* outputFile, size_t windowBytes)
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
    const HRESULT hr = file->Append(held.data(), bytes, &done);
    // What went out stays out, even when the rest could not follow.
    held.erase(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(done));
    sent += done;
    return hr;
}

} // namespace wmruntime
