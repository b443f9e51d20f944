// SPDX-License-Identifier: LGPL-2.1-or-later
// An output that cannot seek (a pipe): the writer's positioned writes land in a window of the most recent
// bytes held in memory, and everything before the window goes out in order. The ASF writer rewrites only
// its open packet, so a window of one packet lets it write to a pipe unchanged; what lies before the window
// is final.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/wmsdk.h"
#include "wmruntime/OutputFile.h"

namespace wmruntime {

class SequentialOutput {
public:
    // Appends to `file` (not owned); holds the last `window` bytes back.
    SequentialOutput(OutputFile* file, size_t window);
    SequentialOutput(const SequentialOutput&) = delete;
    SequentialOutput& operator=(const SequentialOutput&) = delete;

    // Places bytes at an offset inside the window or after it (a gap is zero-filled); an offset before the
    // window has gone out already and is refused with E_UNEXPECTED.
    HRESULT WriteAt(uint64_t offset, const BYTE* data, size_t size);

    // Sends the held bytes; nothing is held afterwards.
    HRESULT Flush();

private:
    HRESULT Send(size_t bytes);

    OutputFile* file; // no reference held
    size_t window;
    uint64_t sent = 0;      // bytes gone out: the offset of held[0]
    std::vector<BYTE> held; // the bytes from `sent` on
};

} // namespace wmruntime
