// SPDX-License-Identifier: LGPL-2.1-or-later
// The chunks of a RIFF or IFF file (WAV, AIFF) as tag readers walk them: a four-letter ID, a 32-bit size
// (little-endian in RIFF, big-endian in IFF) and the body, padded to an even length.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tools/scrivane-encode/input/TagBytes.h"
#include "tools/scrivane-encode/input/TagSource.h"

namespace scrivane_encode {

// Gives `visit(id, bodyAt, size)` each chunk from `at` on, its body unread, to the first whose header the
// input does not hold; the visitor reads what it wants of the body from `source`.
template <typename Visit> void EachChunk(TagSource& source, uint64_t at, bool bigEndian, Visit visit) {
    const size_t kChunkHeaderBytes = 8;
    std::string header;
    while (source.Read(at, kChunkHeaderBytes, &header)) {
        const std::string_view size = std::string_view(header).substr(4);
        const uint32_t bytes = bigEndian ? BigEndian32(size) : LittleEndian32(size);
        const uint64_t bodyAt = at + kChunkHeaderBytes;
        at = bodyAt + bytes + (bytes & 1);
        visit(std::string_view(header).substr(0, 4), bodyAt, bytes);
    }
}

} // namespace scrivane_encode
