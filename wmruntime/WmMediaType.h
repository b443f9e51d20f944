// SPDX-License-Identifier: LGPL-2.1-or-later
// A media type held by value: the WM_MEDIA_TYPE fields and a private copy of its format block.
#pragma once

#include <vector>

#include "platform/audio.h"
#include "platform/wmsdk.h"

namespace wmruntime {

class MediaType {
public:
    // No type: GetMediaType on an object holding one answers NS_E_NOT_CONFIGURED.
    MediaType() = default;

    // An audio type whose format block is the given WAVEFORMATEX with its trailing bytes.
    static MediaType Audio(const GUID& subtype, ULONG sampleSize, std::vector<BYTE> waveFormat);

    // Copies a caller's type; a format block is taken as cbFormat bytes at pbFormat.
    static HRESULT FromCaller(const WM_MEDIA_TYPE* type, MediaType* result);

    // Reads the type of any IWMMediaProps: the size first, then the copy.
    static HRESULT FromProps(IWMMediaProps* props, MediaType* result);

    // The IWMMediaProps::GetMediaType contract: a null type stores the size needed in *size; otherwise the
    // type is written with its format block right behind it, pbFormat pointing there.
    HRESULT CopyOut(WM_MEDIA_TYPE* type, DWORD* size) const;

    bool IsSet() const { return set; }
    const GUID& MajorType() const { return header.majortype; }

    // The format block as a WAVEFORMATEX when the type says it is one and it holds the record and the cbSize
    // bytes that follow it; null otherwise.
    const WAVEFORMATEX* WaveFormat() const;

private:
    bool set = false;
    WM_MEDIA_TYPE header = {};
    std::vector<BYTE> format;
};

} // namespace wmruntime
