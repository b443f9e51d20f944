// SPDX-License-Identifier: LGPL-2.1-or-later
#include "tools/scrivane-encode/input/InfoChunkTags.h"

#include <cstdint>

#include "tools/scrivane-encode/input/TagBytes.h"
#include "tools/scrivane-encode/input/TagText.h"

namespace scrivane_encode {

namespace {

struct InfoField {
    // Four characters and the terminating NUL, so that KeyOf can compare an ID with it as a C
    // string.
    char id[5];
    const char* key; // the tag's name in the tool's mapping
};

// The fields FFmpeg reads and writes; IPRT is its field for the track.
const InfoField kInfoFields[] = {
    {"INAM", "title"},   {"IART", "artist"},    {"IPRD", "album"}, {"ICRD", "date"},  {"IGNR", "genre"},
    {"ICMT", "comment"}, {"ICOP", "copyright"}, {"ITRK", "track"}, {"IPRT", "track"},
};

// Null for an ID that is not in the table; ParseInfoList then steps over the field and goes on.
const char* KeyOf(std::string_view id) {
    for (const InfoField& field : kInfoFields) {
        if (id == field.id) {
            return field.key;
        }
    }
    return nullptr;
}

} // namespace

std::string InfoTextAsUtf8(std::string_view bytes) {
    // The cut at the NUL comes before the trimming, so "Rock", two spaces and a NUL give "Rock".
    // Without a NUL, find returns npos and substr keeps everything.
    std::string_view text = bytes.substr(0, bytes.find('\0'));
    while (!text.empty() &&
           (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
        text.remove_suffix(1);
    }
    return TextAsUtf8(text);
}

void ParseInfoList(std::string_view body, FileTags* tags) {
    ByteCursor fields(body);
    std::string_view form;
    if (!fields.Take(4, &form) || form != "INFO") {
        return;
    }
    std::string_view id, text;
    uint32_t size = 0;
    while (fields.Take(4, &id) && fields.Little32(&size) && fields.Take(size, &text)) {
        if (const char* key = KeyOf(id)) {
            tags->Add(key, InfoTextAsUtf8(text));
        }
        // The size leaves out the pad byte after odd-length data: 5 bytes of text occupy 6. If the
        // pad is absent at the list's end, the next Take ends the loop.
        fields.Skip(size & 1);
    }
}

} // namespace scrivane_encode
