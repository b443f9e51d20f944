// SPDX-License-Identifier: LGPL-2.1-or-later
// The codec seam: one descriptor per encoder of the runtime's audio codec, the only place where the runtime
// learns about one. Two encoders write Windows Media Audio version 2 (format tag 0x0161): ours
// (wma/Encoder.h), and on Linux FFmpeg's libavcodec wmav2, kept as the reference. The user's setting chooses: the
// REG_SZ value Encoder under HKEY_CURRENT_USER\Software\Scrivane\Runtime, overridden by the environment
// variable SCRIVANE_ENCODER, "own" or "libavcodec"; anything else (or nothing) is the default, ours.
#pragma once

#include <memory>

#include "wmruntime/CodecFormats.h"
#include "wmruntime/FrameEncoder.h"

namespace wmruntime::wma {

struct CodecDescriptor {
    const char* name; // as the Encoder setting names it
    WORD formatTag;
    // Completes a format whose rate, channels, byte rate and quality are set: block size, frame samples,
    // codec bytes and framing. False where the encoder cannot write that rate.
    bool (*describe)(CodecFormat* format);
    // One encoder context for a format that describe completed.
    HRESULT (*create)(const CodecFormat& format, std::unique_ptr<FrameEncoder>* encoder);
};

// Applications see one audio codec, whichever encoder writes it.
const DWORD kOfferedCodecCount = 1;

const CodecDescriptor& OwnEncoder();
const CodecDescriptor& LibavcodecEncoder(); // on Linux; on Windows it offers no format

// Read once per process, on first use.
const CodecDescriptor& SelectedCodec();
// By name, or null.
const CodecDescriptor* FindCodec(const char* name);

} // namespace wmruntime::wma
