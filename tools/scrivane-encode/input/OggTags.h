// SPDX-License-Identifier: LGPL-2.1-or-later
// The tags of an Ogg file: the comment header of its first logical stream, Vorbis, Opus or FLAC.
#pragma once

#include "tools/scrivane-encode/input/FileTags.h"
#include "tools/scrivane-encode/input/TagSource.h"

namespace scrivane_encode {

// Reads the first stream's header packets from the pages at the file's start. Pages of other streams are
// passed over; a page that is not one ends the reading.
void ReadOggTags(TagSource& source, FileTags* tags);

} // namespace scrivane_encode
