// SPDX-License-Identifier: LGPL-2.1-or-later
// The tags of a native FLAC file: its VORBIS_COMMENT and PICTURE metadata blocks.
#pragma once

#include <cstdint>

#include "tools/scrivane-encode/input/FileTags.h"
#include "tools/scrivane-encode/input/TagSource.h"

namespace scrivane_encode {

// Walks the metadata blocks after the "fLaC" marker at `start` to the last one, or to the first that runs
// past the file's end.
void ReadFlacTags(TagSource& source, uint64_t start, FileTags* tags);

} // namespace scrivane_encode
