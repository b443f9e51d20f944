// SPDX-License-Identifier: LGPL-2.1-or-later
// Batching the encoded frames' writes.
#include "wmruntime/FrameBatch.h"

namespace wmruntime {

FrameBatch::FrameBatch(size_t frameBytes, Output frameOutput)
    : blockAlign(frameBytes), output(std::move(frameOutput)) {
    held.reserve(kBatchBytes);
}

HRESULT FrameBatch::Add(const BYTE* frames, size_t count) {
    std::lock_guard<std::mutex> guard(lock);
    const size_t bytes = count * blockAlign;
    // What would not fit goes out first, so the frames held never outgrow the room reserved for them.
    if (held.size() + bytes > kBatchBytes) {
        const HRESULT hr = WriteHeld();
        if (FAILED(hr)) {
            return hr;
        }
    }
    // A run of frames as large as a batch goes out as it is.
    if (bytes >= kBatchBytes) {
        return output(frames, count);
    }
    held.insert(held.end(), frames, frames + bytes);
    return S_OK;
}

HRESULT FrameBatch::Commit() {
    std::lock_guard<std::mutex> guard(lock);
    return WriteHeld();
}

HRESULT FrameBatch::WriteHeld() {
    if (held.empty()) {
        return S_OK;
    }
    const HRESULT hr = output(held.data(), held.size() / blockAlign);
    // Frames that failed to go out are not retried: the file keeps what came before them.
    held.clear();
    return hr;
}

} // namespace wmruntime
