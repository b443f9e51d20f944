// SPDX-License-Identifier: LGPL-2.1-or-later
// The tags of a LIST/INFO chunk, the tags of WAV files.
#pragma once

#include <string>
#include <string_view>

#include "tools/scrivane-encode/input/FileTags.h"

namespace scrivane_encode {

// The tags of one LIST chunk's body (its form type "INFO" first); other forms give none. Fields past one
// that runs past the list's end are not read.
void ParseInfoList(std::string_view body, FileTags* tags);

// INFO text as UTF-8: the bytes up to the first NUL, trailing blanks dropped; bytes that are not UTF-8 are
// read as Latin-1, the common code page of older writers.
std::string InfoTextAsUtf8(std::string_view bytes);

} // namespace scrivane_encode
