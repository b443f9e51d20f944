// SPDX-License-Identifier: LGPL-2.1-or-later
// The bytes of a canonical PCM WAVE file (RIFF, a 16-byte fmt chunk, a data chunk), as the tests write
// the inputs that the platform's parser and scrivane-encode read.
#pragma once

#include <cstdint>
#include <string>

#include "platform/audio.h"

// Little-endian, as RIFF stores its fields and PCM its samples.
inline void PutLittleEndian(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<char>(value >> (8 * i)));
    }
}

// What a writer that cannot seek back leaves in both size fields.
constexpr uint32_t kUnknownWaveSize = 0xFFFFFFFF;

// The 44 bytes before the audio of a file of the format whose data chunk holds dataSize bytes.
inline std::string PcmWaveHeader(const WAVEFORMATEX& format, uint32_t dataSize) {
    std::string out = "RIFF";
    PutLittleEndian(out, dataSize == kUnknownWaveSize ? kUnknownWaveSize : 36 + dataSize, 4);
    out += "WAVEfmt ";
    PutLittleEndian(out, 16, 4);
    PutLittleEndian(out, format.wFormatTag, 2);
    PutLittleEndian(out, format.nChannels, 2);
    PutLittleEndian(out, format.nSamplesPerSec, 4);
    PutLittleEndian(out, format.nAvgBytesPerSec, 4);
    PutLittleEndian(out, format.nBlockAlign, 2);
    PutLittleEndian(out, format.wBitsPerSample, 2);
    out += "data";
    PutLittleEndian(out, dataSize, 4);
    return out;
}
