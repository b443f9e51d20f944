// SPDX-License-Identifier: LGPL-2.1-or-later
// Vorbis comments, the tags of FLAC, Ogg Vorbis and Opus files, and the FLAC picture block they carry covers
// in.
#pragma once

#include <string>
#include <string_view>

#include "tools/scrivane-encode/input/FileTags.h"

namespace scrivane_encode {

// A comment block as xiph.org lays it out: a vendor string and a count of "NAME=value" comments, each with a
// 32-bit little-endian length. A METADATA_BLOCK_PICTURE comment is a picture block in base64. Comments past
// a fault are not read.
void ParseVorbisComment(std::string_view block, FileTags* tags);

// A FLAC PICTURE block's body: type, MIME type, description, four numbers of the image's geometry, and the
// image, each variable part after its 32-bit big-endian length.
void ParseFlacPicture(std::string_view block, FileTags* tags);

// Base64 (RFC 4648) with white space ignored; false when another character comes before the padding.
bool DecodeBase64(std::string_view text, std::string* bytes);

} // namespace scrivane_encode
