// SPDX-License-Identifier: LGPL-2.1-or-later
// The runtime's audio codec formats as the profile manager lists them.
#pragma once

#include <vector>

#include "tests/wmruntime/RuntimeClient.h"

struct ListedFormat {
    WAVEFORMATEX wave;
    std::vector<BYTE> codecData;
    DWORD bitrate;
};

ComPtr<IWMCodecInfo3> CodecInfo(IWMProfileManager* manager);
HRESULT SetVariable(IWMCodecInfo3* info, BOOL variable);
// The constant bit rate formats, or the quality-based ones, in enumeration order.
std::vector<ListedFormat> ListFormats(BOOL variable);
