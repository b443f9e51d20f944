// SPDX-License-Identifier: LGPL-2.1-or-later
// Linux-only: which source filter reads a file, and as what stream, chosen by the file's contents as
// Windows chooses it; the graph's AddSourceFilter and the File Source (Async) of quartz.dll ask it. A source type names a media type (major type and subtype), the source filter's class
// ID and its check bytes, in the registry's own form:
//
//   HKEY_CLASSES_ROOT\Media Type\{major}\{subtype}   "Source Filter" (REG_SZ, a class ID) and the check-byte
//                                                    strings "0", "1", ... (REG_SZ)
//   HKEY_CLASSES_ROOT\Media Type\Extensions\.ext     "Source Filter", "Media Type", "Subtype" (REG_SZ)
//
// A check-byte string is groups of four fields, "offset,count,mask,value" (offset in decimal, negative from
// the end of the file; mask and value in hexadecimal, an empty mask all ones): every group of a string must
// match, and any string of a type. The platform's own types (kSourceTypes in SourceTypes.cpp) come after
// the registry's; the extension list is the fallback when no check bytes match.
#pragma once

#include <string>

#include "platform/linux/sdk/dshow.h"

namespace platform {

struct SourceType {
    GUID majorType = GUID_NULL;
    GUID subtype = GUID_NULL;
    CLSID source = GUID_NULL;
};

// The source type of the file at the host path: by its check bytes, else by its extension. False when
// nothing matches or the file cannot be read.
bool FindSourceType(const std::string& hostPath, SourceType* found);

} // namespace platform
