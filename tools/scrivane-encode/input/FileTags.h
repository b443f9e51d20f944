// SPDX-License-Identifier: LGPL-2.1-or-later
// The tags and the front cover an input file carries, as header attributes through the tool's one mapping
// (TagMapping). The tool reads them itself, on both targets, by the file's signature: Vorbis comments (FLAC,
// Ogg Vorbis, Opus and FLAC in Ogg), ID3v2 (MP3, and the "id3 " chunk of WAV and AIFF), an MP3 file's
// ID3v1, MP4 atoms, AIFF's text chunks, CAF's information chunk, a WMA file's own attributes and a WAV
// file's LIST/INFO. A tag block that is broken gives what was read before the fault, and never stops an
// encode.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/scrivane-encode/commandline/TagOptions.h"

namespace scrivane_encode {

class TagSource;

struct FileTags {
    std::vector<TagSetting> tags; // in the file's order
    std::string cover;            // the front cover's image bytes (or the first picture), or empty
    bool coverIsFront = false;

    // A tag under the name the mapping knows it by; its text ends at a NUL, and text that is not UTF-8 is
    // read as Latin-1. A tag the mapping does not carry over is dropped.
    void Add(std::string_view key, std::string_view text);
    // A picture of the file: the first is kept until a front cover comes.
    void OfferPicture(bool frontCover, std::string_view image);
};

// The tags of the regular file at `path`; a file that has none, or cannot be read, gives none.
FileTags ReadFileTags(const std::string& path);

// The same from an input already open, by the signature at its start.
FileTags ReadTagsOf(TagSource& source);

} // namespace scrivane_encode
