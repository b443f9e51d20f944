// Reads PCM audio from a RIFF/WAVE stream: a file, or standard input whose sizes may be unknown.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/audio.h"

namespace scrivane_encode {

enum class WavStatus {
    Ok,
    Unreadable,  // the stream cannot be read at all
    NotWav,      // no RIFF/WAVE signature
    Malformed,   // a RIFF/WAVE stream whose structure is broken (truncated, sizes past the end)
    Unsupported, // a well-formed WAVE stream in a format this tool does not take
};

class WavReader {
public:
    // Takes a stream positioned at the start of the RIFF header; does not close it.
    // `streamSize` is the stream's total size in bytes when known (a regular file), -1 for a pipe.
    WavReader(std::FILE* stream, int64_t streamSize);
    WavReader(const WavReader&) = delete;
    WavReader& operator=(const WavReader&) = delete;

    // Parses the header up to the start of the audio. On failure `error` holds one sentence saying why.
    WavStatus Open(std::string* error);

    // The stream's format: WAVEFORMATEXTENSIBLE when the file had one or has more than 2 channels (with the
    // default channel mask), else a plain WAVEFORMATEX with cbSize 0 in `Format`.
    const WAVEFORMATEXTENSIBLE& Format() const { return format_; }
    // Bytes of the format block that describe the stream: 18 or 40.
    DWORD FormatSize() const { return format_.Format.cbSize == 0 ? sizeof(WAVEFORMATEX) : sizeof(format_); }

    // Audio bytes the data chunk declares, or -1 when unknown (a stream read to its end).
    int64_t DeclaredDataBytes() const { return dataBytes_; }

    // Reads up to `bytes` of audio, in whole frames. Returns the bytes read; 0 at the end of the audio.
    // A stream that ends inside a frame drops the partial frame.
    size_t Read(BYTE* buffer, size_t bytes);

    // Audio bytes delivered so far.
    uint64_t BytesRead() const { return bytesRead_; }

private:
    bool ReadExact(void* target, size_t bytes);
    bool Skip(uint64_t bytes);
    WavStatus ParseFormat(uint32_t chunkSize, std::string* error);

    std::FILE* stream_;
    int64_t streamSize_;
    int64_t position_ = 0;
    WAVEFORMATEXTENSIBLE format_{};
    int64_t dataBytes_ = -1;
    uint64_t bytesRead_ = 0;
};

// The channel mask Windows assumes for a channel count when a file gives none.
DWORD DefaultChannelMask(WORD channels);

} // namespace scrivane_encode
