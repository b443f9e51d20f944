// SPDX-License-Identifier: LGPL-2.1-or-later
// Test access to the recording runtime: loads the double as "wmvcore.dll" (the module the encoding code then
// finds already loaded), resets it, and reads its call log.
#pragma once

#include <string>
#include <vector>

#include "tests/support/recording/RecordingControl.h"

class RecordingRuntime {
public:
    // Loads the double and resets it: empty log, no failures, the default codec table.
    RecordingRuntime();

    RecordingControl* operator->() const { return control; }

    // The log lines of one call, e.g. Calls("Writer.WriteSample").
    std::vector<std::string> Calls(const std::string& call) const;
    std::vector<std::string> Log() const;
    // The name of each call in the log, in order ("Writer.BeginWriting").
    std::vector<std::string> CallNames() const;

    // The value of key=value in a log line ("" when absent); a quoted value comes without its quotes.
    static std::string Field(const std::string& line, const std::string& key);
    static unsigned long long Number(const std::string& line, const std::string& key);
    static std::vector<BYTE> Bytes(const std::string& line, const std::string& key); // a hex field

    // Replaces the codec table by one codec that offers exactly these formats.
    void UseCodec(const std::vector<RecordingFormat>& constantFormats,
                  const std::vector<RecordingFormat>& qualityFormats = {}) const;

private:
    RecordingControl* control = nullptr;
};

// A WAVEFORMATEX codec format of tag 0x0161 with 10 codec bytes.
RecordingFormat AudioFormat(DWORD samplesPerSec, WORD channels, WORD bits, DWORD avgBytesPerSec,
                            DWORD bitRate, WORD formatTag = 0x0161);

// An ANSI file name in the current directory, unique to the running test, with nothing under it.
std::string TestFileName(const char* extension);

bool FileExists(const std::string& name);
