// SPDX-License-Identifier: LGPL-2.1-or-later
// The layout is the Core Audio Format as Apple documents it: "caff", a version and flags (16 bits each), then
// chunks of a four-letter type and a 64-bit big-endian size; only the audio data chunk, last, may give -1 for
// "to the end of the file".
#include "tools/scrivane-encode/input/CafTags.h"

#include <cstdint>
#include <string>

#include "tools/scrivane-encode/input/TagBytes.h"

namespace scrivane_encode {

namespace {

const size_t kFileHeaderBytes = 8;
const size_t kChunkHeaderBytes = 12;

// The keys of Apple's format documents that the mapping knows by other names; the rest keep theirs ("title").
const struct {
    const char* key;
    const char* mapped;
} kInformationKeys[] = {
    {"track number", "track"},
    {"comments", "comment"},
    {"recorded date", "date"},
};

std::string_view MappedKey(std::string_view key) {
    for (const auto& entry : kInformationKeys) {
        if (key == entry.key) {
            return entry.mapped;
        }
    }
    return key;
}

// Takes a NUL-ended string; false when the block ends before its NUL.
bool TakeString(ByteCursor* cursor, std::string_view* text) {
    const size_t end = cursor->Rest().find('\0');
    return end != std::string_view::npos && cursor->Take(end, text) && cursor->Skip(1);
}

} // namespace

void ParseCafInformation(std::string_view body, FileTags* tags) {
    ByteCursor cursor(body);
    uint32_t count = 0;
    if (!cursor.Big32(&count)) {
        return;
    }
    std::string_view key, value;
    for (uint32_t i = 0; i < count && TakeString(&cursor, &key) && TakeString(&cursor, &value); ++i) {
        tags->Add(MappedKey(key), value);
    }
}

void ReadCafTags(TagSource& source, FileTags* tags) {
    std::string header;
    if (!source.Read(0, kFileHeaderBytes, &header) || header.compare(0, 4, "caff") != 0) {
        return;
    }
    for (uint64_t at = kFileHeaderBytes; source.Read(at, kChunkHeaderBytes, &header);) {
        ByteCursor cursor(header);
        std::string_view type;
        uint64_t size = 0;
        cursor.Take(4, &type);
        cursor.Big64(&size);
        const uint64_t bodyAt = at + kChunkHeaderBytes;
        if (type == "info") {
            std::string body;
            if (source.Read(bodyAt, size, &body)) {
                ParseCafInformation(body, tags);
            }
            return;
        }
        if (size > source.Size() - bodyAt) {
            return; // the audio to the end of the file, or a size past it
        }
        at = bodyAt + size;
    }
}

} // namespace scrivane_encode
