// SPDX-License-Identifier: LGPL-2.1-or-later
// The codec formats through IWMCodecInfo3.
#include "tests/wmruntime/CodecListing.h"

#include <cstring>

#include <gtest/gtest.h>

// Lists the runtime's audio formats by asking the profile manager for its codec info interface and
// reading each format's wave header, codec bytes and bitrate. ListFormats must choose constant or
// variable rate through SetVariable before it asks for the count, because count and indices follow
// that setting.
ComPtr<IWMCodecInfo3> CodecInfo(IWMProfileManager* manager) {
    ComPtr<IWMCodecInfo3> info;
    manager->QueryInterface(IID_IWMCodecInfo3, reinterpret_cast<void**>(info.Receive()));
    return info;
}

HRESULT SetVariable(IWMCodecInfo3* info, BOOL variable) {
    return info->SetCodecEnumerationSetting(WMMEDIATYPE_Audio, 0, g_wszVBREnabled, WMT_TYPE_BOOL,
                                            reinterpret_cast<const BYTE*>(&variable), sizeof(variable));
}

std::vector<ListedFormat> ListFormats(BOOL variable) {
    ComPtr<IWMProfileManager> manager = NewProfileManager();
    ComPtr<IWMCodecInfo3> info = CodecInfo(manager.Get());
    EXPECT_EQ(SetVariable(info.Get(), variable), S_OK);
    DWORD count = 0;
    EXPECT_EQ(info->GetCodecFormatCount(WMMEDIATYPE_Audio, 0, &count), S_OK);
    std::vector<ListedFormat> formats;
    for (DWORD index = 0; index < count; ++index) {
        ComPtr<IWMStreamConfig> config;
        // Failures are recorded without stopping, so the calling test also fails.
        EXPECT_EQ(info->GetCodecFormat(WMMEDIATYPE_Audio, 0, index, config.Receive()), S_OK);
        const std::vector<BYTE> block = FormatBlockOf(config.Get());
        ListedFormat listed = {};
        // Copied because a byte block need not be aligned for a WAVEFORMATEX. What follows the
        // structure is the codec's own data.
        std::memcpy(&listed.wave, block.data(), sizeof(WAVEFORMATEX));
        listed.codecData.assign(block.begin() + sizeof(WAVEFORMATEX), block.end());
        config->GetBitrate(&listed.bitrate);
        formats.push_back(listed);
    }
    return formats;
}

