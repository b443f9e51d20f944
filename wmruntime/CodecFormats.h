// SPDX-License-Identifier: LGPL-2.1-or-later
// The formats the runtime offers for its audio codec, Windows Media Audio (format tag 0x0161): constant bit
// rate formats and quality-based variable bit rate formats, 16-bit, mono and stereo, 8000 to 48000 Hz. Each
// is described by the encoder that writes it (wma/Codecs.h), so its block size and codec bytes are exactly
// what that encoder writes.
#pragma once

#include <vector>

#include "platform/WmContract.h"
#include "platform/audio.h"
#include "platform/wmsdk.h"

namespace wmruntime {

const WORD kWmaBitsPerSample = 16;

namespace wma {
struct CodecDescriptor;
}

struct CodecFormat {
    DWORD sampleRate; // Hz
    WORD channels;    // 1 or 2
    DWORD quality;    // 0 for a constant bit rate format, else the quality (1 to 100)
    DWORD byteRate;   // bytes per second the stream declares: the encoder's bit rate / 8 (for a quality,
                      // the rate its stream is laid out for and comes near; see DeclaredByteRate)
    WORD blockAlign;  // bytes of every encoded frame: the bit rate's share of a frame, rounded down, so the
                      // stream carries up to 0.25% less than it declares
    int frameSamples; // samples per channel in one frame (what the encoder takes at once; where packets
                      // vary, each carries its PacketSamples)
    std::vector<BYTE> codecData; // the codec's bytes behind the WAVEFORMATEX
    const wma::CodecDescriptor* codec = nullptr; // the encoder that writes it

    // How the encoder's frames line up with the input, in frames: silence before the input so that a
    // decoder's output starts with the first input sample; silence after the last (padded) input frame so
    // that a decoder reaches its end; the frames before and after a segment that the encoder of a segment
    // must see for the segment to come out as in a whole-stream encode.
    int leadingFrames = 0;
    int closingFrames = 1;
    int primingFrames = 1;
    int lookaheadFrames = 0;
    // Each container payload holds one frame (frames that decoders must not get two at a time).
    bool framePerPayload = false;
    // Milliseconds a frame may last at most, 0 for as long as the encoder likes: a stream's buffer window
    // must hold a whole payload.
    DWORD longestPacket = 0;

    // Set where packets carry different lengths of audio (a format of ours: with a quality every packet,
    // at a constant bit rate the stream's first ones): each then carries the frames its superframe header
    // counts, of this many samples per channel; else every packet carries frameSamples.
    int superframeFrameSamples = 0;

    // Samples per channel of the audio an encoded packet (blockAlign bytes) carries.
    int PacketSamples(const BYTE* packet) const;
    // Whether the stream's rate follows its audio: packets of one size carry what the quality asks for.
    bool VariableRate() const { return quality != 0 && superframeFrameSamples != 0; }
    // Where packets vary: the byte rate the file's format block declares for a stream whose packets came
    // to realByteRate, as close to it as the decoder, which sets itself up from it, allows.
    DWORD DeclaredByteRate(DWORD realByteRate) const;

    // The bit rate the encoder runs at, which the file's format block declares to its decoder: the
    // decoder sets itself up from it as the encoder did.
    DWORD EncoderBitrate() const { return byteRate * 8; }

    // The WAVEFORMATEX with the codec's bytes. As a codec format a quality-based format declares its
    // quality; in a file every format declares the rate it was encoded at.
    std::vector<BYTE> FormatBlock(bool inFile) const;
};

// In enumeration order: sample rate falling, stereo before mono, bit rate (or quality) falling. Without a
// codec: those of the encoder the settings select.
const std::vector<CodecFormat>& ConstantBitrateFormats(const wma::CodecDescriptor& codec);
const std::vector<CodecFormat>& QualityFormats(const wma::CodecDescriptor& codec);
const std::vector<CodecFormat>& ConstantBitrateFormats();
const std::vector<CodecFormat>& QualityFormats();

// The offered format whose format block this is, or null.
const CodecFormat* FindCodecFormat(const WAVEFORMATEX& wave);

// The format as a stream with a buffer window of `milliseconds` (0: no limit) writes it: an encoder whose
// frame is a payload of its own and lasts longer than the window writes shorter ones, where it can.
CodecFormat ForBufferWindow(const CodecFormat& format, DWORD milliseconds);

} // namespace wmruntime
