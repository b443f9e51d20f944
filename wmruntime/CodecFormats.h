// SPDX-License-Identifier: LGPL-2.1-or-later
// The runtime's one audio codec, Windows Media Audio (format tag 0x0161) as FFmpeg's wmav2 encoder writes
// it, and the formats it offers: constant bit rate formats and quality-based variable bit rate formats,
// 16-bit, mono and stereo, 8000 to 48000 Hz. Every format is probed from the encoder itself, so its block
// size and codec bytes are exactly what the encoder writes.
#pragma once

#include <vector>

#include "platform/WmContract.h"
#include "platform/audio.h"
#include "platform/wmsdk.h"

namespace wmruntime {

const WORD kWmaFormatTag = 0x0161;
const WORD kWmaBitsPerSample = 16;

struct CodecFormat {
    DWORD sampleRate; // Hz
    WORD channels;    // 1 or 2
    DWORD quality;    // 0 for a constant bit rate format, else the quality (1 to 100)
    DWORD byteRate;   // bytes per second the stream declares: the encoder's bit rate / 8
    WORD blockAlign;  // bytes of every encoded frame: the bit rate's share of a frame, rounded down, so the
                      // stream carries up to 0.25% less than it declares
    int frameSamples; // samples per channel in one frame
    std::vector<BYTE> codecData; // the codec's bytes behind the WAVEFORMATEX

    // The bit rate the encoder runs at, which the file's format block declares to its decoder: the
    // decoder sets itself up from it as the encoder did.
    DWORD EncoderBitrate() const { return byteRate * 8; }

    // The WAVEFORMATEX with the codec's bytes. As a codec format a quality-based format declares its
    // quality; in a file every format declares the rate it was encoded at.
    std::vector<BYTE> FormatBlock(bool inFile) const;
};

// In enumeration order: sample rate falling, stereo before mono, bit rate (or quality) falling.
const std::vector<CodecFormat>& ConstantBitrateFormats();
const std::vector<CodecFormat>& QualityFormats();

// The offered format whose format block this is, or null.
const CodecFormat* FindCodecFormat(const WAVEFORMATEX& wave);

} // namespace wmruntime
