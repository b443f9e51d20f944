// SPDX-License-Identifier: LGPL-2.1-or-later
// The tags of a WAV file: its LIST/INFO chunks, an "id3 " chunk (ID3v2) and the description of a broadcast
// extension ("bext") chunk, wherever they are among the chunks.
#pragma once

#include "tools/scrivane-encode/input/FileTags.h"
#include "tools/scrivane-encode/input/TagSource.h"

namespace scrivane_encode {

// Walks the chunks after the RIFF WAVE header by their sizes, passing over the audio unread, to the first
// chunk that runs past the file's end.
void ReadRiffTags(TagSource& source, FileTags* tags);

} // namespace scrivane_encode
