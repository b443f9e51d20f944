// SPDX-License-Identifier: LGPL-2.1-or-later
// Builds the one-stream audio profile the writer encodes to: an empty version 9 profile named "Custom
// Profile" with one audio stream whose codec format is the first one the runtime enumerates that matches the
// request. Called under the encoding lock; keeps no state between calls.
#pragma once

#include "platform/wmsdk.h"

// The request for the audio stream (MakeStreamRequest in encoding/StreamRequest.h derives it).
struct StreamRequest {
    DWORD rateSelector;  // bits per second, or kQualityRateMarker | quality for variable bit rate
    DWORD formatTag;     // 0x0161, 0x0162 or 0x0163
    DWORD sampleRate;    // encoded sample rate, Hz
    DWORD channels;      // encoded channel count
    DWORD bitsPerSample; // encoded sample width
    DWORD bufferWindow;  // milliseconds
    DWORD vbr;           // 1: quality-based variable bit rate; 0: constant bit rate
    DWORD passes;        // 1 or 2
};

class ProfileBuilder {
public:
    ProfileBuilder() = delete;

    // The new profile, one reference for the caller, or a failure and no profile. language is the LCID
    // whose language tag the stream carries.
    static HRESULT BuildProfile(IWMProfile** profile, const StreamRequest* request, LCID language);

    // Searches the codecs of the manager for the requested format and adds the stream to the profile;
    // NS_E_AUDIO_CODEC_NOT_INSTALLED (0xC00D0BC2) when no codec offers the format.
    static HRESULT AddAudioStream(const StreamRequest& request, LCID language, IWMProfile* profile,
                                  IWMProfileManager* manager);

    // Switches codec codecIndex's enumeration to variable (vbr 1) or constant bit rate formats, and with
    // variable bit rate sets its number of passes. Best effort: the caller goes on whatever it returns.
    static HRESULT SetCodecVbrSettings(IWMCodecInfo* codecInfo, REFGUID mediaType, DWORD codecIndex,
                                       DWORD vbr, DWORD passes);

    // Gives the stream its number, names, bit rate, media type and VBR property.
    static HRESULT ConfigureStream(IWMStreamConfig* config, WORD streamNumber, LPCWSTR streamName,
                                   LPCWSTR connectionName, DWORD bitRate, DWORD vbr,
                                   WM_MEDIA_TYPE* mediaType);

    // Tags the stream with the RFC 1766 language of the identifier, through the multi-language object.
    static HRESULT SetStreamLanguage(IWMStreamConfig* config, LCID language);
};
