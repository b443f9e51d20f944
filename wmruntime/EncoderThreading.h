// SPDX-License-Identifier: LGPL-2.1-or-later
// How the runtime spreads the encoding of one file over threads, kept as a Windows component keeps its
// settings: the registry value EncoderThreads (REG_DWORD) under HKEY_CURRENT_USER\Software\Scrivane\Runtime,
// overridden by the environment variable SCRIVANE_ENCODER_THREADS.
#pragma once

namespace wmruntime {

struct EncoderThreading {
    // Threads that encode one file. 1 encodes every frame on the writer's caller as it completes; more cut
    // the stream into segments encoded side by side (see SegmentedEncoder).
    unsigned threads = 1;
    // Codec frames per segment. Each segment's encoder is primed with the frame before it, one frame of
    // work that is thrown away, so a segment costs 1/segmentFrames more than the frames it holds: 64 frames
    // keep that near 1.5%. A segment keeps the float samples of its frames (64 frames of 44.1 kHz stereo
    // are 1 MiB), and two segments per thread are in flight, so sixteen threads need some 32 MiB whatever
    // the input's length; and at some 30 ms of work a segment is short enough that the last one,
    // which the end of the stream waits for alone, costs little.
    int segmentFrames = 64;

    // The settings of this process and user; a thread count that is missing, 0 or unreadable falls back to
    // the next source, and in the end to the processors this process may run on (UsableProcessors).
    static EncoderThreading Read();
};

} // namespace wmruntime
