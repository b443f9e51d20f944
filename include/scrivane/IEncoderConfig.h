// SPDX-License-Identifier: LGPL-2.1-or-later
// IEncoderConfig: how an application configures the encoder of the "Orvell Scrivane" filter. Obtained from
// the filter by QueryInterface; the settings and the output format override take effect at the next run
// (when the graph next leaves the stopped state).
#pragma once

#include "scrivane/OutputFormatOverride.h"
#include "platform/com.h"

// {27FA3418-067B-496F-89B8-D11F4522346E}
#ifdef _WIN32
EXTERN_C const IID DECLSPEC_SELECTANY IID_IEncoderConfig = {
    0x27fa3418, 0x067b, 0x496f, {0x89, 0xb8, 0xd1, 0x1f, 0x45, 0x22, 0x34, 0x6e}};
#else
DEFINE_GUID(IID_IEncoderConfig, 0x27fa3418, 0x067b, 0x496f, 0x89, 0xb8, 0xd1, 0x1f, 0x45, 0x22, 0x34, 0x6e);
#endif

// The graph event the filter raises when the encoder refuses a buffer (EC_USER + 0x97); both parameters 0.
// The run is closed and the file finished with what was written before.
#define EC_WRITE_FAILED 0x8097

// Values of EncoderSettings::codec; any other value means ENCODER_CODEC_WMA.
#define ENCODER_CODEC_WMA 3          // Windows Media Audio, format tag 0x0161
#define ENCODER_CODEC_WMA_PRO 4      // Windows Media Audio Professional, 0x0162
#define ENCODER_CODEC_WMA_LOSSLESS 5 // Windows Media Audio Lossless, 0x0163

// The encoder settings, passed by pointer; every field is a 32-bit little-endian integer. Two forms: the
// whole 36-byte record, under which the Windows Media writer converts to the override's format; and the
// first 24 bytes alone, under which the filter converts itself (rate, width, stereo and mono, at most two
// channels) and codec and buffer window take their defaults.
struct EncoderSettings {
    DWORD cbSize;       // 36, or 24 for the short form
    DWORD vbrQuality;   // 0: constant bit rate at bitRate; else variable bit rate at quality (low 8 bits)
    DWORD bitRate;      // bits per second; default 128000
    DWORD passMode;     // 1: two encoding passes; anything else: one
    DWORD drmEnabled;   // not 0: the file is marked for DRM
    DWORD reserved1;    // kept, not used
    DWORD codec;        // ENCODER_CODEC_*; default ENCODER_CODEC_WMA
    DWORD reserved2;    // kept, not used
    DWORD bufferWindow; // milliseconds; 0 means 3000
};
static_assert(sizeof(EncoderSettings) == 36, "the record crosses the COM boundary as 36 bytes");

#define ENCODER_SETTINGS_SIZE 36
#define ENCODER_SETTINGS_SHORT_SIZE 24

struct IEncoderConfig : public IUnknown {
    // S_OK, or E_INVALIDARG for a null record or a cbSize other than 24 or 36 (the earlier settings stay).
    virtual HRESULT STDMETHODCALLTYPE SetEncoderSettings(EncoderSettings* settings) = 0;
    // S_OK (a record whose cbSize is not 20 is ignored), E_INVALIDARG for a null record, or E_FAIL for a
    // value beyond the limits, which also removes any override set before.
    virtual HRESULT STDMETHODCALLTYPE SetOutputFormatOverride(OutputFormatOverride* override) = 0;
    // Does nothing; E_NOTIMPL.
    virtual HRESULT STDMETHODCALLTYPE Reserved(void* unused) = 0;
};
