// SPDX-License-Identifier: LGPL-2.1-or-later
// The tags of a Core Audio Format file: its information chunk.
#pragma once

#include <string_view>

#include "tools/scrivane-encode/input/FileTags.h"
#include "tools/scrivane-encode/input/TagSource.h"

namespace scrivane_encode {

// Walks the chunks after the file header by their sizes to the "info" chunk.
void ReadCafTags(TagSource& source, FileTags* tags);

// An information chunk's body: a 32-bit big-endian count of entries, each a key and a value of UTF-8 ended
// by NUL.
void ParseCafInformation(std::string_view body, FileTags* tags);

} // namespace scrivane_encode
