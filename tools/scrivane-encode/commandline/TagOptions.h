// SPDX-License-Identifier: LGPL-2.1-or-later
// The tag options of scrivane-encode: which header attribute each one sets, and the checks a value must pass
// before it is worth encoding a file for.
#pragma once

#include <string>
#include <vector>

#include "platform/wmsdk.h"

namespace scrivane_encode {

// One tag as the user or the WAV file gives it: a header attribute name and its text in UTF-8.
struct TagSetting {
    std::string attribute; // "Title", "WM/AlbumTitle", ...
    std::string text;      // empty removes the attribute (a tag copied from the WAV file, for one)
};

// The name of a standard attribute (a g_wszWM* constant, all ASCII) as a tag names it.
std::string AttributeName(const WCHAR* name);

// The attribute a tag option sets ("--title" sets "Title"), or empty when `option` is no tag option.
std::string TagOptionAttribute(const std::string& option);

// Checks a tag against its attribute's type and appends it. On failure returns false with one sentence.
// `text` comes from the command line, in the ANSI code page.
bool AddCommandLineTag(const std::string& attribute, const std::string& text, std::vector<TagSetting>* tags,
                       std::string* error);

// Splits --tag's NAME=VALUE and adds it as above.
bool AddNamedTag(const std::string& assignment, std::vector<TagSetting>* tags, std::string* error);

// The track number of a text such as "3" or "3/12"; false when it is none.
bool ParseTrackNumber(const std::string& text, unsigned long* number);

// The attribute names that hold a DWORD rather than a string.
bool IsNumberAttribute(const std::string& attribute);

} // namespace scrivane_encode
