// SPDX-License-Identifier: LGPL-2.1-or-later
// Gathers encoded frames on their way to the file, so that the file gets a few large writes instead of one
// per frame, at any thread count. Frames go out, in the order they came, when the next would take the held
// ones past kBatchBytes and whenever the writer commits (at the end of each of its calls), so what a caller
// handed over and the encoder finished is in the file when its call returns. Add and Commit may come from
// any thread; they take the batch's lock, and the output is called under it. Nothing is allocated after
// construction.
#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include "platform/win32.h"

namespace wmruntime {

class FrameBatch {
public:
    // Takes count frames of the batch's block size, one after another.
    using Output = std::function<HRESULT(const BYTE* frames, size_t count)>;

    // Frames are held until this many bytes of them are: some twenty packets, which keeps a write per
    // segment with many threads and a write or two per second of audio with one.
    static constexpr size_t kBatchBytes = 64 * 1024;

    FrameBatch(size_t blockAlign, Output output);
    FrameBatch(const FrameBatch&) = delete;
    FrameBatch& operator=(const FrameBatch&) = delete;

    // Frames of blockAlign bytes each, count of them; the output's failure when they (or those held before
    // them) were written and failed.
    HRESULT Add(const BYTE* frames, size_t count);
    // Writes every frame held.
    HRESULT Commit();

private:
    HRESULT WriteHeld();

    const size_t blockAlign;
    const Output output;
    std::mutex lock;
    std::vector<BYTE> held; // whole frames, never more than the kBatchBytes reserved
};

} // namespace wmruntime
