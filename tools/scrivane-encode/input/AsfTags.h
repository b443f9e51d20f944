// SPDX-License-Identifier: LGPL-2.1-or-later
// The tags of an ASF file (WMA, WMV): the content description, the extended content description and, in
// the header extension, the metadata and metadata library objects, which hold values beyond 64 KB.
#pragma once

#include <string_view>

#include "tools/scrivane-encode/input/FileTags.h"
#include "tools/scrivane-encode/input/TagSource.h"

namespace scrivane_encode {

// Reads the header object at the file's start.
void ReadAsfTags(TagSource& source, FileTags* tags);

// The header object, whole.
void ParseAsfHeader(std::string_view header, FileTags* tags);

} // namespace scrivane_encode
