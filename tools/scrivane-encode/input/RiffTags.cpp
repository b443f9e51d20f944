// SPDX-License-Identifier: LGPL-2.1-or-later
// Chunks as Microsoft's RIFF documents them: a four-letter ID, a 32-bit little-endian size and the body,
// padded to an even length. The broadcast extension (EBU Tech 3285) opens with 256 bytes of description.
#include "tools/scrivane-encode/input/RiffTags.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "tools/scrivane-encode/input/Id3v2Tags.h"
#include "tools/scrivane-encode/input/InfoChunkTags.h"
#include "tools/scrivane-encode/input/TagBytes.h"
#include "tools/scrivane-encode/input/TagText.h"

namespace scrivane_encode {

namespace {

const size_t kChunkHeaderBytes = 8;
const size_t kBextDescriptionBytes = 256;

// A LIST chunk larger than this holds more than tags (a wave list, say) and is not read.
const uint32_t kLargestInfoList = 1 << 20;

} // namespace

void ReadRiffTags(TagSource& source, FileTags* tags) {
    std::string riff;
    if (!source.Read(0, 12, &riff) || riff.compare(0, 4, "RIFF") != 0 || riff.compare(8, 4, "WAVE") != 0) {
        return;
    }
    std::string header, body;
    // A data size of 0xFFFFFFFF (a stream's placeholder) ends the walk here, past the end.
    for (uint64_t at = 12; source.Read(at, kChunkHeaderBytes, &header);) {
        const std::string id = header.substr(0, 4);
        const uint32_t size = LittleEndian32(std::string_view(header).substr(4));
        const uint64_t bodyAt = at + kChunkHeaderBytes;
        at = bodyAt + size + (size & 1);
        if (id == "LIST" && size <= kLargestInfoList && source.Read(bodyAt, size, &body)) {
            ParseInfoList(body, tags);
        } else if ((id == "id3 " || id == "ID3 ") && source.Read(bodyAt, size, &body)) {
            ParseId3v2(body, tags);
        } else if (id == "bext" &&
                   source.Read(bodyAt, std::min<uint64_t>(size, kBextDescriptionBytes), &body)) {
            tags->Add("description", InfoTextAsUtf8(body));
        }
    }
}

} // namespace scrivane_encode
