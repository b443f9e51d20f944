// SPDX-License-Identifier: LGPL-2.1-or-later
// The tags and the front cover an input file carries, as header attributes through the tool's one mapping.
// On Linux they are read with libavformat, which reads Vorbis comments (FLAC, Ogg), ID3v2 (MP3, and the
// "id3 " chunk of WAV and AIFF), MP4 atoms and WAV LIST/INFO; on Windows the tool reads a WAV file's
// LIST/INFO itself.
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
