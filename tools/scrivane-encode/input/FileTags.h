// SPDX-License-Identifier: LGPL-2.1-or-later
// The tags and the front cover an input file carries, as header attributes through the tool's one mapping.
// A WAV file's LIST/INFO the tool reads itself. On Linux any other file, and a WAV file with an "id3 " or
// "bext" chunk, is read with libavformat (in a module loaded then), which reads Vorbis comments (FLAC, Ogg),
// ID3v2 (MP3, and the "id3 " chunk of WAV and AIFF), MP4 atoms, a WAV file's bext and LIST/INFO.
#pragma once

#include <string>
#include <vector>

#include "tools/scrivane-encode/commandline/TagOptions.h"

namespace scrivane_encode {

struct FileTags {
    std::vector<TagSetting> tags; // in the file's order
    std::string cover;            // the front cover's image bytes (or the first picture), or empty
};

// The tags of the regular file at `path`; a file that has none, or cannot be read, gives none.
FileTags ReadFileTags(const std::string& path);

} // namespace scrivane_encode
