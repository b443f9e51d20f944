// SPDX-License-Identifier: LGPL-2.1-or-later
// Chunks as Apple's AIFF 1.3 and AIFF-C documents lay them out: a four-letter ID, a 32-bit big-endian size
// and the body, padded to an even length, inside a FORM chunk of type AIFF or AIFC.
#include "tools/scrivane-encode/input/AiffTags.h"

#include <cstdint>
#include <string>

#include "tools/scrivane-encode/input/Id3v2Tags.h"
#include "tools/scrivane-encode/input/InfoChunkTags.h"
#include "tools/scrivane-encode/input/TagBytes.h"

namespace scrivane_encode {

namespace {

const size_t kChunkHeaderBytes = 8;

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
    std::string header, body;
    for (uint64_t at = 12; source.Read(at, kChunkHeaderBytes, &header);) {
        const std::string id = header.substr(0, 4);
        const uint32_t size = BigEndian32(std::string_view(header).substr(4));
        const uint64_t bodyAt = at + kChunkHeaderBytes;
        at = bodyAt + size + (size & 1);
        if ((id == "ID3 " || id == "id3 ") && source.Read(bodyAt, size, &body)) {
            ParseId3v2(body, tags);
            continue;
        }
        for (const TextChunk& chunk : kTextChunks) {
            if (id == chunk.id && size <= kLargestTextChunk && source.Read(bodyAt, size, &body)) {
                tags->Add(chunk.key, InfoTextAsUtf8(body));
            }
        }
    }
}

} // namespace scrivane_encode
