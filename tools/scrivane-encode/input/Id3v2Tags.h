// SPDX-License-Identifier: LGPL-2.1-or-later
// ID3v2 tags (versions 2.2, 2.3 and 2.4): at the start of an MP3 file, and in the "id3 " chunk of WAV and
// AIFF files. Text frames, user text (TXXX), comments, unsynchronised lyrics and attached pictures.
#pragma once

#include <cstdint>
#include <string_view>

#include "tools/scrivane-encode/input/FileTags.h"
#include "tools/scrivane-encode/input/TagSource.h"

namespace scrivane_encode {

// The bytes of the tag whose header is at `offset` (footer included), or 0 where no tag begins there.
uint64_t Id3v2TagBytes(TagSource& source, uint64_t offset);

// Reads the tag at `offset`, when one is there.
void ReadId3v2Tags(TagSource& source, uint64_t offset, FileTags* tags);

// One whole tag, its header first. Frames past a fault, and compressed or encrypted frames, are not read.
void ParseId3v2(std::string_view tag, FileTags* tags);

} // namespace scrivane_encode
