// SPDX-License-Identifier: LGPL-2.1-or-later
// The tags of an MP4 file (M4A, M4B, MP4): the iTunes-style item list, moov/udta/meta/ilst.
#pragma once

#include "tools/scrivane-encode/input/FileTags.h"
#include "tools/scrivane-encode/input/TagSource.h"

namespace scrivane_encode {

// Finds the movie box among the file's top-level boxes wherever it is (before or after the media data, which
// is passed over unread) and reads the items of its metadata.
void ReadMp4Tags(TagSource& source, FileTags* tags);

// The body of a meta box, its items read.
void ParseMp4Meta(std::string_view meta, FileTags* tags);

} // namespace scrivane_encode
