// SPDX-License-Identifier: LGPL-2.1-or-later
// Everything a stream configuration holds, as a value: what IWMStreamConfig and its companions set, what a
// profile keeps of each stream and what the writer reads back.
#pragma once

#include <string>

#include "platform/WmContract.h"
#include "wmruntime/WmMediaType.h"
#include "wmruntime/TypedValues.h"

namespace wmruntime {

struct StreamSettings {
    GUID streamType = WMMEDIATYPE_Audio;
    WORD streamNumber = 0; // 0 until set; a profile takes 1 to 63
    WideString streamName;
    WideString connectionName;
    WideString language;                   // RFC 1766 tag, empty for none
    DWORD bitrate = 0;                         // bits per second
    DWORD bufferWindow = kDefaultBufferWindow; // milliseconds
    WMT_TRANSPORT_TYPE transport = WMT_Transport_Type_Unreliable;
    MediaType mediaType;
    TypedValues properties; // IWMPropertyVault
};

} // namespace wmruntime
