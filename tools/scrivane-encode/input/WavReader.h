// SPDX-License-Identifier: LGPL-2.1-or-later
// Reads PCM audio from a RIFF/WAVE stream (or an RF64/BW64 one, whose sizes live in its ds64 chunk): a file,
// or standard input whose sizes may be unknown. IEEE float samples (32 or 64-bit) are delivered as 24-bit
// integer PCM, rounded, with the samples beyond full scale clipped and counted.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "tools/scrivane-encode/input/InputStream.h"

namespace scrivane_encode {

enum class WavStatus {
    Ok,
    Unreadable,  // the stream cannot be read at all
    NotWav,      // no RIFF/WAVE signature
    Malformed,   // a RIFF/WAVE stream whose structure is broken (truncated header, inconsistent fields)
    Unsupported, // a well-formed WAVE stream in a format this tool does not take
};

// The highest sample rate the tool takes (Hz): beyond it no converter or codec in the chain has a use for
// the audio, and the sizes derived from it no longer fit the 32-bit fields of a WAVEFORMATEX.
constexpr uint32_t kHighestSampleRate = 768000;

class WavReader {
public:
    // Takes a stream positioned at the start of the RIFF header; does not own it.
    explicit WavReader(InputStream& stream);
    WavReader(const WavReader&) = delete;
    WavReader& operator=(const WavReader&) = delete;

    // Parses the header up to the start of the audio. On failure `error` holds one sentence saying why.
    WavStatus Open(std::string* error);

    // Delivers 32-bit integer samples as their top 24 bits, for a consumer that takes at most 24; call after
    // Open and before the first Read. Other widths are left as they are.
    void DeliverAtMost24Bits();

    // The format delivered by Read: WAVEFORMATEXTENSIBLE when the file had one or has more than 2 channels
    // (with the default channel mask), else a plain WAVEFORMATEX with cbSize 0 in `Format`.
    const WAVEFORMATEXTENSIBLE& Format() const { return format_; }
    // Bytes of the format block that describe the stream: 18 or 40.
    DWORD FormatSize() const { return format_.Format.cbSize == 0 ? sizeof(WAVEFORMATEX) : sizeof(format_); }
    // "32-bit float", "24-bit": the samples as the file holds them.
    std::string FileSampleDescription() const;

    // Audio bytes of the file that the data chunk declares, in whole frames, or -1 when unknown (a stream
    // read to its end).
    int64_t DeclaredDataBytes() const { return dataBytes_; }
    // The declared length in seconds, or -1 when unknown.
    double DeclaredSeconds() const;
    // After the last Read: the seconds of declared audio that never arrived (0 when the size is unknown).
    double MissingSeconds() const;

    // Reads up to `bytes` of delivered audio, in whole frames. Returns the bytes read; 0 at the end of the
    // audio (or of the stream, or when a stop was requested). A stream that ends inside a frame drops the
    // partial frame.
    size_t Read(BYTE* buffer, size_t bytes);

    // Delivered audio bytes so far.
    uint64_t BytesRead() const { return bytesRead_; }
    // Float samples beyond full scale (or not a number), clipped so far.
    uint64_t ClippedSamples() const { return clipped_; }
    // Remarks about the file that the user should see (a size that is not given, ...).
    const std::vector<std::string>& Notes() const { return notes_; }
    // The reason the stream stopped delivering audio early, when it failed; empty otherwise.
    const std::string& ReadError() const { return stream_.Error(); }

private:
    bool ReadExact(void* target, size_t bytes);
    bool Skip(uint64_t bytes);
    WavStatus ParseFormat(uint32_t chunkSize, std::string* error);
    WavStatus ParseDs64(uint32_t chunkSize, std::string* error);
    WavStatus ParseDataSize(uint32_t chunkSize, bool sizesKnown, std::string* error);
    // Builds the delivered format from the file's, with `bits` per delivered sample.
    void SetDeliveredFormat(WORD bits);
    // Reads whole frames of the file's audio; returns their bytes.
    size_t ReadFileFrames(BYTE* target, size_t frames);
    bool Converts() const { return deliveredBits_ != fileBits_ || floatSamples_; }

    InputStream& stream_;
    int64_t position_ = 0; // bytes of the stream consumed
    bool rf64_ = false;
    uint64_t ds64DataBytes_ = 0; // the data size of an RF64 file

    // The file's samples.
    WORD channels_ = 0;
    uint32_t sampleRate_ = 0; // Hz
    WORD fileBits_ = 0;
    WORD fileValidBits_ = 0;
    bool floatSamples_ = false;
    bool extensible_ = false; // the file had WAVE_FORMAT_EXTENSIBLE
    DWORD channelMask_ = 0;
    DWORD fileFrameBytes_ = 0;

    WORD deliveredBits_ = 0;
    WAVEFORMATEXTENSIBLE format_{};
    int64_t dataBytes_ = -1;     // of the file's audio
    uint64_t fileBytesRead_ = 0; // of the file's audio
    uint64_t bytesRead_ = 0;     // delivered
    uint64_t clipped_ = 0;
    std::vector<BYTE> scratch_; // the file's frames before conversion
    std::vector<std::string> notes_;
};

// The channel mask Windows assumes for a channel count when a file gives none.
DWORD DefaultChannelMask(WORD channels);

} // namespace scrivane_encode
