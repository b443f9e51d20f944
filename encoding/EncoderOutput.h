// SPDX-License-Identifier: LGPL-2.1-or-later
// The encoder output: one encoding run into one Windows Media file through the runtime's writer. Every call
// comes from the run control with the encoding lock held; the object has no lock of its own.
#pragma once

#include <string>

#include "encoding/HeaderAttributes.h"
#include "platform/ComPtr.h"
#include "platform/wmsdk.h"

// Where the file goes, made ready on disk by its owner once everything else of the open has been accepted, so
// that a run refused for its format or settings touches nothing.
class OutputPlace {
public:
    // S_OK when the runtime may open the file now; a failure with one sentence in `cause` otherwise.
    virtual HRESULT Prepare(std::string* cause) = 0;
    // The writer could not open the file after all: what Prepare made for it goes again.
    virtual void Abandon() = 0;

protected:
    ~OutputPlace() = default;
};

// What a run opens the output with, in the order the run control fills it.
struct OpenParameters {
    LPCSTR fileName;        // ANSI, at most kLongestPathName bytes (platform/PathLimits.h)
    DWORD formatTag;        // codec format tag: 0x0161, 0x0162 or 0x0163
    DWORD bitRate;          // constant bit rate target, bits per second
    DWORD inputSampleRate;  // of the PCM handed to WriteBuffer, Hz
    DWORD inputBits;        // bits per sample
    DWORD inputChannels;    // more than 2 makes the input a WAVEFORMATEXTENSIBLE
    DWORD outputSampleRate; // encoded format, Hz
    DWORD outputBits;
    DWORD outputChannels;
    DWORD vbrQuality;   // 0: constant bit rate; else variable at this quality (low 8 bits)
    DWORD passes;       // 1 or 2
    DWORD bufferWindow; // milliseconds; 0 means 3000
    DWORD drmEnabled;   // not 0: the file is marked for DRM
    DWORD validBits;    // of a multichannel input; 0: the input bits
    DWORD channelMask;  // of a multichannel input
    // Set on the writer before it begins writing; null or none asks nothing of the writer's header.
    const HeaderAttributes* attributes;
    // Prepared just before the writer opens the file; null: the place is taken as it is.
    OutputPlace* place;
};

class EncoderOutput {
public:
    // Why the last open or write failed.
    enum : DWORD {
        kNoError = 0,
        kOpenFailed = 1,   // profile, a writer call of the open sequence, the media-type area, the file name
        kWriterFailed = 2, // no writer, or the writer had no memory for the input format
        kWriteFailed = 64, // a sample could not be allocated, filled or written
    };

    // How the wait between two tries of a sample the writer is not ready for is spent (milliseconds).
    typedef void (*RetryWait)(DWORD milliseconds);

    EncoderOutput();
    ~EncoderOutput();
    EncoderOutput(const EncoderOutput&) = delete;
    EncoderOutput& operator=(const EncoderOutput&) = delete;

    // Forgets the last failure and its cause; returns 1.
    int ClearError();

    // Creates the writer, gives it the profile, the input format, the DRM attributes, the descriptive
    // attributes and the file name, prepares the place and begins writing. 1 when the file is open for
    // writing, else 0 with ErrorState() telling why and FailureCause() saying it in one sentence.
    int OpenOutput(const OpenParameters& params);

    // Appends one sample of PCM, stamped with the time at which its audio ends. 1 when the writer took it.
    // After a failure every later call returns 0 until the next open.
    int WriteBuffer(const BYTE* data, DWORD length);

    // Flushes and ends writing, which finishes the file, and lets the writer go. A writer that encodes
    // ahead of what it has been handed (the runtime stand-in's threads) reports its last failures only
    // here, so a failed Flush or EndWriting sets errorState to kWriteFailed like a refused buffer.
    void CloseOutput();

    DWORD ErrorState() const { return errorState; }
    // The last failed open's cause, naming the file or the format concerned; empty after a good open.
    const std::string& FailureCause() const { return failureCause; }
    // Why writing the run's file failed, said as the writer's answer at the failure ("there is no space
    // left on the disk"); empty until a write of the run fails.
    const std::string& WriteFailureCause() const { return writeFailureCause; }

    // Tests replace the 100 ms sleep of the retry loop.
    void SetRetryWait(RetryWait wait) { retryWait = wait; }

private:
    int FailOpen(DWORD error, std::string cause);
    // Sets kWriteFailed, keeping the cause of the run's first failure; returns 0.
    int FailWrite(HRESULT result);

    ComPtr<IWMWriter> writer;
    std::string fileName; // of the open run
    DWORD bytesPerSecond = 0; // of the PCM handed to WriteBuffer
    DWORD errorState = kNoError;
    std::string failureCause;
    std::string writeFailureCause;
    // Bytes handed to WriteBuffer in this run, the buffer being written included. 64 bits, so runs of more
    // than 2^31 bytes keep exact sample times.
    ULONGLONG totalBytes = 0;
    RetryWait retryWait;
};
