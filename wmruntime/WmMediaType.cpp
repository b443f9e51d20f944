// SPDX-License-Identifier: LGPL-2.1-or-later
// A media type held by value, and the copy-out rule of IWMMediaProps::GetMediaType.
#include "wmruntime/WmMediaType.h"

#include <cstring>
#include <memory>
#include <new>

namespace wmruntime {

namespace {

// Larger format blocks than any audio format needs are refused rather than copied.
const ULONG kMaxFormatBytes = 64 * 1024;

} // namespace

// Holds a WM_MEDIA_TYPE and its format block as one value that owns its bytes. FromCaller and
// FromProps copy in from outside, Audio builds one directly, and CopyOut writes structure and
// format into one caller block. The stored header never points at the format: its pointers stay
// null, and CopyOut fills in an address inside the caller's block.
MediaType MediaType::Audio(const GUID& subtype, ULONG sampleSize, std::vector<BYTE> waveFormat) {
    MediaType type;
    type.set = true;
    type.header.majortype = WMMEDIATYPE_Audio;
    type.header.subtype = subtype;
    type.header.bFixedSizeSamples = TRUE;
    type.header.bTemporalCompression = FALSE;
    type.header.lSampleSize = sampleSize;
    type.header.formattype = WMFORMAT_WaveFormatEx;
    type.format = std::move(waveFormat);
    // Measured on type.format, because waveFormat has been moved from by now.
    type.header.cbFormat = static_cast<ULONG>(type.format.size());
    return type;
}

HRESULT MediaType::FromCaller(const WM_MEDIA_TYPE* type, MediaType* result) {
    if (!type || !result) {
        return E_POINTER;
    }
    // Exactly 65536 bytes still pass. The size is checked before any byte is read through the
    // caller's pointer.
    if (type->cbFormat > kMaxFormatBytes || (type->cbFormat != 0 && !type->pbFormat)) {
        return E_INVALIDARG;
    }
    MediaType copy;
    copy.set = true;
    copy.header = *type;
    // No reference is taken on the caller's object, so its pointer must not be kept; the format
    // pointer is dropped as the bytes are copied below.
    copy.header.pUnk = nullptr;
    copy.header.pbFormat = nullptr;
    copy.format.assign(type->pbFormat, type->pbFormat + type->cbFormat);
    *result = std::move(copy);
    return S_OK;
}

HRESULT MediaType::FromProps(IWMMediaProps* props, MediaType* result) {
    if (!props || !result) {
        return E_POINTER;
    }
    DWORD size = 0;
    // A null type asks only for the size, which the second call needs.
    HRESULT hr = props->GetMediaType(nullptr, &size);
    if (FAILED(hr)) {
        return hr;
    }
    if (size < sizeof(WM_MEDIA_TYPE)) {
        return E_INVALIDARG;
    }
    // Held as WM_MEDIA_TYPE units so the structure at its start is aligned.
    const size_t units = (size + sizeof(WM_MEDIA_TYPE) - 1) / sizeof(WM_MEDIA_TYPE);
    // Rounded up to whole structures: one byte more than a single structure takes two units.
    std::unique_ptr<WM_MEDIA_TYPE[]> buffer(new (std::nothrow) WM_MEDIA_TYPE[units]);
    if (!buffer) {
        return E_OUTOFMEMORY;
    }
    // Size still holds the byte count from the first call, which the rounded buffer covers.
    hr = props->GetMediaType(buffer.get(), &size);
    if (FAILED(hr)) {
        return hr;
    }
    // Copies the format out of the buffer, which is freed on return.
    return FromCaller(buffer.get(), result);
}

HRESULT MediaType::CopyOut(WM_MEDIA_TYPE* type, DWORD* size) const {
    if (!size) {
        return E_POINTER;
    }
    if (!set) {
        return NS_E_NOT_CONFIGURED;
    }
    const DWORD needed = static_cast<DWORD>(sizeof(WM_MEDIA_TYPE) + format.size());
    if (!type) {
        *size = needed;
        return S_OK;
    }
    // A short block gets the needed size and nothing else, so the caller can allocate and call
    // again.
    if (*size < needed) {
        *size = needed;
        return ASF_E_BUFFERTOOSMALL;
    }
    BYTE* block = reinterpret_cast<BYTE*>(type) + sizeof(WM_MEDIA_TYPE);
    *type = header;
    type->pUnk = nullptr;
    type->cbFormat = static_cast<ULONG>(format.size());
    // Points just past the structure in the same block, so the caller frees one allocation and
    // must not move it bytewise.
    type->pbFormat = format.empty() ? nullptr : block;
    if (!format.empty()) {
        std::memcpy(block, format.data(), format.size());
    }
    *size = needed;
    return S_OK;
}

const WAVEFORMATEX* MediaType::WaveFormat() const {
    // The fixed part must be present before cbSize can be read from it.
    if (!set || header.formattype != WMFORMAT_WaveFormatEx || format.size() < sizeof(WAVEFORMATEX)) {
        return nullptr;
    }
    const WAVEFORMATEX* wave = reinterpret_cast<const WAVEFORMATEX*>(format.data());
    // The extra bytes must be there too: with cbSize 10, the format needs sizeof(WAVEFORMATEX) +
    // 10 bytes. The result points into this object and lasts only while its format is unchanged.
    return format.size() < sizeof(WAVEFORMATEX) + wave->cbSize ? nullptr : wave;
}

} // namespace wmruntime
