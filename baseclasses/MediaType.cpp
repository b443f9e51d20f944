// SPDX-License-Identifier: LGPL-2.1-or-later
// The media-type helpers and CMediaType.
#include "baseclasses/MediaType.h"

#include <cstring>

AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* source) {
    auto* type = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    if (!type) {
        return nullptr;
    }
    if (FAILED(CopyMediaType(type, source))) {
        CoTaskMemFree(type);
        return nullptr;
    }
    return type;
}

HRESULT CopyMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source) {
    *target = *source;
    if (source->cbFormat != 0 && source->pbFormat) {
        target->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(source->cbFormat));
        if (!target->pbFormat) {
            target->cbFormat = 0;
            target->pUnk = nullptr;
            return E_OUTOFMEMORY;
        }
        std::memcpy(target->pbFormat, source->pbFormat, source->cbFormat);
    } else {
        target->pbFormat = nullptr;
        target->cbFormat = 0;
    }
    if (target->pUnk) {
        target->pUnk->AddRef();
    }
    return S_OK;
}

void FreeMediaType(AM_MEDIA_TYPE& type) {
    if (type.pbFormat) {
        CoTaskMemFree(type.pbFormat);
    }
    type.pbFormat = nullptr;
    type.cbFormat = 0;
    if (type.pUnk) {
        type.pUnk->Release();
        type.pUnk = nullptr;
    }
}

void DeleteMediaType(AM_MEDIA_TYPE* type) {
    if (!type) {
        return;
    }
    FreeMediaType(*type);
    CoTaskMemFree(type);
}

CMediaType::CMediaType() : AM_MEDIA_TYPE() {
    Reset();
}

CMediaType::CMediaType(const GUID* majorType) : CMediaType() {
    majortype = *majorType;
}

CMediaType::CMediaType(const AM_MEDIA_TYPE& type) : CMediaType() {
    Set(type);
}

CMediaType::CMediaType(const CMediaType& type) : CMediaType() {
    Set(type);
}

CMediaType::~CMediaType() {
    FreeMediaType(*this);
}

CMediaType& CMediaType::operator=(const AM_MEDIA_TYPE& type) {
    Set(type);
    return *this;
}

CMediaType& CMediaType::operator=(const CMediaType& type) {
    Set(type);
    return *this;
}

bool CMediaType::operator==(const CMediaType& other) const {
    return IsEqualGUID(majortype, other.majortype) && IsEqualGUID(subtype, other.subtype) &&
           IsEqualGUID(formattype, other.formattype) && cbFormat == other.cbFormat &&
           (cbFormat == 0 || std::memcmp(pbFormat, other.pbFormat, cbFormat) == 0);
}

HRESULT CMediaType::Set(const AM_MEDIA_TYPE& type) {
    if (&type == this) {
        return S_OK;
    }
    FreeMediaType(*this);
    HRESULT hr = CopyMediaType(this, &type);
    if (FAILED(hr)) {
        Reset();
    }
    return hr;
}

void CMediaType::Reset() {
    FreeMediaType(*this);
    majortype = GUID_NULL;
    subtype = GUID_NULL;
    formattype = GUID_NULL;
    bFixedSizeSamples = TRUE;
    bTemporalCompression = FALSE;
    lSampleSize = 1;
}

HRESULT SetWaveAudioType(CMediaType* type, const GUID& subtype, const WAVEFORMATEX* format, ULONG formatLength) {
    type->SetType(&MEDIATYPE_Audio);
    type->SetSubtype(&subtype);
    type->SetFormatType(&FORMAT_WaveFormatEx);
    type->SetTemporalCompression(FALSE);
    type->SetSampleSize(format->nBlockAlign);
    return type->SetFormat(reinterpret_cast<const BYTE*>(format), formatLength) ? S_OK : E_OUTOFMEMORY;
}

void CMediaType::SetSampleSize(ULONG size) {
    lSampleSize = size;
    bFixedSizeSamples = size != 0;
}

bool CMediaType::SetFormat(const BYTE* format, ULONG length) {
    BYTE* block = AllocFormatBuffer(length);
    if (!block && length != 0) {
        return false;
    }
    if (length != 0) {
        std::memcpy(block, format, length);
    }
    return true;
}

BYTE* CMediaType::AllocFormatBuffer(ULONG length) {
    ResetFormatBuffer();
    if (length == 0) {
        return nullptr;
    }
    pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(length));
    if (pbFormat) {
        cbFormat = length;
    }
    return pbFormat;
}

void CMediaType::ResetFormatBuffer() {
    if (pbFormat) {
        CoTaskMemFree(pbFormat);
    }
    pbFormat = nullptr;
    cbFormat = 0;
}

bool CMediaType::IsPartiallySpecified() const {
    return IsEqualGUID(majortype, GUID_NULL) || IsEqualGUID(subtype, GUID_NULL) ||
           IsEqualGUID(formattype, GUID_NULL);
}

bool CMediaType::MatchesPartial(const CMediaType* partial) const {
    auto matches = [](REFGUID wanted, REFGUID ours) {
        return IsEqualGUID(wanted, GUID_NULL) || IsEqualGUID(wanted, ours);
    };
    if (!matches(partial->majortype, majortype) || !matches(partial->subtype, subtype) ||
        !matches(partial->formattype, formattype)) {
        return false;
    }
    if (IsEqualGUID(partial->formattype, GUID_NULL) || partial->cbFormat == 0) {
        return true;
    }
    return cbFormat == partial->cbFormat && std::memcmp(pbFormat, partial->pbFormat, cbFormat) == 0;
}
