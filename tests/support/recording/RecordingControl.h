// SPDX-License-Identifier: LGPL-2.1-or-later
// The control surface of the recording runtime, a test double of "wmvcore.dll": the tests script its codec
// table and its failures and read the log of every call it received. Reached through the module's export
// "RecordingRuntimeControl"; only plain types cross the module boundary.
#pragma once

#include "platform/wmsdk.h"

// One codec format as the double enumerates it.
struct RecordingFormat {
    GUID formatType;      // WMFORMAT_WaveFormatEx, or another type to script a format that is not audio
    WORD formatTag;       // wFormatTag of the format block
    WORD channels;        // nChannels
    DWORD samplesPerSec;  // nSamplesPerSec
    DWORD avgBytesPerSec; // nAvgBytesPerSec; 0x7FFFFF00 | quality for a quality-based format
    WORD blockAlign;      // nBlockAlign
    WORD bitsPerSample;   // wBitsPerSample
    WORD extraSize;       // cbSize: codec bytes behind the WAVEFORMATEX, filled with 0xC0, 0xC1, ...
    DWORD bitRate;        // what the format's stream configuration reports from GetBitrate
};

class RecordingControl {
public:
    // Empties the log, drops every scripted failure, stops recording sample data and restores the default
    // codec table (see Recorder.cpp).
    virtual void Reset() = 0;

    // Codec table: an empty table, then codecs in enumeration order, each with its constant (vbr 0) and
    // quality-based (vbr 1) formats in enumeration order.
    virtual void ClearCodecs() = 0;
    virtual DWORD AddCodec() = 0;
    virtual void AddFormat(DWORD codec, BOOL vbr, const RecordingFormat* format) = 0;

    // The calls named `call` ("Writer.BeginWriting") whose log line contains `match` ("" for any) return
    // `result`: after `skip` matching calls have passed, for the next `times` calls, or for all when `times`
    // is negative. A failed call does what it would do on success only where the double says so (a writer
    // that fails BeginWriting has created the file).
    virtual void FailCall(const char* call, const char* match, HRESULT result, LONG skip, LONG times) = 0;

    // Whether WriteSample logs the sample's bytes as hex ("data=").
    virtual void RecordSampleData(BOOL record) = 0;

    // The log, one line per call, into buffer; returns the size it needs, terminator included.
    virtual DWORD CopyLog(char* buffer, DWORD size) = 0;

    // Objects of the double still alive: 0 once every reference handed out has been released.
    virtual LONG LiveObjects() = 0;

protected:
    ~RecordingControl() = default;
};

typedef RecordingControl*(WINAPI* RecordingControlFunction)();
