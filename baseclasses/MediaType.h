// SPDX-License-Identifier: LGPL-2.1-or-later
// Media types: the helpers that allocate, copy, free and delete AM_MEDIA_TYPE records (format blocks and
// records come from the COM task allocator, as callers across the COM boundary expect), and CMediaType, an
// AM_MEDIA_TYPE that owns its format block.
#pragma once

#include "platform/dshow.h"

// A new record from CoTaskMemAlloc holding a copy of the source; null when memory runs out.
AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* source);
// Copies the source into a target that holds nothing yet (its old contents are not freed). On
// E_OUTOFMEMORY the target is left empty.
HRESULT CopyMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source);
// Frees the format block and the pUnk reference; the record stays, emptied.
void FreeMediaType(AM_MEDIA_TYPE& type);
// Frees a record that CreateMediaType (or an enumerator or a sample) handed out, with its contents.
void DeleteMediaType(AM_MEDIA_TYPE* type);

class CMediaType : public AM_MEDIA_TYPE {
public:
    CMediaType();
    explicit CMediaType(const GUID* majorType);
    // Copies; when memory runs out the copy has no format block (check with IsValidFormat).
    CMediaType(const AM_MEDIA_TYPE& type);
    CMediaType(const CMediaType& type);
    ~CMediaType();

    CMediaType& operator=(const AM_MEDIA_TYPE& type);
    CMediaType& operator=(const CMediaType& type);
    // Equal when major type, subtype, format type and the format block's bytes are equal.
    bool operator==(const CMediaType& other) const;
    bool operator!=(const CMediaType& other) const { return !(*this == other); }

    // Copies the type; S_OK or E_OUTOFMEMORY (then this type is empty).
    HRESULT Set(const AM_MEDIA_TYPE& type);
    // Empties the type: GUID_NULL everywhere, no format block.
    void Reset();

    bool IsValid() const { return !IsEqualGUID(majortype, GUID_NULL); }
    const GUID* Type() const { return &majortype; }
    const GUID* Subtype() const { return &subtype; }
    const GUID* FormatType() const { return &formattype; }
    BYTE* Format() const { return pbFormat; }
    ULONG FormatLength() const { return cbFormat; }

    void SetType(const GUID* type) { majortype = *type; }
    void SetSubtype(const GUID* type) { subtype = *type; }
    void SetFormatType(const GUID* type) { formattype = *type; }
    void SetTemporalCompression(BOOL compressed) { bTemporalCompression = compressed; }
    // Fixed-size samples of this many bytes; 0 makes the samples variable-sized.
    void SetSampleSize(ULONG size);

    // Replaces the format block with a copy of the bytes; false when memory runs out.
    bool SetFormat(const BYTE* format, ULONG length);
    // A format block of this many bytes (the old one is freed), or null when memory runs out.
    BYTE* AllocFormatBuffer(ULONG length);
    void ResetFormatBuffer();

    // A type that leaves the major type, subtype or format type open (GUID_NULL).
    bool IsPartiallySpecified() const;
    // True when every GUID that the partial type gives equals ours, and its format block, if it has one,
    // equals ours.
    bool MatchesPartial(const CMediaType* partial) const;
};

// Sets the type of uncompressed audio that a source's pin offers: major type audio, the subtype,
// FORMAT_WaveFormatEx with a copy of the format block (a WAVEFORMATEX, or a WAVEFORMATEXTENSIBLE of
// formatLength bytes), no temporal compression and fixed samples of one block. S_OK or E_OUTOFMEMORY.
HRESULT SetWaveAudioType(CMediaType* type, const GUID& subtype, const WAVEFORMATEX* format, ULONG formatLength);
