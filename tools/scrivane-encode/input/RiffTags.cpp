// SPDX-License-Identifier: LGPL-2.1-or-later
// Chunks as Microsoft's RIFF documents them, with little-endian sizes. The broadcast extension (EBU Tech
// 3285) opens with 256 bytes of description.
#include "tools/scrivane-encode/input/RiffTags.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "tools/scrivane-encode/input/ChunkWalk.h"
#include "tools/scrivane-encode/input/Id3v2Tags.h"
#include "tools/scrivane-encode/input/InfoChunkTags.h"
#include "tools/scrivane-encode/input/TagBytes.h"
#include "tools/scrivane-encode/input/TagText.h"

namespace scrivane_encode {

namespace {

const size_t kBextDescriptionBytes = 256;

// A LIST chunk larger than this holds more than tags (a wave list, say) and is not read.
const uint32_t kLargestInfoList = 1 << 20;

} // namespace

void ReadRiffTags(TagSource& source, FileTags* tags) {
    std::string riff;
    if (!source.Read(0, 12, &riff) || riff.compare(0, 4, "RIFF") != 0 || riff.compare(8, 4, "WAVE") != 0) {
        return;
    }
    // A data size of 0xFFFFFFFF (a stream's placeholder) ends the walk there, past the end.
    EachChunk(source, 12, false, [&](std::string_view id, uint64_t bodyAt, uint32_t size) {
        std::string body;
        if (id == "LIST" && size <= kLargestInfoList && source.Read(bodyAt, size, &body)) {
            ParseInfoList(body, tags);
        } else if ((id == "id3 " || id == "ID3 ") && source.Read(bodyAt, size, &body)) {
            ParseId3v2(body, tags);
        } else if (id == "bext" &&
                   source.Read(bodyAt, std::min<uint64_t>(size, kBextDescriptionBytes), &body)) {
            tags->Add("description", InfoTextAsUtf8(body));
        }
    });
}

} // namespace scrivane_encode
