// SPDX-License-Identifier: LGPL-2.1-or-later
// Chunks as Apple's AIFF 1.3 and AIFF-C documents lay them out, with big-endian sizes, inside a FORM chunk
// of type AIFF or AIFC.
#include "tools/scrivane-encode/input/AiffTags.h"

#include <cstdint>
#include <string>

#include "tools/scrivane-encode/input/ChunkWalk.h"
#include "tools/scrivane-encode/input/Id3v2Tags.h"
#include "tools/scrivane-encode/input/InfoChunkTags.h"
#include "tools/scrivane-encode/input/TagBytes.h"

namespace scrivane_encode {

namespace {

struct TextChunk {
    const char* id;
    const char* key; // the tag's name in the tool's mapping
};

const TextChunk kTextChunks[] = {
    {"NAME", "title"},
    {"AUTH", "artist"},
    {"(c) ", "copyright"},
    {"ANNO", "comment"},
};

// No text chunk holds more than a few lines.
const uint32_t kLargestTextChunk = 1 << 20;

} // namespace

void ReadAiffTags(TagSource& source, FileTags* tags) {
    std::string form;
    if (!source.Read(0, 12, &form) || form.compare(0, 4, "FORM") != 0 ||
        (form.compare(8, 4, "AIFF") != 0 && form.compare(8, 4, "AIFC") != 0)) {
        return;
    }
    EachChunk(source, 12, true, [&](std::string_view id, uint64_t bodyAt, uint32_t size) {
        std::string body;
        if ((id == "ID3 " || id == "id3 ") && source.Read(bodyAt, size, &body)) {
            ParseId3v2(body, tags);
            return;
        }
        for (const TextChunk& chunk : kTextChunks) {
            if (id == chunk.id && size <= kLargestTextChunk && source.Read(bodyAt, size, &body)) {
                tags->Add(chunk.key, InfoTextAsUtf8(body));
            }
        }
    });
}

} // namespace scrivane_encode
