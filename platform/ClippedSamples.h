// SPDX-License-Identifier: LGPL-2.1-or-later
// IClippedSamples: what a source filter that turns float samples into integer PCM tells of those it clipped
// on the way: beyond full scale, or not a number (those become silence). The platform's audio file source on
// Linux answers it (MP3, AAC, Vorbis, Opus and float PCM decode to float there); a source without it clips
// nothing it tells of.
#pragma once

#include "platform/com.h"

// {59F8C6B5-0C8D-44BE-AA71-A26C0A92520D}
DEFINE_GUID(IID_IClippedSamples, 0x59F8C6B5, 0x0C8D, 0x44BE, 0xAA, 0x71, 0xA2, 0x6C, 0x0A, 0x92, 0x52, 0x0D);

struct IClippedSamples : public IUnknown {
    // The samples clipped since the file was loaded, counted as the stream goes; any thread may ask.
    virtual HRESULT STDMETHODCALLTYPE GetClippedSamples(ULONGLONG* count) = 0;
};
