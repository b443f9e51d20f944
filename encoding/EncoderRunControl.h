// SPDX-License-Identifier: LGPL-2.1-or-later
// The encoder settings and the control of one encoding run: the configuration behind IEncoderConfig and the
// StartEncoding / WriteAudio / StopEncoding operations of the filter object, which owns one of these.
//
// Every operation takes the encoding lock (re-entrant; the owner's, shared with the input pin's streaming
// calls). Callers that also hold the filter's state lock took it first; nothing here takes it.
#pragma once

#include <memory>
#include <string>

#include "platform/CritSec.h"
#include "conversion/FormatConverter.h"
#include "conversion/LfeInserter.h"
#include "conversion/ForcedFormat.h"
#include "encoding/EncoderOutput.h"
#include "encoding/EncodingEventSink.h"
#include "scrivane/IEncoderConfig.h"
#include "platform/audio.h"

class EncoderRunControl {
public:
    // Settings at their defaults (36-byte form), no override, no run. The lock and the sink belong to the
    // owner and outlive this object (no reference held).
    EncoderRunControl(CCritSec& encodingLock, EncodingEventSink& events);
    EncoderRunControl(const EncoderRunControl&) = delete;
    EncoderRunControl& operator=(const EncoderRunControl&) = delete;
    // The owner stops an open run before (StopEncoding), while its lock still exists.
    ~EncoderRunControl();

    // IEncoderConfig's two working methods.
    HRESULT SetEncoderSettings(const EncoderSettings* settings);
    HRESULT SetOutputFormatOverride(const OutputFormatOverride* requested);

    // Opens a run for PCM in `input` (its first 18 bytes are read) into the file `outputFileName` (UTF-16,
    // or null when none is set), with the descriptive `attributes` (or null); `place` (or null) is prepared
    // once the writer has accepted everything but the file. S_OK (also when a run is open already), E_FAIL,
    // or HRESULT_FROM_WIN32(ERROR_INVALID_NAME) when there is no usable file name; after a failure
    // FailureCause() says why in one sentence. The name and the attributes are read under the encoding lock;
    // the owner changes them under the same lock.
    HRESULT StartEncoding(const WAVEFORMATEX* input, LPCWSTR outputFileName,
                          const HeaderAttributes* attributes = nullptr, OutputPlace* place = nullptr);
    const std::string& FailureCause() const { return failureCause; }

    // Converts one buffer where the run needs it and hands it to the encoder output. S_OK (also when no run
    // is open: the buffer is dropped) or E_FAIL. A buffer the output refuses raises EC_WRITE_FAILED first.
    HRESULT WriteAudio(const BYTE* data, DWORD length);

    // Finishes the file of an open run. Always S_OK.
    HRESULT StopEncoding();

    // Why writing the last run's file failed, taken from the writer's answer at the failure; empty when
    // nothing failed. Kept until the next run opens.
    std::string WriteFailureCause();

    bool EncodingOpen() const { return encodingOpen; }

    // Tests replace the sleep between the output's retries of a sample.
    void SetRetryWait(EncoderOutput::RetryWait wait) { output.SetRetryWait(wait); }
    DWORD ConversionBufferSize() const { return conversionBufferSize; }

private:
    HRESULT ChooseOwnConversion(const WAVEFORMATEX& input, OpenParameters& params);
    HRESULT ChooseWriterConversion(const WAVEFORMATEX& input, OpenParameters& params);
    HRESULT FailStart(HRESULT result, std::string cause);
    bool GrowConversionBuffer(DWORD size);
    HRESULT HandOver(const BYTE* data, DWORD length);

    CCritSec& encodingLock;
    EncodingEventSink& events;
    EncoderSettings settings;
    std::unique_ptr<OutputFormatOverride> formatOverride; // merged and checked; none until one is accepted
    bool legacySettings = false; // the last accepted record was the 24-byte form: own-conversion mode
    bool encodingOpen = false;
    bool converterActive = false; // this run converts through `converter`
    std::unique_ptr<FormatConverter> converter;
    bool lfeActive = false; // this run inserts an LFE channel
    std::unique_ptr<LfeInserter> lfeInserter;
    WORD lfeInputChannels = 0;                // of the run that inserts
    std::unique_ptr<BYTE[]> conversionBuffer; // only grows; lives as long as this object
    DWORD conversionBufferSize = 0;
    std::string failureCause; // of the last failed start
    EncoderOutput output;
};
