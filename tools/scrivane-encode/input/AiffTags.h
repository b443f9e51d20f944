// SPDX-License-Identifier: LGPL-2.1-or-later
// The tags of an AIFF or AIFF-C file: its text chunks (NAME, AUTH, "(c) ", ANNO) and an "ID3 " chunk.
#pragma once

#include "tools/scrivane-encode/input/FileTags.h"
#include "tools/scrivane-encode/input/TagSource.h"

namespace scrivane_encode {

// Walks the chunks of the FORM by their sizes, passing over the sound data unread, to the first chunk that
// runs past the file's end.
void ReadAiffTags(TagSource& source, FileTags* tags);

} // namespace scrivane_encode
