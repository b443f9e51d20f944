// SPDX-License-Identifier: LGPL-2.1-or-later
// The header attributes of one encoding: gathered from the WAV file's INFO tags, the tag options and the
// picture, and set on the filter through IWMHeaderInfo3 (IWMHeaderInfo for a filter without it) while it is
// stopped, which keeps them for the run.
#pragma once

#include <string>
#include <vector>

#include "platform/dshow.h"
#include "platform/wmsdk.h"
#include "tools/scrivane-encode/commandline/ExitStatus.h"
#include "tools/scrivane-encode/commandline/Options.h"

namespace scrivane_encode {

// One attribute of stream 0, as IWMHeaderInfo3::AddAttribute takes it.
struct HeaderAttribute {
    std::basic_string<WCHAR> name;
    WMT_ATTR_DATATYPE type;
    std::vector<BYTE> value; // a string is UTF-16 with its terminator; a DWORD its four bytes
};

// The attributes from tags in order: a later tag of a name replaces an earlier one, an empty text removes
// it. Returns false with one sentence for a value too long for an attribute.
bool AttributesFromTags(const std::vector<TagSetting>& tags, std::vector<HeaderAttribute>* attributes,
                        std::string* error);

// Everything the choices ask for one input: the tags and cover the input file carries (unless
// --no-copy-tags, and only from a regular file, as a pipe is read once, by the audio reader), the tag options
// over them, then the picture given, which replaces the input's cover. What of the input's own cannot be
// carried over is left out with a note; on failure returns false with the exit status and one sentence.
bool CollectHeaderAttributes(const std::string& input, const EncodingChoices& encoding,
                             std::vector<HeaderAttribute>* attributes, std::vector<std::string>* notes,
                             ExitStatus* status, std::string* error);

// Sets the attributes on the filter; an empty list makes no call, so the filter sees what it always saw.
// A filter without IWMHeaderInfo fails the tags the user gave (false with one sentence); tags that were
// only copied from the WAV file are left out then, and `note` says so.
bool SetHeaderAttributes(IBaseFilter* filter, const std::vector<HeaderAttribute>& attributes,
                         bool userGaveTags, std::string* note, std::string* error);

} // namespace scrivane_encode
