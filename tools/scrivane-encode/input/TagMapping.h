// SPDX-License-Identifier: LGPL-2.1-or-later
// The one mapping from the tags audio files carry to the header attributes the tool writes. Tag readers
// give each tag under the lower-case name FFmpeg uses for it ("title", "album_artist", "track"): Vorbis
// comments arrive under such names already, and each reader names the fields of its own format so (ID3v2
// frames, MP4 items, INFO fields, ASF attributes). This table says which attribute each becomes and how its
// text is taken.
#pragma once

#include <string>
#include <vector>

#include "tools/scrivane-encode/commandline/TagOptions.h"

namespace scrivane_encode {

// The tag as a header attribute: false for a tag the tool does not carry over (an encoder's name, say).
// "2019-05-01" gives the year, "3/12" the track and a total.
bool AttributesOfFileTag(const std::string& key, const std::string& text, std::vector<TagSetting>* tags);

} // namespace scrivane_encode
