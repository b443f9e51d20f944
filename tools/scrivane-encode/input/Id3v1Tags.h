// SPDX-License-Identifier: LGPL-2.1-or-later
// ID3v1 (and 1.1) tags, the 128 bytes at the end of older MP3 files, and the genre numbers of ID3v1 that
// ID3v2 and MP4 files refer to.
#pragma once

#include <string>

#include "tools/scrivane-encode/input/FileTags.h"
#include "tools/scrivane-encode/input/TagSource.h"

namespace scrivane_encode {

// Reads the tag at the end of the file, when one is there.
void ReadId3v1Tags(TagSource& source, FileTags* tags);

// The genre ID3v1 numbers `number`, or empty for a number it does not define.
std::string Id3v1GenreName(unsigned number);

// A genre as ID3v2 writes it: a number of ID3v1's, in parentheses ("(8)") or not, becomes its name; a
// name after the parentheses ("(8)Jazz") is taken as it is; other text is kept.
std::string Id3GenreText(const std::string& text);

} // namespace scrivane_encode
