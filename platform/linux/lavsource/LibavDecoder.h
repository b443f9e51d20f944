// SPDX-License-Identifier: LGPL-2.1-or-later
// An audio file decoded with libavformat and libavcodec into interleaved little-endian PCM the encoder takes:
// 8 or 16-bit samples as they are, wider integers and floating point as 24-bit (float rounded, the samples
// beyond full scale clipped and counted), in the file's own rate and channel layout.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/win32.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;

namespace lavsource {

class LibavDecoder {
public:
    // Opens the file's best audio stream and its decoder. Null with the failure in `hr`: the file's system
    // error, or VFW_E_UNKNOWN_FILE_TYPE for a file with no audio those libraries decode.
    static std::unique_ptr<LibavDecoder> Open(const std::string& hostPath, HRESULT* hr);
    ~LibavDecoder();
    LibavDecoder(const LibavDecoder&) = delete;
    LibavDecoder& operator=(const LibavDecoder&) = delete;

    // The PCM delivered: WAVEFORMATEX for mono or stereo 8 and 16-bit audio, else WAVEFORMATEXTENSIBLE.
    const WAVEFORMATEXTENSIBLE& Format() const { return format_; }
    ULONG FormatSize() const { return ULONG(sizeof(WAVEFORMATEX) + format_.Format.cbSize); }

    // The length the file declares, in 100 ns units; -1 when it declares none (a length guessed from the
    // bit rate and the file's size is none).
    LONGLONG Duration() const { return duration_; }

    // Fills `buffer` with up to `bytes` of whole frames; 0 at the end of the audio.
    size_t Read(BYTE* buffer, size_t bytes);
    // Why the audio ended before the file did: S_OK when it did not, else the read's failure.
    HRESULT ReadFailure() const { return readFailure_; }
    // Float samples that were beyond full scale (or not a number) and clipped so far; any thread may ask.
    uint64_t ClippedSamples() const { return clipped_.load(std::memory_order_relaxed); }

    // Moves to `position` (100 ns units from the start); the next Read starts there.
    bool Seek(LONGLONG position);

private:
    LibavDecoder() = default;
    bool Configure(HRESULT* hr);
    // Decodes the next frame into pending_; false at the end of the audio.
    bool Refill();
    void Append(const AVFrame* frame, int64_t skipFrames);

    AVFormatContext* container_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    int stream_ = -1;
    bool draining_ = false; // the container has ended; the decoder gives what it still holds
    bool ended_ = false;
    WAVEFORMATEXTENSIBLE format_ = {};
    LONGLONG duration_ = -1;
    HRESULT readFailure_ = S_OK;
    std::atomic<uint64_t> clipped_{0};
    int64_t skipUntil_ = -1; // after a seek: the first frame (in samples from the start) to deliver
    std::vector<BYTE> pending_;
    size_t pendingOffset_ = 0;
};

} // namespace lavsource
