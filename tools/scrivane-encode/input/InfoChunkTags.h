// SPDX-License-Identifier: LGPL-2.1-or-later
// The tags of a WAV file's LIST/INFO chunk, as header attributes: read from the file itself, apart from the
// audio reader, since many writers put the chunk after the audio.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "tools/scrivane-encode/commandline/TagOptions.h"

namespace scrivane_encode {

// Walks the RIFF chunks of a seekable file from its start and returns the tags of every LIST/INFO chunk
// that names one of the attributes the tool sets, in file order. A file that is no RIFF file, or whose
// chunks run past its end, gives the tags found before the fault; the audio reader reports the fault.
std::vector<TagSetting> ReadInfoTags(std::FILE* file);

// The tags of one LIST chunk's body (its form type "INFO" first); other forms give none.
std::vector<TagSetting> ParseInfoList(const std::string& body);

// INFO text as UTF-8: the bytes up to the first NUL, trailing blanks dropped; bytes that are not UTF-8 are
// read as Latin-1, the common code page of older writers.
std::string InfoTextAsUtf8(const std::string& bytes);

} // namespace scrivane_encode
